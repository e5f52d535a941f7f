// The move step 4 pixels at a time with WebAssembly's own 128-bit vectors, the browser's fastest
// kernel: the arithmetic of the one-pixel loop in 32-bit lanes (its products and arithmetic shifts
// as they are, so the bytes are the same by construction), the neighbour pairs loaded straight into
// their lanes and the decay table's four bytes gathered into one lane and stored at once. The SSE2
// kernel, which Emscripten carries over to the same vectors, computes in 16-bit lanes with
// multiplies that WebAssembly does not have and costs more there.
#include "layers/move/move_resample_simd.h"

#if defined(__EMSCRIPTEN__) && defined(__wasm_simd128__)

#include <wasm_simd128.h>

namespace {

// ((back >> 4) x (256 - w) + (front >> 4) x w) >> 4, unsigned 32-bit, for x and y alike.
inline v128_t Crossfade(v128_t back, v128_t front, v128_t wBack, v128_t wFront) {
  const v128_t b = wasm_i32x4_mul(wasm_u32x4_shr(back, 4), wBack);
  const v128_t f = wasm_i32x4_mul(wasm_u32x4_shr(front, 4), wFront);
  return wasm_u32x4_shr(wasm_i32x4_add(b, f), 4);
}

// p + (((q - p) x fraction) >> 16), the shift arithmetic.
inline v128_t Lerp(v128_t p, v128_t q, v128_t fraction) {
  return wasm_i32x4_add(p, wasm_i32x4_shr(wasm_i32x4_mul(wasm_i32x4_sub(q, p), fraction), 16));
}

// The 16-bit pair at p[offset] into the low half of 32-bit lane i (the high half stays 0).
template <int i>
inline v128_t LoadPair(const uint8_t* p, int32_t offset, v128_t into) {
  return wasm_v128_load16_lane(p + offset, into, 2 * i);
}

}  // namespace

bool MoveWasmAvailable() { return true; }

size_t MovePixelsWasm(const MoveFrame& f, bool crossfade, size_t first, size_t count) {
  const v128_t width = wasm_i32x4_splat(f.width);
  const v128_t low16 = wasm_i32x4_splat(0xFFFF);
  const v128_t low8 = wasm_i32x4_splat(0xFF);
  const v128_t wFront = wasm_i32x4_splat(f.weight);
  const v128_t wBack = wasm_i32x4_splat(256 - f.weight);
  const uint8_t* source = f.source;
  const uint8_t* below = f.source + f.width;
  const uint8_t* decay = f.decay;
  const size_t done = count & ~static_cast<size_t>(3);
  for (size_t k = first; k < first + done; k += 4) {
    v128_t e01 = wasm_v128_load(f.front + k);
    v128_t e23 = wasm_v128_load(f.front + k + 2);
    if (crossfade) {
      e01 = Crossfade(wasm_v128_load(f.back + k), e01, wBack, wFront);
      e23 = Crossfade(wasm_v128_load(f.back + k + 2), e23, wBack, wFront);
    }
    const v128_t x = wasm_i32x4_shuffle(e01, e23, 0, 2, 4, 6);
    const v128_t y = wasm_i32x4_shuffle(e01, e23, 1, 3, 5, 7);
    const v128_t offsets =
        wasm_i32x4_add(wasm_i32x4_mul(wasm_i32x4_shr(y, 16), width), wasm_i32x4_shr(x, 16));
    const int32_t o0 = wasm_i32x4_extract_lane(offsets, 0);
    const int32_t o1 = wasm_i32x4_extract_lane(offsets, 1);
    const int32_t o2 = wasm_i32x4_extract_lane(offsets, 2);
    const int32_t o3 = wasm_i32x4_extract_lane(offsets, 3);
    v128_t top = wasm_i32x4_splat(0), bottom = wasm_i32x4_splat(0);
    top = LoadPair<3>(
        source, o3, LoadPair<2>(source, o2, LoadPair<1>(source, o1, LoadPair<0>(source, o0, top))));
    bottom = LoadPair<3>(
        below, o3, LoadPair<2>(below, o2, LoadPair<1>(below, o1, LoadPair<0>(below, o0, bottom))));
    const v128_t fx = wasm_v128_and(x, low16);
    const v128_t fy = wasm_v128_and(y, low16);
    const v128_t upper = Lerp(wasm_v128_and(top, low8), wasm_u32x4_shr(top, 8), fx);
    const v128_t lower = Lerp(wasm_v128_and(bottom, low8), wasm_u32x4_shr(bottom, 8), fx);
    const v128_t v = Lerp(upper, lower, fy);
    v128_t bytes = wasm_i32x4_splat(0);
    bytes = wasm_v128_load8_lane(decay + wasm_i32x4_extract_lane(v, 0), bytes, 0);
    bytes = wasm_v128_load8_lane(decay + wasm_i32x4_extract_lane(v, 1), bytes, 1);
    bytes = wasm_v128_load8_lane(decay + wasm_i32x4_extract_lane(v, 2), bytes, 2);
    bytes = wasm_v128_load8_lane(decay + wasm_i32x4_extract_lane(v, 3), bytes, 3);
    wasm_v128_store32_lane(f.target + k, bytes, 0);
  }
  return done;
}

#else

bool MoveWasmAvailable() { return false; }
size_t MovePixelsWasm(const MoveFrame&, bool, size_t, size_t) { return 0; }

#endif
