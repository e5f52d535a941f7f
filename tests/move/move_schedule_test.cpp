// The per-frame move: the decay table, the resample arithmetic, the fast paths against the plain
// arithmetic, the crossfade weight, and the splash, fade and hold sequence on a virtual clock.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "layers/move/decay_table.h"
#include "layers/move/move_resample.h"
#include "layers/move/move_resample_simd.h"
#include "library/script_library.h"
#include "module/intensity_buffers.h"
#include "module/random.h"
#include "module/settings.h"
#include "module/worker_pool.h"
#include "platform/platform.h"
#include "move_fixture.h"

namespace {

TEST_F(MoveTest, DecayTableDarkensEveryIntensityOnce) {
  for (uint32_t seed : {0u, 1u, 0xDEADBEEFu, 123456789u}) {
    ResetModuleState();
    SeedRandom(seed);
    BuildDecayTable();
    const DecayTable& t = decayTable;
    EXPECT_EQ(t.entries[0], 0);
    EXPECT_EQ(t.entries[1], 0);
    for (int i = 1; i < 256; ++i) {
      EXPECT_LT(t.entries[i], i);
      EXPECT_GE(t.entries[i], static_cast<int>(i * 0.95));
    }
    EXPECT_GE(t.entries[100], 95);
    EXPECT_LE(t.entries[100], 99);
    EXPECT_GE(t.entries[255], 242);
    EXPECT_LE(t.entries[255], 254);
    // Once per load: a second call draws nothing and keeps the table.
    const DecayTable first = t;
    const uint32_t state = randomState.state;
    BuildDecayTable();
    EXPECT_EQ(randomState.state, state);
    EXPECT_EQ(std::memcmp(first.entries, t.entries, 256), 0);
  }
}

TEST_F(MoveTest, DecayTableEntriesFollowTheirOwnDraws) {
  SeedRandom(42);
  std::vector<int32_t> draws;
  for (int i = 0; i < 256; ++i) draws.push_back(NextRandom());
  SeedRandom(42);
  BuildDecayTable();
  for (int i = 0; i < 256; ++i)
    EXPECT_EQ(decayTable.entries[i],
              static_cast<int>(((draws[static_cast<size_t>(i)] % 500) / 10000.0 + 0.95) * i))
        << i;
}

// A picture with its guard bytes, as the intensity buffers lay it out.
struct Picture {
  Picture(int32_t w, int32_t h)
      : width(w),
        height(h),
        block(static_cast<size_t>(w) * static_cast<size_t>(h) + 2 * static_cast<size_t>(w) + 2, 0) {
  }
  uint8_t* pixels() { return block.data() + width + 1; }
  uint8_t& at(int32_t x, int32_t y) { return pixels()[y * width + x]; }
  int32_t width, height;
  std::vector<uint8_t> block;
};

uint8_t kIdentityDecay[256];

// Every implementation of the move step; those the processor lacks fall back to the portable loop.
constexpr MoveKernel kKernels[] = {MoveKernel::Fastest, MoveKernel::Avx512, MoveKernel::Avx2,
                                   MoveKernel::Sse2,    MoveKernel::Wasm,   MoveKernel::Portable};

TEST(MoveResample, HalfWayBetweenTwoPixelsRoundsTowardsMinusInfinity) {
  for (int i = 0; i < 256; ++i) kIdentityDecay[i] = static_cast<uint8_t>(i);
  Picture source(32, 24), target(32, 24);
  source.at(10, 20) = 100;
  source.at(11, 20) = 51;
  source.at(10, 21) = 7;  // the row below enters with weight 0
  std::vector<MoveMapEntry> map(32 * 24, MoveMapEntry{10 * 65536 + 32768, 20 * 65536});
  MoveHoldFrame(
      MoveFrame{source.pixels(), target.pixels(), map.data(), nullptr, 32, 24, 0, kIdentityDecay});
  EXPECT_EQ(target.at(0, 0), 75);
  EXPECT_EQ(target.at(31, 23), 75);
  uint8_t decay[256];
  for (int i = 0; i < 256; ++i) decay[i] = static_cast<uint8_t>(i / 3);
  MoveHoldFrame(MoveFrame{source.pixels(), target.pixels(), map.data(), nullptr, 32, 24, 0, decay});
  EXPECT_EQ(target.at(5, 5), 25);
}

// A decay table of random bytes, so that a kernel that looks up the wrong entry shows.
void FillRandomDecay(std::mt19937& rng, uint8_t (&decay)[256]) {
  std::uniform_int_distribution<int> byte(0, 255);
  for (uint8_t& d : decay) d = static_cast<uint8_t>(byte(rng));
}

// Entries anywhere inside the picture, including its last column and row.
std::vector<MoveMapEntry> RandomMap(std::mt19937& rng, int32_t w, int32_t h) {
  std::vector<MoveMapEntry> map(static_cast<size_t>(w) * static_cast<size_t>(h));
  std::uniform_int_distribution<int32_t> xs(0, (w - 1) * 65536), ys(0, (h - 1) * 65536), edge(0, 7);
  for (MoveMapEntry& e : map) {
    e = MoveMapEntry{xs(rng), ys(rng)};
    if (edge(rng) == 0) e.x = (w - 1) * 65536;
    if (edge(rng) == 0) e.y = (h - 1) * 65536;
  }
  return map;
}

// The fast paths must give the plain arithmetic's bytes exactly, on any picture, any map and any
// weight, and must leave the guard bytes of the target alone.
TEST(MoveResample, FastPathsMatchThePlainArithmeticBitForBit) {
  std::mt19937 rng(20261222);
  std::uniform_int_distribution<int> byte(0, 255);
  uint8_t decay[256];
  FillRandomDecay(rng, decay);
  const std::pair<int32_t, int32_t> sizes[] = {{1, 1},   {1, 9},  {9, 1},    {2, 2},
                                               {17, 13}, {64, 3}, {640, 48}, {4096, 2}};
  for (const auto& [w, h] : sizes) {
    Picture source(w, h), fast(w, h), plain(w, h);
    for (uint8_t& b : source.block) b = static_cast<uint8_t>(byte(rng));
    std::vector<int32_t> rows(static_cast<size_t>(h));
    for (int32_t y = 0; y < h; ++y) rows[static_cast<size_t>(y)] = y * w;
    const std::vector<MoveMapEntry> front = RandomMap(rng, w, h), back = RandomMap(rng, w, h);
    for (int32_t weight : {0, 1, 2, 64, 127, 128, 200, 254, 255})
      for (MoveKernel kernel : kKernels) {
        std::fill(fast.block.begin(), fast.block.end(), 0xA5);
        std::fill(plain.block.begin(), plain.block.end(), 0xA5);
        const MoveFrame f{source.pixels(), fast.pixels(), front.data(), back.data(), w, h,
                          weight,          decay};
        const MoveFrame p{source.pixels(), plain.pixels(), front.data(), back.data(), w, h,
                          weight,          decay};
        const bool crossfade = weight > 0 && weight < 255;
        if (crossfade)
          MoveCrossfadeFrame(f, kernel);
        else
          MoveHoldFrame(f, kernel);
        MoveFrameReference(p, crossfade, rows.data());
        ASSERT_EQ(fast.block, plain.block)
            << w << " x " << h << " weight " << weight << " kernel " << static_cast<int>(kernel);
      }
  }
}

// Maps too large for a last-level cache take the kernels' prefetching: a smooth field (a slow turn
// and zoom about the centre, clamped into the picture) gives the plain arithmetic's bytes there
// too, up to the map's last entry, whose neighbours the prefetches must not read past.
TEST(MoveResample, LargeMapsMatchThePlainArithmeticBitForBit) {
  std::mt19937 rng(20261225);
  std::uniform_int_distribution<int> byte(0, 255);
  uint8_t decay[256];
  FillRandomDecay(rng, decay);
  const int32_t w = 2100, h = 1100;  // 18 MB of entries
  Picture source(w, h), fast(w, h), plain(w, h);
  for (uint8_t& b : source.block) b = static_cast<uint8_t>(byte(rng));
  std::vector<int32_t> rows(static_cast<size_t>(h));
  for (int32_t y = 0; y < h; ++y) rows[static_cast<size_t>(y)] = y * w;
  std::vector<MoveMapEntry> front(static_cast<size_t>(w) * static_cast<size_t>(h)), back = front;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const double dx = x - w / 2, dy = y - h / 2;
      const auto clamp = [](double v, int32_t last) {
        return static_cast<int32_t>(std::min(std::max(v, 0.0), static_cast<double>(last)) * 65536);
      };
      const size_t k = static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x);
      front[k] = MoveMapEntry{clamp(w / 2 + dx * 0.99 - dy * 0.01, w - 1),
                              clamp(h / 2 + dx * 0.01 + dy * 0.99, h - 1)};
      back[k] = MoveMapEntry{clamp(w / 2 + dx * 1.01 + dy * 0.02, w - 1),
                             clamp(h / 2 - dx * 0.02 + dy * 1.01, h - 1)};
    }
  for (int32_t weight : {0, 90}) {
    const bool crossfade = weight != 0;
    const MoveFrame f{source.pixels(), fast.pixels(), front.data(), back.data(), w, h,
                      weight,          decay};
    MoveRows(f, crossfade, 0, h, MoveKernel::Fastest);
    MoveFrameReference(
        MoveFrame{source.pixels(), plain.pixels(), front.data(), back.data(), w, h, weight, decay},
        crossfade, rows.data());
    EXPECT_EQ(fast.block, plain.block) << "weight " << weight;
  }
}

