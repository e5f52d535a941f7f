// The two intensity buffers and the output of the front one through the palette.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "module/frame.h"
#include "module/intensity_buffers.h"
#include "module/module_state.h"
#include "module/random.h"
#include "module/worker_pool.h"

namespace {

constexpr uint32_t kHostMark = 0xDEADBEEF;

void Geometry(uint32_t* frame, int32_t width, int32_t height, int32_t pitch, int32_t percent) {
  RecordFrameGeometry(frame, width, height, pitch, nullptr, percent);
}

bool BlockIsZero(const uint8_t* picture, int32_t width, int32_t height) {
  const uint8_t* block = picture - (width + 1);
  const size_t size = static_cast<size_t>(width) * height + 2 * width + 2;
  for (size_t i = 0; i < size; ++i)
    if (block[i] != 0) return false;
  return true;
}

TEST(IntensityBuffers, AllocateOnceZeroedWithGuards) {
  ResetModuleState();
  Geometry(nullptr, 640, 480, 640, 50);
  EXPECT_EQ(EnsureIntensityBuffers(), 1);
  IntensityBuffers& b = intensityBuffers;
  ASSERT_NE(b.front, nullptr);
  ASSERT_NE(b.back, nullptr);
  EXPECT_EQ(b.front - b.blocks[0], 641);
  EXPECT_EQ(b.back - b.blocks[1], 641);
  EXPECT_EQ(b.bufferWidth, 640);
  EXPECT_EQ(b.bufferHeight, 320);
  EXPECT_TRUE(BlockIsZero(b.front, 640, 320));
  EXPECT_TRUE(BlockIsZero(b.back, 640, 320));

  b.front[100] = 9;
  uint8_t* const front = b.front;
  EXPECT_EQ(EnsureIntensityBuffers(), 0);
  Geometry(nullptr, 640, 500, 640, 50);  // a taller frame with the same picture height
  EXPECT_EQ(EnsureIntensityBuffers(), 0);
  EXPECT_EQ(b.front, front);
  EXPECT_EQ(b.front[100], 9);
}

TEST(IntensityBuffers, NewPictureSizeRestartsFromZero) {
  ResetModuleState();
  Geometry(nullptr, 640, 480, 640, 100);
  EnsureIntensityBuffers();
  intensityBuffers.front[1000] = 200;
  Geometry(nullptr, 640, 480, 640, 50);
  EXPECT_EQ(EnsureIntensityBuffers(), 1);
  EXPECT_EQ(intensityBuffers.bufferHeight, 320);
  EXPECT_TRUE(BlockIsZero(intensityBuffers.front, 640, 320));
}

// The decay table draws 256 values from the generator, on the first allocation only.
TEST(IntensityBuffers, FirstAllocationBuildsTheDecayTableOnce) {
  ResetModuleState();
  SeedRandom(3);
  Geometry(nullptr, 64, 48, 64, 100);
  EnsureIntensityBuffers();
  const RandomState afterBuild = randomState;
  SeedRandom(3);
  for (int i = 0; i < 256; ++i) NextRandom();
  EXPECT_EQ(afterBuild.state, randomState.state);
  Geometry(nullptr, 32, 48, 32, 100);
  EXPECT_EQ(EnsureIntensityBuffers(), 1);
  EXPECT_EQ(randomState.state, afterBuild.state);
}

TEST(IntensityBuffers, TwoSwapsGiveTheBuffersBack) {
  ResetModuleState();
  Geometry(nullptr, 8, 8, 8, 100);
  EnsureIntensityBuffers();
  uint8_t* const front = intensityBuffers.front;
  uint8_t* const back = intensityBuffers.back;
  SwapIntensityBuffers();
  EXPECT_EQ(intensityBuffers.front, back);
  EXPECT_EQ(intensityBuffers.back, front);
  SwapIntensityBuffers();
  EXPECT_EQ(intensityBuffers.front, front);
  EXPECT_EQ(intensityBuffers.back, back);
}

// A host frame with a pitch wider than the picture, filled with a mark so that every pixel the
// output must not touch can be checked.
struct HostFrame {
  HostFrame(int32_t w, int32_t h, int32_t p)
      : width(w), height(h), pitch(p), pixels(static_cast<size_t>(p) * h + p, kHostMark) {}
  uint32_t At(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * pitch + x]; }
  int32_t width, height, pitch;
  std::vector<uint32_t> pixels;  // one spare row after the frame
};

void PaletteOfIndexes() {
  for (uint32_t i = 0; i < 256; ++i) currentPalette.entries[i] = 0x00010101u * i + 0x00100000u;
}

