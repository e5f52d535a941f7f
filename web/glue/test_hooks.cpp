// What only the browser tests' build exports: the hash run that tests/win32 compares between the
// Windows module and the Linux build, here run in the browser for the same comparison, and the
// frames the browser's speed is measured on, the digests of the elementary functions and a text
// check.
#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "module/worker_pool.h"
#include "platform/platform.h"
#include "platform/text_raster.h"
#include "tests/web/frame_timing.h"
#include "tests/web/move_block_bits.h"
#include "tests/win32/frame_run.h"
#include "tests/win32/function_digests.h"

namespace {

void UseHostClock(uint32_t tick) { PlatformUseVirtualClock(tick); }
void SetTick(uint32_t tick) { PlatformSetVirtualTick(tick); }

char* hashLines = nullptr;

}  // namespace

extern "C" {

// Runs the hash run in a module that has not been started yet, with the scripts of the current
// folder (chdir first); returns its lines "width height tick hash", or "" when it failed.
EMSCRIPTEN_KEEPALIVE const char* ravlo_test_same_result_frames(const char* scriptsFolder) {
  std::free(hashLines);
  hashLines = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&hashLines, &size);
  if (out == nullptr || chdir(scriptsFolder) != 0) return "";
  ClockedModule module{QueryModule(), UseHostClock, SetTick, nullptr, nullptr, nullptr, nullptr};
  const int lines = RunSameResultFrames(module, "/tmp/ravlo-hashes.ini", out);
  std::fclose(out);
  return lines > 0 && hashLines != nullptr ? hashLines : "";
}

// The digests of the elementary functions, ours and the C library's, as the native hash run
// prints them with --functions.
EMSCRIPTEN_KEEPALIVE const char* ravlo_test_function_digests() {
  std::free(hashLines);
  hashLines = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&hashLines, &size);
  if (out == nullptr) return "";
  PrintFunctionDigests(out);
  std::fclose(out);
  return hashLines != nullptr ? hashLines : "";
}

// The lines of PrintMoveBlockBits for a move script, or "" when it does not compile.
EMSCRIPTEN_KEEPALIVE const char* ravlo_test_move_block_bits(const char* text) {
  std::free(hashLines);
  hashLines = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&hashLines, &size);
  if (out == nullptr) return "";
  const bool compiled = PrintMoveBlockBits(text, out);
  std::fclose(out);
  return compiled && hashLines != nullptr ? hashLines : "";
}

// Draws the text into a fresh raster in the colour 0x00FFFFFF and counts its pixels: "TEXT OTHER",
// the pixels of the colour and those that are neither it nor black (the edges an anti-aliased
// rasteriser would leave).
EMSCRIPTEN_KEEPALIVE const char* ravlo_test_text_pixels(const char* face, int32_t pixelHeight,
                                                        int32_t weight, const char* text) {
  static char counts[48];
  constexpr int32_t kWidth = 400, kHeight = 120;
  TextRaster* raster = PlatformCreateTextRaster(kWidth, kHeight);
  TextFont* font = PlatformCreateTextFont(face, pixelHeight, weight);
  long set = 0, other = 0;
  if (PlatformDrawTextLine(raster, font, kWidth / 2, 10, text, 0x00FFFFFFu, kTextAlignCentre)) {
    for (int32_t y = 0; y < kHeight; ++y) {
      for (int32_t x = 0; x < kWidth; ++x) {
        const uint32_t p = PlatformReadTextPixel(raster, x, y);
        set += p == 0x00FFFFFFu;
        other += p != 0 && p != 0x00FFFFFFu;
      }
    }
  }
  PlatformReleaseTextFont(font);
  PlatformReleaseTextRaster(raster);
  std::snprintf(counts, sizeof counts, "%ld %ld", set, other);
  return counts;
}

// Draws one line into a fresh raster of width x height in the colour 0x00FFFFFF, its top left (or
// top centre) at x, y, and returns the FNV-1a hash of the raster's words, or 0 when it could not
// be drawn: for the test that holds the line's read-back to that of the whole canvas.
EMSCRIPTEN_KEEPALIVE uint32_t ravlo_test_text_line(const char* face, int32_t pixelHeight,
                                                   int32_t weight, const char* text, int32_t x,
                                                   int32_t y, int32_t centred, int32_t width,
                                                   int32_t height) {
  TextRaster* raster = PlatformCreateTextRaster(width, height);
  TextFont* font = PlatformCreateTextFont(face, pixelHeight, weight);
  uint32_t hash = 0;
  if (PlatformDrawTextLine(raster, font, x, y, text, 0x00FFFFFFu,
                           centred ? kTextAlignCentre : kTextAlignLeft)) {
    hash = 2166136261u;
    for (int32_t row = 0; row < height; ++row)
      for (int32_t column = 0; column < width; ++column)
        hash = (hash ^ PlatformReadTextPixel(raster, column, row)) * 16777619u;
  }
  PlatformReleaseTextFont(font);
  PlatformReleaseTextRaster(raster);
  return hash;
}

// The hash ravlo-render --hash prints for a frame (HashFramePixels of host/common/image_files.cpp,
// which the browser build cannot link for its PNG files: FNV-1a over the pixels' 32-bit words), as
// 16 hex digits.
EMSCRIPTEN_KEEPALIVE const char* ravlo_test_frame_hash(const uint32_t* pixels, int32_t width,
                                                       int32_t height) {
  static char text[24];
  uint64_t hash = 14695981039346656037ull;
  for (size_t i = 0, n = static_cast<size_t>(width) * static_cast<size_t>(height); i < n; ++i)
    hash = (hash ^ pixels[i]) * 1099511628211ull;
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

// The page's side of the speed measurement: milliseconds per frame, or -1. threads limits the
// worker pool as ravlo_frame_timing's THREADS does (0: as many as the module takes); with walkOnly
// the move blocks run by the tree walk, not as compiled code.
EMSCRIPTEN_KEEPALIVE double ravlo_test_time_frames(const char* scriptsFolder, int32_t width,
                                                   int32_t height, int32_t frames, int32_t threads,
                                                   int walkOnly) {
  if (chdir(scriptsFolder) != 0 || frames < 1) return -1;
  SetWorkerPoolLimit(threads);
  const double ms = TimeFrames(width, height, frames, "/tmp/ravlo-timing.ini", walkOnly != 0);
  return ms < 0 ? -1 : ms / frames;
}

}  // extern "C"