// Bands of rows on the worker pool, and bands cut anywhere by hand, give the bytes of one pass.
TEST(MoveResample, AnySplitIntoBandsGivesTheSameBytes) {
  std::mt19937 rng(20261224);
  std::uniform_int_distribution<int> byte(0, 255);
  uint8_t decay[256];
  FillRandomDecay(rng, decay);
  const int32_t w = 1030, h = 520;  // past kPixelsForThreads, so that the pool takes the pass
  Picture source(w, h), pooled(w, h), cut(w, h), plain(w, h);
  for (uint8_t& b : source.block) b = static_cast<uint8_t>(byte(rng));
  std::vector<int32_t> rows(static_cast<size_t>(h));
  for (int32_t y = 0; y < h; ++y) rows[static_cast<size_t>(y)] = y * w;
  const std::vector<MoveMapEntry> front = RandomMap(rng, w, h), back = RandomMap(rng, w, h);
  SetWorkerPoolLimit(5);
  EnsureWorkerPool();
  for (int32_t weight : {0, 77}) {
    const bool crossfade = weight != 0;
    const MoveFrame f{
        source.pixels(), pooled.pixels(), front.data(), back.data(), w, h, weight, decay};
    crossfade ? MoveCrossfadeFrame(f) : MoveHoldFrame(f);
    MoveFrameReference(
        MoveFrame{source.pixels(), plain.pixels(), front.data(), back.data(), w, h, weight, decay},
        crossfade, rows.data());
    EXPECT_EQ(pooled.block, plain.block) << "weight " << weight;
    for (int32_t first = 0; first < h;) {
      const int32_t end = std::min(h, first + 1 + static_cast<int32_t>(rng() % 140));
      MoveRows(
          MoveFrame{source.pixels(), cut.pixels(), front.data(), back.data(), w, h, weight, decay},
          crossfade, first, end, MoveKernel::Fastest);
      first = end;
    }
    EXPECT_EQ(cut.block, plain.block) << "weight " << weight;
  }
  EXPECT_EQ(WorkerPoolThreads(), std::min(5, std::min(PlatformProcessorCount(), kMaxPoolThreads)));
  SetWorkerPoolLimit(0);
}