TEST(WriteFrame, BarsPictureAndPitch) {
  ResetModuleState();
  HostFrame host(640, 480, 648);
  Geometry(host.pixels.data(), 640, 480, 648, 50);
  EnsureIntensityBuffers();
  for (int32_t y = 0; y < 320; ++y)
    for (int32_t x = 0; x < 640; ++x)
      intensityBuffers.front[y * 640 + x] = static_cast<uint8_t>(x + y);
  intensityBuffers.front[0] = 255;  // taken unsigned
  PaletteOfIndexes();
  WriteFrame();
  for (int32_t y = 0; y < 480; ++y) {
    for (int32_t x = 0; x < 640; ++x) {
      uint32_t expected = 0;
      if (y >= 80 && y < 400)
        expected = currentPalette.entries[intensityBuffers.front[(y - 80) * 640 + x]];
      ASSERT_EQ(host.At(x, y), expected) << x << "," << y;
    }
    for (int32_t x = 640; x < 648; ++x) ASSERT_EQ(host.At(x, y), kHostMark) << x << "," << y;
  }
  for (int32_t x = 0; x < 648; ++x) EXPECT_EQ(host.At(x, 480), kHostMark);
}

TEST(WriteFrame, ZeroPictureShowsEntryZero) {
  ResetModuleState();
  HostFrame host(16, 8, 16);
  Geometry(host.pixels.data(), 16, 8, 16, 100);
  EnsureIntensityBuffers();
  currentPalette.entries[0] = 0x00123456;
  WriteFrame();
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 16; ++x) ASSERT_EQ(host.At(x, y), 0x00123456u);
}

// Sizes at the edges: no picture rows at all, one pixel, and buffers that do not exist yet for
// this size; the output stays inside the frame and never reads a buffer of another size.
TEST(WriteFrame, EdgeSizesStayInsideTheFrame) {
  struct Case {
    int32_t width, height, pitch, percent;
    bool allocate;
  };
  const Case cases[] = {
      {640, 480, 640, 0, true}, {1, 1, 1, 100, true},     {1, 1, 4, 10, true},
      {3, 3, 5, 100, true},     {64, 48, 64, 100, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " pitch " << c.pitch);
    ResetModuleState();
    HostFrame host(c.width, c.height, c.pitch);
    if (!c.allocate) {
      Geometry(nullptr, 32, 32, 32, 100);
      EnsureIntensityBuffers();
    }
    Geometry(host.pixels.data(), c.width, c.height, c.pitch, c.percent);
    if (c.allocate) EnsureIntensityBuffers();
    currentPalette.entries[0] = 0x00FFFFFF;
    WriteFrame();
    const FrameGeometry& g = frameGeometry;
    for (int32_t y = 0; y <= c.height; ++y)
      for (int32_t x = 0; x < c.pitch; ++x) {
        uint32_t expected = kHostMark;
        if (y < c.height && x < c.width)
          expected = (y >= g.topRows && y < g.firstRowBelow && c.allocate) ? 0x00FFFFFFu : 0u;
        ASSERT_EQ(host.At(x, y), expected) << x << "," << y;
      }
  }
}

// Every kernel writes the same frame: bars, an odd width under a wider pitch, all four bytes of
// the entries in use, and pictures large enough to be split into bands over the worker pool (the
// portable loop's and the AVX2 kernel's from half a million pixels, the AVX-512 kernel's from four
// million). A kernel the processor lacks runs the portable loop.
TEST(WriteFrame, EveryKernelWritesTheSameFrame) {
  struct Case {
    int32_t width, height, pitch, percent, threads;
  };
  const Case cases[] = {{67, 50, 70, 60, 1}, {1031, 700, 1040, 80, 4}, {2053, 2050, 2060, 100, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " pitch " << c.pitch);
    ResetModuleState();
    SetWorkerPoolLimit(c.threads);
    EnsureWorkerPool();
    HostFrame host(c.width, c.height, c.pitch);
    Geometry(host.pixels.data(), c.width, c.height, c.pitch, c.percent);
    EnsureIntensityBuffers();
    const size_t pixels = static_cast<size_t>(c.width) * frameGeometry.visibleHeight;
    for (size_t k = 0; k < pixels; ++k)
      intensityBuffers.front[k] = static_cast<uint8_t>(k * 31 + k / 7);
    for (uint32_t i = 0; i < 256; ++i) currentPalette.entries[i] = i * 0x9E3779B9u + 0x01020304u;
    std::vector<std::vector<uint32_t>> frames;
    for (PaletteKernel kernel : {PaletteKernel::Portable, PaletteKernel::Avx512,
                                 PaletteKernel::Avx2, PaletteKernel::Fastest}) {
      std::fill(host.pixels.begin(), host.pixels.end(), kHostMark);
      WriteFrame(kernel);
      frames.push_back(host.pixels);
    }
    EXPECT_EQ(frames[1], frames[0]);
    EXPECT_EQ(frames[2], frames[0]);
    EXPECT_EQ(frames[3], frames[0]);
    EXPECT_EQ(host.At(c.width - 1, frameGeometry.topRows),
              currentPalette.entries[intensityBuffers.front[c.width - 1]]);
  }
  SetWorkerPoolLimit(0);
}

}  // namespace
