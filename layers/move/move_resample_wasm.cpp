// The move step 8 pixels at a time with WebAssembly's own 128-bit vectors, the browser's fastest
// kernel: the arithmetic of the one-pixel loop in 32-bit lanes (its products and arithmetic shifts
// as they are, so the bytes are the same by construction), the neighbour pairs loaded straight into
// their lanes and the decay table's eight bytes gathered into one register and stored at once.
// Measured in Chromium at 1280 x 720 on a smooth map: 1.73 ms a pass, against 1.95 for the same
// work 4 pixels at a time and 3.65 for the portable loop. Row windows picked apart by byte
// swizzles, as the AVX2 kernel does, measured slower here (2.05 ms): WebAssembly's swizzle zeroes
// indices past 15, which V8 pays for with an extra add, its 16-bit products keep no high half (so
// the lanes stay 32 bits wide after the pick), and the check and the placing of the windows cost as
// much as the loads they save. The SSE2 kernel, which Emscripten carries over to the same vectors,
// computes in 16-bit lanes with multiplies that WebAssembly does not have and costs more there.
#include "layers/move/move_resample_simd.h"

#if defined(__EMSCRIPTEN__) && defined(__wasm_simd128__)

#include <wasm_simd128.h>

namespace {

// The pixels of one step: two registers of 32-bit lanes.
constexpr size_t kStepPixels = 8;

// The constants of the kernel, made once per call.
struct Constants {
  v128_t width, low16, low8;
  v128_t wFront, wBack;
};

Constants MakeConstants(const MoveFrame& f) {
  return Constants{wasm_i32x4_splat(f.width), wasm_i32x4_splat(0xFFFF), wasm_i32x4_splat(0xFF),
                   wasm_i32x4_splat(f.weight), wasm_i32x4_splat(256 - f.weight)};
}

// ((back >> 4) x (256 - w) + (front >> 4) x w) >> 4, unsigned 32-bit, for x and y alike.
inline v128_t Crossfade(v128_t back, v128_t front, const Constants& c) {
  const v128_t b = wasm_i32x4_mul(wasm_u32x4_shr(back, 4), c.wBack);
  const v128_t f = wasm_i32x4_mul(wasm_u32x4_shr(front, 4), c.wFront);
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

// Eight pixels' source positions in 16.16, pixels 0..3 in [0] and 4..7 in [1].
struct Positions {
  v128_t x[2], y[2];
};

// The neighbour pairs a | b << 8 (top) and c | d << 8 (bottom) of eight pixels, one to a 32-bit
// lane (the high half 0), in the lane order of Positions.
struct Pairs {
  v128_t top[2], bottom[2];
};

template <bool kCrossfade>
inline Positions LoadPositions(const MoveFrame& f, size_t k, const Constants& c) {
  Positions p;
  for (int h = 0; h < 2; ++h) {
    v128_t e01 = wasm_v128_load(f.front + k + 4 * h);
    v128_t e23 = wasm_v128_load(f.front + k + 4 * h + 2);
    if (kCrossfade) {
      e01 = Crossfade(wasm_v128_load(f.back + k + 4 * h), e01, c);
      e23 = Crossfade(wasm_v128_load(f.back + k + 4 * h + 2), e23, c);
    }
    p.x[h] = wasm_i32x4_shuffle(e01, e23, 0, 2, 4, 6);
    p.y[h] = wasm_i32x4_shuffle(e01, e23, 1, 3, 5, 7);
  }
  return p;
}

// The pairs loaded one pixel at a time, from the offsets y0 x width + x0.
inline void LoadedPairs(const MoveFrame& f, const Positions& p, const Constants& c, Pairs* pairs) {
  const uint8_t* source = f.source;
  const uint8_t* below = f.source + f.width;
  for (int h = 0; h < 2; ++h) {
    const v128_t offsets = wasm_i32x4_add(wasm_i32x4_mul(wasm_i32x4_shr(p.y[h], 16), c.width),
                                          wasm_i32x4_shr(p.x[h], 16));
    const int32_t o0 = wasm_i32x4_extract_lane(offsets, 0);
    const int32_t o1 = wasm_i32x4_extract_lane(offsets, 1);
    const int32_t o2 = wasm_i32x4_extract_lane(offsets, 2);
    const int32_t o3 = wasm_i32x4_extract_lane(offsets, 3);
    const v128_t zero = wasm_i32x4_splat(0);
    pairs->top[h] = LoadPair<3>(
        source, o3,
        LoadPair<2>(source, o2, LoadPair<1>(source, o1, LoadPair<0>(source, o0, zero))));
    pairs->bottom[h] = LoadPair<3>(
        below, o3, LoadPair<2>(below, o2, LoadPair<1>(below, o1, LoadPair<0>(below, o0, zero))));
  }
}

// The resampled value of four pixels, 0..255 in 32-bit lanes.
inline v128_t Resample(v128_t top, v128_t bottom, v128_t x, v128_t y, const Constants& c) {
  const v128_t fx = wasm_v128_and(x, c.low16);
  const v128_t fy = wasm_v128_and(y, c.low16);
  const v128_t upper = Lerp(wasm_v128_and(top, c.low8), wasm_u32x4_shr(top, 8), fx);
  const v128_t lower = Lerp(wasm_v128_and(bottom, c.low8), wasm_u32x4_shr(bottom, 8), fx);
  return Lerp(upper, lower, fy);
}

// The decay table's bytes of four values into bytes 4 h .. 4 h + 3 of bytes.
template <int h>
inline v128_t Decay(const uint8_t* decay, v128_t v, v128_t bytes) {
  bytes = wasm_v128_load8_lane(decay + wasm_i32x4_extract_lane(v, 0), bytes, 4 * h);
  bytes = wasm_v128_load8_lane(decay + wasm_i32x4_extract_lane(v, 1), bytes, 4 * h + 1);
  bytes = wasm_v128_load8_lane(decay + wasm_i32x4_extract_lane(v, 2), bytes, 4 * h + 2);
  return wasm_v128_load8_lane(decay + wasm_i32x4_extract_lane(v, 3), bytes, 4 * h + 3);
}

// The frame is copied into the loop's own record, so that the stores into the target cannot make
// the compiler read its fields again on every step.
template <bool kCrossfade>
size_t MoveSteps(const MoveFrame& frame, size_t first, size_t count) {
  const MoveFrame f = frame;
  const Constants c = MakeConstants(f);
  const size_t done = count & ~(kStepPixels - 1);
  for (size_t k = first; k < first + done; k += kStepPixels) {
    const Positions p = LoadPositions<kCrossfade>(f, k, c);
    Pairs pairs;
    LoadedPairs(f, p, c, &pairs);
    v128_t bytes = wasm_i32x4_splat(0);
    bytes = Decay<0>(f.decay, Resample(pairs.top[0], pairs.bottom[0], p.x[0], p.y[0], c), bytes);
    bytes = Decay<1>(f.decay, Resample(pairs.top[1], pairs.bottom[1], p.x[1], p.y[1], c), bytes);
    wasm_v128_store64_lane(f.target + k, bytes, 0);
  }
  return done;
}

}  // namespace

bool MoveWasmAvailable() { return true; }

size_t MovePixelsWasm(const MoveFrame& f, bool crossfade, size_t first, size_t count) {
  return crossfade ? MoveSteps<true>(f, first, count) : MoveSteps<false>(f, first, count);
}

#else

bool MoveWasmAvailable() { return false; }
size_t MovePixelsWasm(const MoveFrame&, bool, size_t, size_t) { return 0; }

#endif