// A picture block laid between two inaccessible pages, so that any read before its first guard
// byte or after its last one faults.
class FencedPicture {
 public:
  FencedPicture(int32_t w, int32_t h) : width_(w) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t bytes = bytes_ =
        static_cast<size_t>(w) * static_cast<size_t>(h) + 2 * static_cast<size_t>(w) + 2;
    inner_ = (bytes + page - 1) / page * page;
    total_ = inner_ + 2 * page;
    void* area = mmap(nullptr, total_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    EXPECT_NE(area, MAP_FAILED);
    base_ = static_cast<uint8_t*>(area);
    EXPECT_EQ(mprotect(base_ + page, inner_, PROT_READ | PROT_WRITE), 0);
    // The block ends where the second fence begins; its start is the first guard byte.
    block_ = base_ + page + inner_ - bytes;
    std::memset(block_, 9, bytes);
  }
  ~FencedPicture() { munmap(base_, total_); }
  uint8_t* pixels() { return block_ + width_ + 1; }
  uint8_t* block() { return block_; }
  size_t bytes() const { return bytes_; }

 private:
  int32_t width_;
  size_t bytes_ = 0;
  size_t inner_ = 0, total_ = 0;
  uint8_t* base_ = nullptr;
  uint8_t* block_ = nullptr;
};

