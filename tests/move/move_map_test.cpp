// Move-map generation: the entries of identity and clamped maps, the normalised coordinates,
// polar mode, and the fill in time-boxed slices.
#include <cmath>
#include <cstring>
#include <string>

#include "move_fixture.h"

namespace {

struct OffByOne {
  int32_t columns;
  int32_t rows;
};

// Every entry is the pixel's own position, or one 16.16 step below it where the floating-point
// round trip of the normalised coordinate lands just below the integer.
OffByOne CountIdentityEntries(int32_t width, int32_t height) {
  OffByOne below{0, 0};
  for (int32_t i = 0; i < width; ++i) {
    const int32_t x = MoveTest::BackEntry(i, 0).x;
    EXPECT_TRUE(x == i * 65536 || x == i * 65536 - 1) << "column " << i;
    if (x == i * 65536 - 1) ++below.columns;
  }
  for (int32_t r = 0; r < height; ++r) {
    const int32_t y = MoveTest::BackEntry(0, r).y;
    EXPECT_TRUE(y == r * 65536 || y == r * 65536 - 1) << "row " << r;
    if (y == r * 65536 - 1) ++below.rows;
  }
  for (int32_t r = 0; r < height; ++r)
    for (int32_t i = 0; i < width; ++i) {
      EXPECT_EQ(MoveTest::BackEntry(i, r).x, MoveTest::BackEntry(i, 0).x);
      EXPECT_EQ(MoveTest::BackEntry(i, r).y, MoveTest::BackEntry(0, r).y);
    }
  return below;
}

TEST_F(MoveTest, IdentityMapsLandOneStepBelowWhereTheRoundTripDoes) {
  struct Case {
    int32_t width, height;
    OffByOne expected;
  };
  for (const Case& c : {Case{640, 480, {0, 2}}, Case{800, 600, {8, 7}}}) {
    SetPicture(c.width, c.height);
    FillMap(Compile(kIdentityScript));
    const OffByOne below = CountIdentityEntries(c.width, c.height);
    EXPECT_EQ(below.columns, c.expected.columns) << c.width << " x " << c.height;
    EXPECT_EQ(below.rows, c.expected.rows) << c.width << " x " << c.height;
  }
}

// A shift of the normalised source by a fixed amount shows the scale of each axis: half-width and
// half-height, or with UseAspect the larger of the two on both axes.
TEST_F(MoveTest, UseAspectScalesBothAxesByTheLargerHalf) {
  SetPicture(640, 480);
  FillMap(Compile("(declare move (set $srcX (+ $x 0.5)) (set $srcY (+ $y 0.25)))"));
  EXPECT_EQ(BackEntry(0, 0).x, 160 * 65536);
  EXPECT_EQ(BackEntry(0, 0).y, 60 * 65536);
  FillMap(Compile(
      "(declare init (set $useAspect 1)) (declare move (set $srcX (+ $x 0.5)) (set $srcY (+ $y 0.25)))"));
  EXPECT_EQ(BackEntry(0, 0).x, 160 * 65536);
  EXPECT_EQ(BackEntry(0, 0).y, 80 * 65536);
  // With UseAspect the top row is at Y = -0.75: 0.75 x 320 above the centre row 240.
  FillMap(Compile("(declare init (set $useAspect 1)) (declare move (set $srcY (- 0 $y)))"));
  EXPECT_EQ(BackEntry(0, 0).y, 479 * 65536);
  EXPECT_EQ(BackEntry(0, 479).y, static_cast<int32_t>((0.746875 * -320 + 240) * 65536));
}

// The script sees the centre at (0, 0) and the edges at -1 and just below 1, or with UseAspect
// the shorter axis scaled like the longer one.
TEST_F(MoveTest, ScriptsSeeNormalisedCoordinates) {
  struct Case {
    const char* init;
    double firstX, firstY, lastX, lastY;
  };
  const Case cases[] = {
      {"(set $quiet 1)", -1, -1, 0.996875, 239.0 / 240},
      {"(set $useAspect 1)", -1, -0.75, 0.996875, 0.746875},
  };
  SetPicture(640, 480);
  for (const Case& c : cases) {
    const std::string text =
        std::string("(declare init ") + c.init +
        ") (declare move (if (== $seen 0) (set $firstX $x)) (if (== $seen 0) (set $firstY $y))"
        " (set $seen 1) (set $lastX $x) (set $lastY $y) (set $srcX $x) (set $srcY $y))";
    Script* s = Compile(text.c_str());
    FillMap(s);
    EXPECT_EQ(GetVariable(s, "firstX"), c.firstX) << c.init;
    EXPECT_EQ(GetVariable(s, "firstY"), c.firstY) << c.init;
    EXPECT_EQ(GetVariable(s, "lastX"), c.lastX) << c.init;
    EXPECT_EQ(GetVariable(s, "lastY"), c.lastY) << c.init;
  }
}

TEST_F(MoveTest, SourcesOutsideThePictureAreClampedToItsEdges) {
  struct Case {
    const char* source;
    int32_t x;
  };
  const int32_t w = 40;
  SetPicture(w, 30);
  const Case cases[] = {
      {"2", (w - 1) * 65536},          {"(- 0 5)", 0},          {"(sqrt (- 0 1))", 0},
      {"(exp 1000)", (w - 1) * 65536}, {"(- 0 (exp 1000))", 0},
  };
  for (const Case& c : cases) {
    const std::string text =
        std::string("(declare move (set $srcX ") + c.source + ") (set $srcY $srcX))";
    FillMap(Compile(text.c_str()));
    EXPECT_EQ(BackEntry(7, 3).x, c.x) << c.source;
    EXPECT_EQ(BackEntry(7, 3).y, c.x == 0 ? 0 : 29 * 65536) << c.source;
  }
}

TEST_F(MoveTest, PolarModeWithZeroRadiusTakesTheCentre) {
  SetPicture(41, 30);
  FillMap(Compile("(declare init (set $usePolar 1)) (declare move (set $srcRadius 0))"));
  for (int32_t y : {0, 17, 29})
    for (int32_t x : {0, 20, 40}) {
      EXPECT_EQ(BackEntry(x, y).x, 20 * 65536);
      EXPECT_EQ(BackEntry(x, y).y, 15 * 65536);
    }
}

// UsePolar needs radius and angle whatever the script says about them.
TEST_F(MoveTest, PolarModeComputesRadiusAndAngle) {
  SetPicture(64, 48);
  Script* s = Compile(
      "(declare init (set $usePolar 1) (set $requireRadius 0) (set $requireTheta 0))"
      "(declare move (set $srcRadius $radius) (set $srcTheta $theta))");
  FillMap(s);
  EXPECT_EQ(ScriptMoveBinding(s).requireRadius, 1);
  EXPECT_EQ(ScriptMoveBinding(s).requireTheta, 1);
  for (int32_t y = 0; y < 48; y += 7)
    for (int32_t x = 0; x < 64; x += 9) {
      EXPECT_NEAR(BackEntry(x, y).x, x * 65536, 2) << x << "," << y;
      EXPECT_NEAR(BackEntry(x, y).y, y * 65536, 2) << x << "," << y;
    }
}

// The flags take any non-zero value as set, and NaN as not set.
TEST_F(MoveTest, FlagsReadFromInit) {
  Script* s = Compile(
      "(declare init (set $useAspect (sqrt (- 0 1))) (set $requireRadius 0.25) (set $requireTheta 0))");
  BindMoveScript(s);
  const MoveBinding& b = ScriptMoveBinding(s);
  EXPECT_EQ(b.useAspect, 0);
  EXPECT_EQ(b.requireRadius, 1);
  EXPECT_EQ(b.requireTheta, 0);
  EXPECT_EQ(b.usePolar, 0);
  EXPECT_EQ(b.moveBlock, nullptr);
  EXPECT_EQ(GetVariable(s, "pi"), 3.141592653589793);
}

TEST_F(MoveTest, NoMoveScriptMeansNoMap) {
  SetPicture(8, 8);
  EnsureMoveMaps();
  EXPECT_EQ(ComputeMapRows(25), -1);
}

// Each call stops when more than the budget has passed, and the next call continues at the very
// pixel that was not computed; no pixel is computed twice and the map is the same as one filled
// in a single call.
TEST_F(MoveTest, SlicedFillResumesAtTheSamePixel) {
  const char* text =
      "(declare move (set $count (+ $count 1)) (set $srcX (* $x 0.5)) (set $srcY (* $y $y)))";
  SetPicture(12, 5);
  FillMap(Compile(text));
  std::vector<MoveMapEntry> whole(moveState.maps.back, moveState.maps.back + 12 * 5);

  Script* s = Compile(text);
  EnsureMoveMaps();
  std::memset(moveState.maps.back, 0, sizeof(MoveMapEntry) * 12 * 5);
  moveState.maps.build.currentScript = s;
  moveState.maps.build.rowsDone = 0;
  BindMoveScript(s);
  int checks = 0;
  SetMapPixelHook(TickPerPixel, &checks);
  EXPECT_EQ(ComputeMapRows(5), 0);
  EXPECT_EQ(GetVariable(s, "count"), 5);
  EXPECT_EQ(moveState.maps.build.resumeColumn, 5);
  EXPECT_EQ(moveState.maps.build.rowsDone, 0);
  EXPECT_EQ(BackEntry(5, 0).x, 0);
  int calls = 1;
  double before = GetVariable(s, "count");
  while (ComputeMapRows(5) == 0) {
    ++calls;
    const double now = GetVariable(s, "count");
    EXPECT_GT(now, before);
    before = now;
  }
  SetMapPixelHook(nullptr, nullptr);
  EXPECT_GT(calls, 10);
  EXPECT_EQ(GetVariable(s, "count"), 12 * 5);
  for (int32_t k = 0; k < 12 * 5; ++k) {
    EXPECT_EQ(moveState.maps.back[k].x, whole[static_cast<size_t>(k)].x) << k;
    EXPECT_EQ(moveState.maps.back[k].y, whole[static_cast<size_t>(k)].y) << k;
  }
  // A complete map stays complete without any more work.
  const int before_checks = checks;
  EXPECT_EQ(ComputeMapRows(5), 1);
  EXPECT_EQ(checks, before_checks);
}

// A new size in the middle of a fill brings both maps back zero-filled and restarts at row 0,
// column 0, whatever size the previous fill had reached.
TEST_F(MoveTest, ASizeChangeInTheMiddleOfAFillRestartsIt) {
  Script* s = Compile("(declare move (set $srcX 0.5) (set $srcY 0.5))");
  SetPicture(20, 10);
  EnsureMoveMaps();
  moveState.maps.build.currentScript = s;
  BindMoveScript(s);
  int checks = 0;
  SetMapPixelHook(TickPerPixel, &checks);
  for (int i = 0; i < 100; ++i) {
    ComputeMapRows(5);
    if (moveState.maps.build.rowsDone > 0 && moveState.maps.build.resumeColumn > 0) break;
  }
  ASSERT_GT(moveState.maps.build.rowsDone, 0);
  ASSERT_GT(moveState.maps.build.resumeColumn, 0);
  for (const auto& size :
       {std::pair{7, 13}, std::pair{1, 1}, std::pair{5, 0}, std::pair{0, 3}, std::pair{20, 10}}) {
    SetPicture(size.first, size.second);
    ASSERT_EQ(EnsureMoveMaps(), 1);
    EXPECT_EQ(moveState.maps.build.rowsDone, 0);
    EXPECT_EQ(moveState.maps.build.resumeColumn, 0);
    const int32_t n = size.first * size.second;
    for (int32_t k = 0; k < n; ++k) {
      EXPECT_EQ(moveState.maps.front[k].x, 0);
      EXPECT_EQ(moveState.maps.back[k].y, 0);
    }
    ComputeMapRows(3);
    // The first pixel computed after the change is (0, 0) of the new map: 1.5 half-widths in.
    const double expected = std::fmin(1.5 * (size.first / 2), size.first - 1) * 65536;
    if (n > 0) {
      EXPECT_EQ(BackEntry(0, 0).x, static_cast<int32_t>(expected)) << size.first;
    }
    int guard = 0;
    while (ComputeMapRows(3) == 0 && guard < 10000) ++guard;
    EXPECT_EQ(ComputeMapRows(3), 1);
  }
  SetMapPixelHook(nullptr, nullptr);
}

}  // namespace