// Sources on the first and the last pixel of the picture read only the picture and its guard
// bytes, in every kernel.
TEST(MoveResample, ReadsStayInsideTheGuardBytes) {
  for (int i = 0; i < 256; ++i) kIdentityDecay[i] = static_cast<uint8_t>(i);
  for (const auto& [w, h] : {std::pair{1, 64}, std::pair{64, 1}, std::pair{33, 7}, std::pair{64, 2},
                             std::pair{130, 5}}) {
    FencedPicture source(w, h);
    Picture target(w, h);
    const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
    std::vector<MoveMapEntry> first(n, MoveMapEntry{0, 0}),
        last(n, MoveMapEntry{(w - 1) * 65536, (h - 1) * 65536});
    for (MoveKernel kernel : kKernels) {
      for (const std::vector<MoveMapEntry>* map : {&first, &last}) {
        MoveHoldFrame(MoveFrame{source.pixels(), target.pixels(), map->data(), nullptr, w, h, 0,
                                kIdentityDecay},
                      kernel);
        EXPECT_EQ(target.at(0, 0), 9);
      }
      MoveCrossfadeFrame(MoveFrame{source.pixels(), target.pixels(), first.data(), last.data(), w,
                                   h, 100, kIdentityDecay},
                         kernel);
      EXPECT_EQ(target.at(w - 1, h - 1), 9);
    }
  }
}

// A map that is smooth in runs of 32 pixels (or of run pixels), as the vector kernels' row windows
// expect: each run draws its sources at random from a box of up to spreadX pixels across and
// spreadY rows down, placed anywhere or against an edge of the picture. The spreads reach past
// what one window holds (62 pixels across, two rows, for the AVX-512 kernel's halves of 32), so
// that some runs take the windows and some gather.
std::vector<MoveMapEntry> BoxedMap(std::mt19937& rng, int32_t w, int32_t h, int32_t spreadX,
                                   int32_t spreadY, size_t runPixels = 32) {
  std::vector<MoveMapEntry> map(static_cast<size_t>(w) * static_cast<size_t>(h));
  std::uniform_int_distribution<int32_t> fraction(0, 65535), side(0, 3);
  for (size_t run = 0; run < map.size(); run += runPixels) {
    const int32_t sx = std::min(w - 1, static_cast<int32_t>(rng() % (spreadX + 1)));
    const int32_t sy = std::min(h - 1, static_cast<int32_t>(rng() % (spreadY + 1)));
    const int32_t placeX = side(rng), placeY = side(rng);
    const int32_t left = placeX == 0 ? 0 : placeX == 1 ? w - 1 - sx : rng() % (w - sx);
    const int32_t top = placeY == 0 ? 0 : placeY == 1 ? h - 1 - sy : rng() % (h - sy);
    for (size_t k = run; k < std::min(map.size(), run + runPixels); ++k) {
      const int32_t x = left + static_cast<int32_t>(rng() % (sx + 1));
      const int32_t y = top + static_cast<int32_t>(rng() % (sy + 1));
      // The last column and row have no fraction: the entry stays inside the picture.
      map[k] = MoveMapEntry{x * 65536 + (x < w - 1 ? fraction(rng) : 0),
                            y * 65536 + (y < h - 1 ? fraction(rng) : 0)};
    }
  }
  return map;
}

// One vector kernel's row windows, for the test below: the kernel whose ways are counted, the
// pixels one set of windows serves (the runs of BoxedMap), the counter of the steps that took the
// windows and the pixels of such a step, and the pictures and boxes of sources to try.
struct RowWindowCase {
  uint32_t seed;
  MoveKernel counted;
  size_t runPixels;
  size_t (*windowed)(const MoveFrame& f, bool crossfade, size_t first, size_t count);
  size_t stepPixels;
  std::vector<std::pair<int32_t, int32_t>> sizes, spreads;
};

// Every kernel gives the plain arithmetic's bytes on the case's maps, hold and crossfade, with the
// source between fences (a window read past either end of its guard bytes faults); the counted
// kernel takes both ways to the neighbours in every kind of box, most runs of the first (the
// narrowest) through the windows (a run whose first and last sources do not lie on the upper row
// of its box does not).
void CheckRowWindows(const RowWindowCase& test) {
  std::mt19937 rng(test.seed);
  std::uniform_int_distribution<int> byte(0, 255);
  uint8_t decay[256];
  FillRandomDecay(rng, decay);
  const size_t kinds = test.spreads.size();
  std::vector<size_t> windowed(kinds), all(kinds);
  for (const auto& [w, h] : test.sizes)
    for (size_t spread = 0; spread < kinds; ++spread) {
      const auto [spreadX, spreadY] = test.spreads[spread];
      FencedPicture source(w, h);
      Picture fast(w, h), plain(w, h);
      for (size_t i = 0; i < source.bytes(); ++i)
        source.block()[i] = static_cast<uint8_t>(byte(rng));
      std::vector<int32_t> rows(static_cast<size_t>(h));
      for (int32_t y = 0; y < h; ++y) rows[static_cast<size_t>(y)] = y * w;
      const std::vector<MoveMapEntry> front = BoxedMap(rng, w, h, spreadX, spreadY, test.runPixels);
      // The incoming map of a crossfade: the same boxes, moved by less than a pixel, so that the
      // blend of the two stays as smooth.
      std::vector<MoveMapEntry> back = front;
      for (MoveMapEntry& e : back) {
        e.x = std::max(0, e.x - static_cast<int32_t>(rng() % 40000));
        e.y = std::max(0, e.y - static_cast<int32_t>(rng() % 40000));
      }
      // The kernels do two steps at a time.
      const size_t steps =
          static_cast<size_t>(w) * static_cast<size_t>(h) / (2 * test.stepPixels) * 2;
      for (int32_t weight : {0, 1, 100, 254}) {
        const bool crossfade = weight != 0;
        const MoveFrame f{source.pixels(), fast.pixels(), front.data(), back.data(), w, h,
                          weight,          decay};
        if (MoveKernelAvailable(test.counted)) {
          windowed[spread] += test.windowed(f, crossfade, 0, steps * test.stepPixels);
          all[spread] += steps;
        }
        for (MoveKernel kernel : kKernels) {
          std::fill(fast.block.begin(), fast.block.end(), 0xA5);
          std::fill(plain.block.begin(), plain.block.end(), 0xA5);
          crossfade ? MoveCrossfadeFrame(f, kernel) : MoveHoldFrame(f, kernel);
          MoveFrameReference(MoveFrame{source.pixels(), plain.pixels(), front.data(), back.data(),
                                       w, h, weight, decay},
                             crossfade, rows.data());
          ASSERT_EQ(fast.block, plain.block)
              << w << " x " << h << " spread " << spreadX << ", " << spreadY << " weight " << weight
              << " kernel " << static_cast<int>(kernel);
        }
      }
    }
  if (!MoveKernelAvailable(test.counted)) return;
  EXPECT_GT(windowed[0], all[0] / 2);
  for (size_t spread = 0; spread < kinds; ++spread) {
    EXPECT_GT(windowed[spread], 0u) << spread;
    EXPECT_LT(windowed[spread], all[spread]) << spread;
  }
}

// Both ways of the AVX-512 kernel to the neighbours (the row windows and the gather) give the
// plain arithmetic's bytes, on runs that fit the windows exactly, runs just past them, and runs
// against the picture's edges, where the windows are moved back inside the guard bytes.
TEST(MoveResample, RowWindowsAndGathersMatchThePlainArithmeticBitForBit) {
  // Boxes of sources: within three windows (rows y .. y + 2), within five, at their limits, past.
  CheckRowWindows({20261224,
                   MoveKernel::Avx512,
                   32,
                   MoveWindowedHalves,
                   32,
                   {{64, 2}, {64, 3}, {65, 5}, {100, 7}, {640, 48}},
                   {{30, 1}, {30, 2}, {30, 3}, {62, 3}, {90, 4}}});
}

// The AVX2 kernel's windows serve halves of 8 pixels (16 bytes of three rows each): runs of 8
// whose sources fit them, runs past them across and down, runs that cross the ends of rows, and
// runs against every edge, where a window starts in the guard bytes before a row or is moved back
// inside the last ones.
TEST(MoveResample, HalfRowWindowsMatchThePlainArithmeticBitForBit) {
  // Boxes of sources: within a half's windows, at their limit across, past them down and across.
  CheckRowWindows({20261226,
                   MoveKernel::Avx2,
                   8,
                   MoveWindowedGroupsAvx2,
                   16,
                   {{16, 2}, {16, 5}, {17, 3}, {40, 4}, {100, 7}, {640, 48}},
                   {{6, 1}, {14, 1}, {6, 2}, {24, 0}}});
}

// Past 4096 pixels the 32-bit crossfade sums would wrap; the positions must stay in the picture.
TEST(MoveResample, WidePicturesCrossfadeInsideThePicture) {
  const int32_t w = 9000, h = 2;
  Picture source(w, h), target(w, h);
  for (int32_t x = 0; x < w; ++x) source.at(x, 0) = source.at(x, 1) = static_cast<uint8_t>(x % 251);
  std::vector<MoveMapEntry> front(static_cast<size_t>(w * h)), back(static_cast<size_t>(w * h));
  for (int32_t k = 0; k < w * h; ++k) {
    front[static_cast<size_t>(k)] = MoveMapEntry{(w - 1) * 65536, 0};
    back[static_cast<size_t>(k)] = MoveMapEntry{(w - 1) * 65536, 65536};
  }
  for (int i = 0; i < 256; ++i) kIdentityDecay[i] = static_cast<uint8_t>(i);
  MoveCrossfadeFrame(MoveFrame{source.pixels(), target.pixels(), front.data(), back.data(), w, h,
                               128, kIdentityDecay});
  EXPECT_EQ(target.at(0, 0), (w - 1) % 251);
  EXPECT_EQ(target.at(w - 1, 1), (w - 1) % 251);
}

// The share of the outgoing map is the time left over the fade length, out of 256.
TEST_F(MoveTest, FadeWeightIsTheShareOfTimeLeft) {
  struct Case {
    int32_t left, length, weight, fading;
  };
  const Case cases[] = {
      {1500, 3000, 128, 1}, {3000, 3000, 255, 1}, {2999, 3000, 255, 1},
      {12, 3000, 1, 1},     {11, 3000, 0, 0},     {0, 3000, 0, 0},
  };
  settings.moveHold = 150;
  SetPicture(8, 6);
  Script* s = Compile(kIdentityScript);
  UseLibrary({s});
  PlatformSetVirtualTick(50000);
  AdvanceMoveSchedule();  // allocates the maps
  for (const Case& c : cases) {
    MoveSchedule& sched = moveState.schedule;
    sched.fading = 1;
    sched.weight = 99;
    sched.fadeLength = c.length;
    sched.fadeEnd = PlatformTick() + static_cast<uint32_t>(c.left);
    moveState.maps.build.rowsDone = 3;
    AdvanceMoveSchedule();
    EXPECT_EQ(sched.fading, c.fading) << c.left;
    if (c.fading) {
      EXPECT_EQ(sched.weight, c.weight) << c.left;
      // No map is filled during a fade.
      EXPECT_EQ(moveState.maps.build.rowsDone, 3);
    }
  }
}

class MoveSequence : public MoveTest {
 protected:
  void SetUp() override {
    MoveTest::SetUp();
    settings.moveHold = 150;
    settings.moveFade = 30;
    SeedRandom(777);
  }
  // One move step at tick t.
  void Frame(uint32_t t) {
    PlatformSetVirtualTick(t);
    ApplyMoveMap();
  }
  static std::vector<uint8_t> FrontPicture() {
    const IntensityBuffers& b = intensityBuffers;
    return std::vector<uint8_t>(b.front, b.front + b.bufferWidth * b.bufferHeight);
  }
  static void PaintFront(uint32_t seed) {
    const IntensityBuffers& b = intensityBuffers;
    std::mt19937 rng(seed);
    for (int32_t k = 0; k < b.bufferWidth * b.bufferHeight; ++k)
      b.front[k] = static_cast<uint8_t>(rng() & 0xFF);
  }
};

TEST_F(MoveSequence, SplashThenFadeThenHold) {
  SetPicture(32, 24);
  UseLibrary({Compile(kIdentityScript)});
  const MoveSchedule& s = moveState.schedule;

  Frame(1000);
  EXPECT_EQ(s.ready, 0);
  EXPECT_STREQ(DisplayName(ScriptKind::Move), "None");
  EXPECT_EQ(moveState.maps.build.rowsDone, 24);  // a still virtual clock fills the map at once
  EXPECT_EQ(s.budget, 25);
  Frame(2499);
  EXPECT_EQ(s.ready, 0);

  // The fade after the splash: weight 255 and the zero-filled front map, so every pixel takes the
  // darkened top-left pixel.
  PaintFront(1);
  const uint8_t topLeft = intensityBuffers.front[0];
  Frame(2500);
  EXPECT_EQ(s.ready, 1);
  EXPECT_EQ(s.fading, 1);
  EXPECT_EQ(s.weight, 255);
  for (uint8_t v : FrontPicture()) ASSERT_EQ(v, decayTable.entries[topLeft]);

  // The fade ends on the next frame: the identity map takes over, the next script is picked (one
  // draw), then the hold's and the fade's durations are drawn, in this order.
  const RandomState before = randomState;
  NextRandom();
  const int32_t hold = JitteredDuration(150);
  const int32_t fade = JitteredDuration(30);
  randomState = before;
  PaintFront(2);
  const std::vector<uint8_t> painted = FrontPicture();
  Frame(2516);
  EXPECT_EQ(s.ready, 1);
  EXPECT_EQ(s.fading, 0);
  EXPECT_EQ(s.budget, 5);
  EXPECT_EQ(s.holdEnd, 2516u + static_cast<uint32_t>(hold));
  EXPECT_EQ(s.fadeLength, fade);
  EXPECT_STREQ(DisplayName(ScriptKind::Move), "test.rms");
  std::vector<uint8_t> moved = FrontPicture();
  for (size_t k = 0; k < painted.size(); ++k)
    ASSERT_EQ(moved[k], decayTable.entries[painted[k]]) << k;

  // Holding until the hold has passed, then fading for fade ms with the weight falling.
  Frame(s.holdEnd - 1);
  EXPECT_EQ(s.fading, 0);
  const uint32_t fadeStart = s.holdEnd;
  Frame(fadeStart);
  EXPECT_EQ(s.fading, 1);
  EXPECT_EQ(s.weight, 255);
  EXPECT_EQ(s.fadeEnd, fadeStart + static_cast<uint32_t>(fade));
  Frame(fadeStart + static_cast<uint32_t>(fade) / 2);
  EXPECT_NEAR(s.weight, 128, 1);
  Frame(fadeStart + static_cast<uint32_t>(fade));
  EXPECT_EQ(s.fading, 0);
  EXPECT_GT(static_cast<int32_t>(s.holdEnd - (fadeStart + static_cast<uint32_t>(fade))), 0);
}

// A crossfade frame moves the picture through the interpolated positions of both maps.
TEST_F(MoveSequence, ACrossfadeFrameBlendsBothMaps) {
  SetPicture(40, 30);
  UseLibrary(
      {Compile("(declare move (set $srcX (* $x 0.8)) (set $srcY (* $y 1.1)))"),
       Compile("(declare init (set $usePolar 1)) (declare move (set $srcTheta (+ $theta 0.3)))")});
  Frame(0);
  Frame(1500);
  Frame(1501);
  Frame(moveState.schedule.holdEnd);
  ASSERT_EQ(moveState.schedule.fading, 1);
  const uint32_t middle =
      moveState.schedule.fadeEnd - static_cast<uint32_t>(moveState.schedule.fadeLength) / 3;
  PaintFront(3);
  Picture before(40, 30);
  std::memcpy(before.pixels(), intensityBuffers.front, 40 * 30);
  Frame(middle);
  const int32_t w = moveState.schedule.weight;
  ASSERT_GT(w, 0);
  ASSERT_LT(w, 255);
  Picture expected(40, 30);
  MoveFrameReference(MoveFrame{before.pixels(), expected.pixels(), moveState.maps.front,
                               moveState.maps.back, 40, 30, w, decayTable.entries},
                     true, rowTable.rows);
  EXPECT_EQ(std::memcmp(expected.pixels(), intensityBuffers.front, 40 * 30), 0);
}

TEST_F(MoveSequence, ASizeChangeBringsTheSplashBack) {
  SetPicture(32, 24);
  UseLibrary({Compile(kIdentityScript)});
  Frame(0);
  Frame(1500);
  Frame(1501);
  ASSERT_EQ(moveState.schedule.ready, 1);
  for (const auto& size : {std::pair{33, 24}, std::pair{33, 20}}) {
    SetPicture(size.first, size.second);
    const uint32_t changed = 9000 + static_cast<uint32_t>(size.second);
    Frame(changed);
    EXPECT_EQ(moveState.schedule.ready, 0);
    EXPECT_EQ(moveState.schedule.fading, 0);
    EXPECT_EQ(moveState.schedule.holdEnd, changed + 1500);
    EXPECT_EQ(moveState.maps.mapWidth, size.first);
    EXPECT_EQ(moveState.maps.mapHeight, size.second);
    Frame(changed + 1499);
    EXPECT_EQ(moveState.schedule.ready, 0);
    Frame(changed + 1500);
    EXPECT_EQ(moveState.schedule.ready, 1);
  }
}

// A new size in the middle of a crossfade ends it: both maps are new and the splash is back.
TEST_F(MoveSequence, ASizeChangeInTheMiddleOfAFade) {
  SetPicture(32, 24);
  UseLibrary({Compile("(declare move (set $srcX (* $x 0.9)))"),
              Compile("(declare move (set $srcY (* $y 0.8)))")});
  Frame(0);
  Frame(1500);
  Frame(1501);
  Frame(moveState.schedule.holdEnd);
  const uint32_t middle =
      moveState.schedule.fadeEnd - static_cast<uint32_t>(moveState.schedule.fadeLength) / 2;
  Frame(middle);
  ASSERT_EQ(moveState.schedule.fading, 1);
  ASSERT_GT(moveState.schedule.weight, 0);
  ASSERT_LT(moveState.schedule.weight, 255);
  SetPicture(20, 31);
  Frame(middle + 16);
  EXPECT_EQ(moveState.schedule.ready, 0);
  EXPECT_EQ(moveState.schedule.fading, 0);
  EXPECT_EQ(intensityBuffers.bufferWidth, 20);
  EXPECT_EQ(intensityBuffers.bufferHeight, 31);
  Frame(middle + 16 + 1500);
  EXPECT_EQ(moveState.schedule.ready, 1);
}

TEST_F(MoveSequence, WithoutAMoveScriptTheSplashStays) {
  SetPicture(16, 12);
  for (uint32_t t = 0; t < 100000; t += 5000) Frame(t);
  EXPECT_EQ(moveState.schedule.ready, 0);
  EXPECT_STREQ(DisplayName(ScriptKind::Move), "None");
}

// Tiny, empty and changing pictures, in the middle of fills and fades: every step stays inside
// the maps and buffers (the sanitiser build checks the reads and writes).
TEST_F(MoveSequence, TinyEmptyAndChangingPictures) {
  UseLibrary(
      {Compile(
           "(declare init (set $usePolar 1)) (declare move (set $srcRadius (* $radius 0.9)) (set $srcTheta (+ $theta 0.2)))"),
       Compile("(declare move (set $srcX (- 0 $x)) (set $srcY (* $y 3)))")});
  settings.moveHold = 10;
  settings.moveFade = 10;
  const std::pair<int32_t, int32_t> sizes[] = {{1, 1}, {5, 0}, {0, 0},   {1, 7},
                                               {7, 1}, {2, 2}, {64, 48}, {3, 3}};
  int checks = 0;
  uint32_t t = 0;
  for (const auto& [w, h] : sizes) {
    SetPicture(w, h);
    SetMapPixelHook((w * h) % 2 == 0 ? TickPerPixel : nullptr, &checks);
    for (int frame = 0; frame < 40; ++frame) {
      t += 97;
      Frame(t);
      if (intensityBuffers.front != nullptr && w > 0 && h > 0)
        intensityBuffers.front[(w * h) / 2] = 255;
    }
  }
  SetMapPixelHook(nullptr, nullptr);
  EXPECT_EQ(moveState.maps.mapWidth, 3);
}

}  // namespace
