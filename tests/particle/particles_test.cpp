// Particle scripts and slots: the binding's limits, what one particle draws, the slot life cycle
// on a virtual clock, the start attempts and the one-script-one-slot rule, and wild values.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "layers/particle/particle_script.h"
#include "layers/particle/particles.h"
#include "layers/waveform/primitives.h"
#include "library/script_library.h"
#include "module/random.h"
#include "module/settings.h"
#include "platform/platform.h"
#include "tests/waveform/test_picture.h"
#include "tests/waveform/test_scripts.h"

namespace {

namespace tp = test_picture;
using test_scripts::AddToLibrary;
using test_scripts::Compile;

Script* Bound(const std::string& text, const char* name = "test.rps") {
  Script* script = Compile(text, name);
  EXPECT_NE(script, nullptr) << text;
  if (script != nullptr) BindParticleScript(script);
  return script;
}

TEST(BindParticleScript, LimitsTheParticleCount) {
  struct Case {
    const char* init;
    int32_t count;
  };
  const Case cases[] = {
      {"", 1},
      {"(set $numparticles 0)", 1},
      {"(set $numParticles -5)", 1},
      {"(set $NUMPARTICLES 300)", 255},
      {"(set $numparticles 255)", 255},
      {"(set $numparticles 256)", 255},
      {"(set $numparticles 2.9)", 2},
      {"(set $numparticles (* 1e308 1e308))", 1},
      {"(set $numparticles (- (* 1e308 1e308) (* 1e308 1e308)))", 1},
      {"(set $numparticles 4294967306)", 10},  // low 32 bits
  };
  for (const Case& c : cases) {
    tp::Make(8, 8);
    Script* s = Bound(std::string("(declare init ") + c.init + ") (declare particle (set $x 0))");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ScriptParticleBinding(s).numParticles, c.count) << c.init;
  }
}

TEST(BindParticleScript, ReadsFlagsAndBlocks) {
  tp::Make(8, 8);
  Script* s = Bound(
      "(declare init (set $useaspect 1) (set $relativetime 0.1) (set $useblendtype 0.5)) "
      "(declare newframe (set $a 1)) (declare particle (set $x 0))");
  ASSERT_NE(s, nullptr);
  const ParticleBinding& b = ScriptParticleBinding(s);
  EXPECT_EQ(b.useAspect, 1);
  EXPECT_EQ(b.relativeTime, 1);
  EXPECT_EQ(b.blend, kBlendSaturatingAdd);
  EXPECT_NE(b.newFrameBlock, nullptr);
  EXPECT_NE(b.particleBlock, nullptr);
  EXPECT_DOUBLE_EQ(GetVariable(s, "Pi"), 3.141592653589793);
}

// One particle of one pixel (1.2 pixels, truncated) at the centre of a 40 x 40 picture.
std::string CentreParticle(const std::string& fade) {
  return "(declare particle (set $x 0) (set $y 0) (set $size 0.06) (set $fade " + fade + "))";
}

TEST(RunParticleScript, IntensityFromFadeAndSlotFade) {
  struct Case {
    const char* fade;
    double slotFade;
    int value;
  };
  const Case cases[] = {
      {"0", 0, 255},  {"0", 0.5, 127}, {"0.5", 0, 127}, {"0.5", 0.5, 63},
      {"-3", 0, 255}, {"0", 1, 0},     {"0", -1, 255},  {"0", 2, 0},
  };
  for (const Case& c : cases) {
    tp::Make(40, 40);
    tp::Fill(9);
    Script* s = Bound(CentreParticle(c.fade));
    ASSERT_NE(s, nullptr);
    RunParticleScript(s, 40, 40, c.slotFade);
    EXPECT_EQ(tp::At(20, 20), c.value) << c.fade << " " << c.slotFade;
  }
}

// On the frame a slot starts its factor is 1: intensity 0, which only replace can show.
TEST(RunParticleScript, IntensityZeroChangesOnlyUnderReplace) {
  const int32_t cases[][2] = {{0, 0}, {1, 9}, {2, 9}};
  for (const auto& c : cases) {
    tp::Make(40, 40);
    tp::Fill(9);
    Script* s = Bound("(declare init (set $useblendtype " + std::to_string(c[0]) + ")) " +
                      CentreParticle("0"));
    ASSERT_NE(s, nullptr);
    RunParticleScript(s, 40, 40, 1);
    EXPECT_EQ(tp::At(20, 20), c[1]) << "blend " << c[0];
  }
}

TEST(RunParticleScript, SizeAndStyleDecideTheShape) {
  struct Case {
    const char* size;
    const char* style;
    int lit;
  };
  // The line runs from (X, Y) = (0, 0) to (Xend, Yend) = (0.25, 0): pixels 20..24 of row 20.
  const Case cases[] = {
      {"0", "0", 0},      {"-1", "0", 0},     {"0", "2", 5},    {"-1", "2", 5},
      {"0.06", "1.9", 1}, {"0.06", "2.5", 5}, {"0.4", "0", 21}, {"0.4", "-2", 21},
  };
  for (const Case& c : cases) {
    tp::Make(40, 40);
    Script* s = Bound(
        std::string("(declare particle (set $x 0) (set $y 0) (set $xend 0.25) (set $yend 0) ") +
        "(set $size " + c.size + ") (set $style " + c.style + "))");
    ASSERT_NE(s, nullptr);
    RunParticleScript(s, 40, 40, 0);
    EXPECT_EQ(tp::CountLit(), c.lit) << c.size << " " << c.style;
  }
}

// Size 0.01 on 640 x 480: rowSize 819 (three pixels high), colSize 614 (two wide): five pixels.
TEST(RunParticleScript, TheHorizontalScaleSetsTheVerticalExtent) {
  tp::Make(640, 480);
  Script* s = Bound("(declare particle (set $x 0) (set $y 0) (set $size 0.01))");
  ASSERT_NE(s, nullptr);
  RunParticleScript(s, 640, 480, 0);
  EXPECT_EQ(tp::CountLit(), 5);
  EXPECT_EQ(tp::At(320, 239), 255);
  EXPECT_EQ(tp::At(320, 241), 255);
  EXPECT_EQ(tp::At(319, 240), 255);
}

TEST(RunParticleScript, EachParticleIsEvaluatedWithItsNumber) {
  tp::Make(64, 16);
  Script* s = Bound(
      "(declare init (set $numparticles 5) (set $useblendtype 1) (set $useaspect 1)) "
      "(declare newframe (set $calls 0)) "
      "(declare particle (set $x (- (* $particle 0.1) 0.2)) (set $y 0) (set $size 0.04) (+= $calls 1))");
  ASSERT_NE(s, nullptr);
  RunParticleScript(s, 64, 16, 0);
  EXPECT_DOUBLE_EQ(GetVariable(s, "calls"), 5);
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(tp::At(static_cast<int>((i * 0.1 - 0.2) * 32 + 32), 8), 255) << i;
  EXPECT_EQ(tp::CountLit(), 5);
}

TEST(RunParticleScript, WithoutAParticleBlockNothingIsDrawn) {
  tp::Make(16, 16);
  Script* s = Bound("(declare newframe (set $x 0) (set $size 1))");
  ASSERT_NE(s, nullptr);
  RunParticleScript(s, 16, 16, 0);
  EXPECT_EQ(tp::CountLit(), 0);
  RunParticleScript(nullptr, 16, 16, 0);
}

TEST(RunParticleScript, WildValuesStayInsideOnTinyPictures) {
  const char* values[] = {"(* 1e308 1e308)",
                          "(- (* 1e308 1e308) (* 1e308 1e308))",
                          "1e300",
                          "-4e9",
                          "(* $particle 1e7)",
                          "(- 1 (* $particle 0.01))",
                          "30000000"};
  for (const int size : {1, 3, 4, 64}) {
    for (const char* v : values) {
      tp::Make(size, size);
      const std::string text =
          std::string("(declare init (set $numparticles 255)) (declare particle ") + "(set $x " +
          v + ") (set $y (- 0 " + v + ")) (set $xend (* 3 " + v + ")) (set $yend " + v +
          ") (set $size " + v + ") (set $fade (- 0 " + v + ")) (set $style (% $particle 3)))";
      Script* s = Bound(text);
      ASSERT_NE(s, nullptr) << text;
      RunParticleScript(s, size, size, 0);
      RunParticleScript(s, size, size, std::numeric_limits<double>::quiet_NaN());
      EXPECT_TRUE(tp::BorderUntouched()) << size << " " << v;
    }
  }
}

// A script that already uses nearly all its variables still binds and runs: X, Y and Size were
// its own; Fade, which the binding could not create, reads 0 rather than the Time just written.
TEST(BindParticleScript, ScriptWithoutRoomForTheBindingsVariables) {
  tp::Make(40, 40);
  std::string text = "(declare init (set $numparticles 3)";
  for (int i = 0; i < 248; ++i) text += " (set $v" + std::to_string(i) + " 0)";
  text += ") (declare particle (set $x 0) (set $y 0) (set $size 0.06))";
  Script* s = Bound(text);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->variableCount, kMaxVariables);
  EXPECT_EQ(ScriptParticleBinding(s).numParticles, 3);
  RunParticleScript(s, 40, 40, 0);
  EXPECT_TRUE(tp::BorderUntouched());
  EXPECT_EQ(tp::At(20, 20), 255);
}

TEST(SlotFadeFactor, FallsHoldsRisesAndStaysInRange) {
  struct Case {
    int32_t state;
    uint32_t start, end, now;
    double factor;
  };
  const Case cases[] = {
      {kSlotFadingIn, 1000, 2000, 1000, 1},
      {kSlotFadingIn, 1000, 2000, 1250, 0.75},
      {kSlotFadingIn, 1000, 2000, 2000, 0},
      {kSlotFadingIn, 1000, 2000, 900, 1},
      {kSlotHolding, 1000, 2000, 1500, 0},
      {kSlotFadingOut, 1000, 2000, 1000, 0},
      {kSlotFadingOut, 1000, 2000, 1500, 0.5},
      {kSlotFadingOut, 1000, 2000, 2600, 1},
      // Phases of no length (settings not read): complete at once.
      {kSlotFadingIn, 1000, 1000, 1000, 0},
      {kSlotFadingOut, 1000, 1000, 1000, 1},
      // Across the wrap of the tick count.
      {kSlotFadingIn, 0xFFFFFF00u, 0x00000100u, 0, 0.5},
  };
  for (const Case& c : cases) {
    const ParticleSlot slot{nullptr, c.state, c.start, c.end};
    EXPECT_DOUBLE_EQ(SlotFadeFactor(slot, c.now), c.factor) << c.state << " " << c.now;
  }
}

// A particle script that lights the centre of an 80 x 80 picture, for the schedule tests.
Script* Dot(const char* name) {
  return Compile("(declare particle (set $x 0) (set $y 0) (set $size 0.03))", name);
}

class ParticleScheduleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tp::Make(80, 80);
    settings.particleHold = 100;
    settings.particleFade = 30;
    SetChance(100);
    SeedRandom(2024);
    PlatformUseVirtualClock(500000);
  }
  void TearDown() override { PlatformUseRealClock(); }

  static void SetChance(int percent) {
    settings.particleChancePercent = percent;
    settings.particleChance = percent / 100.0;
  }
  static void Frame() {
    tp::Fill(0);
    StepParticles();
  }
  static int ActiveSlots() {
    int n = 0;
    for (const ParticleSlot& slot : particleSchedule.slots) n += slot.state != kSlotFree;
    return n;
  }
};

TEST_F(ParticleScheduleTest, ASlotFadesInHoldsAndFadesOut) {
  Script* dot = Dot("dot.rps");
  ASSERT_NE(dot, nullptr);
  AddToLibrary(ScriptKind::Particle, dot);
  const ParticleSlot& slot = particleSchedule.slots[0];
  Frame();  // the first frame attempts a start, and the chance of 1 always passes
  ASSERT_EQ(slot.state, kSlotFadingIn);
  EXPECT_EQ(slot.script, dot);
  EXPECT_EQ(particleSchedule.activeCount, 1);
  EXPECT_EQ(tp::CountLit(), 0);  // factor 1 on the starting frame: intensity 0
  const uint32_t fadeIn = slot.phaseEnd - slot.phaseStart;
  EXPECT_GE(fadeIn, 30u * 50);
  EXPECT_LE(fadeIn, 30u * 149);
  PlatformAdvanceVirtualTick(fadeIn / 2);
  Frame();
  EXPECT_NEAR(tp::At(40, 40), 127, 1);
  PlatformAdvanceVirtualTick(fadeIn - fadeIn / 2);  // now = phase end: no change yet
  Frame();
  EXPECT_EQ(slot.state, kSlotFadingIn);
  EXPECT_EQ(tp::At(40, 40), 255);
  PlatformAdvanceVirtualTick(1);  // strictly after the end
  Frame();
  ASSERT_EQ(slot.state, kSlotHolding);
  EXPECT_EQ(tp::At(40, 40), 255);
  const uint32_t hold = slot.phaseEnd - slot.phaseStart;
  EXPECT_GE(hold, 100u * 50);
  EXPECT_LE(hold, 100u * 149);
  PlatformAdvanceVirtualTick(hold + 1);
  Frame();
  ASSERT_EQ(slot.state, kSlotFadingOut);
  EXPECT_EQ(tp::At(40, 40), 255);  // factor 0 on the first fade-out frame
  const uint32_t fadeOut = slot.phaseEnd - slot.phaseStart;
  PlatformAdvanceVirtualTick(fadeOut);
  Frame();
  EXPECT_EQ(slot.state, kSlotFadingOut);
  EXPECT_EQ(tp::At(40, 40), 0);  // factor 1
  // Strictly after the end the slot is free and draws nothing, though a new start is due.
  SetChance(0);
  PlatformAdvanceVirtualTick(1);
  tp::Fill(0);
  StepParticles();
  EXPECT_EQ(slot.state, kSlotFree);
  EXPECT_EQ(slot.script, dot);  // left set
  EXPECT_EQ(particleSchedule.activeCount, 0);
}

TEST_F(ParticleScheduleTest, OneScriptNeverRunsInTwoSlots) {
  Script* only = Dot("only.rps");
  ASSERT_NE(only, nullptr);
  AddToLibrary(ScriptKind::Particle, only);
  for (int i = 0; i < 40; ++i) {
    Frame();
    EXPECT_LE(ActiveSlots(), 1) << i;
    EXPECT_EQ(particleSchedule.activeCount, ActiveSlots()) << i;
    PlatformAdvanceVirtualTick(1001);
  }
  // While it runs in slot 0, attempts pick it for slot 1 and leave slot 1 free.
  EXPECT_EQ(particleSchedule.slots[1].state, kSlotFree);
  EXPECT_EQ(particleSchedule.slots[1].script, only);
}

TEST_F(ParticleScheduleTest, AtMostOneAttemptInAnySecondAndAtMostThreeSlots) {
  Script* scripts[4] = {Dot("a.rps"), Dot("b.rps"), Dot("c.rps"), Dot("d.rps")};
  for (Script* s : scripts) {
    ASSERT_NE(s, nullptr);
    AddToLibrary(ScriptKind::Particle, s);
  }
  settings.particleHold = 36000;
  Frame();
  EXPECT_EQ(ActiveSlots(), 1);
  const uint32_t first = particleSchedule.lastAttempt;
  PlatformAdvanceVirtualTick(1000);  // last attempt + 1000 is not below now
  Frame();
  EXPECT_EQ(ActiveSlots(), 1);
  EXPECT_EQ(particleSchedule.lastAttempt, first);
  PlatformAdvanceVirtualTick(1);
  Frame();
  EXPECT_EQ(particleSchedule.lastAttempt, first + 1001);
  for (int i = 0; i < 10; ++i) {
    PlatformAdvanceVirtualTick(1001);
    Frame();
  }
  EXPECT_EQ(ActiveSlots(), 3);
  EXPECT_EQ(particleSchedule.activeCount, 3);
  const ParticleSlot* s = particleSchedule.slots;
  EXPECT_TRUE(s[0].script != s[1].script && s[1].script != s[2].script &&
              s[0].script != s[2].script);
}

// With the default chance of 10 % a due attempt passes about one time in ten.
TEST_F(ParticleScheduleTest, TheChanceDecidesEachAttempt) {
  Script* dot = Dot("dot.rps");
  ASSERT_NE(dot, nullptr);
  AddToLibrary(ScriptKind::Particle, dot);
  SetChance(10);
  int started = 0;
  const int attempts = 4000;
  for (int i = 0; i < attempts; ++i) {
    particleSchedule = ParticleSchedule{};
    Frame();
    started += particleSchedule.activeCount;
    PlatformAdvanceVirtualTick(7);
  }
  EXPECT_GT(started, attempts * 8 / 100);
  EXPECT_LT(started, attempts * 12 / 100);
}

// Before the settings are read the chance is 0, so nothing ever starts; the same holds for an
// empty library (particles have no built-in script).
TEST_F(ParticleScheduleTest, NoChanceOrNoScriptsMeansNoSlots) {
  for (int i = 0; i < 5; ++i) {
    Frame();
    PlatformAdvanceVirtualTick(1500);
  }
  EXPECT_EQ(ActiveSlots(), 0);
  Script* dot = Dot("dot.rps");
  ASSERT_NE(dot, nullptr);
  AddToLibrary(ScriptKind::Particle, dot);
  settings = Settings{};
  for (int i = 0; i < 5; ++i) {
    Frame();
    PlatformAdvanceVirtualTick(1500);
  }
  EXPECT_EQ(ActiveSlots(), 0);
  EXPECT_EQ(tp::CountLit(), 0);
}

// With chance 1 but times of 0 (a host that set only the chance), every phase ends on the next
// frame: in, hold, out, free, with no division by zero.
TEST_F(ParticleScheduleTest, ZeroLengthPhasesPassOneFrameEach) {
  settings.particleHold = 0;
  settings.particleFade = 0;
  Script* dot = Dot("dot.rps");
  ASSERT_NE(dot, nullptr);
  AddToLibrary(ScriptKind::Particle, dot);
  const int32_t expected[] = {kSlotFadingIn, kSlotHolding, kSlotFadingOut, kSlotFree};
  const int lit[] = {255, 255, 0, 0};
  for (int i = 0; i < 4; ++i) {
    Frame();
    EXPECT_EQ(particleSchedule.slots[0].state, expected[i]) << i;
    EXPECT_EQ(tp::At(40, 40), lit[i]) << i;
    PlatformAdvanceVirtualTick(1);
  }
}

// The first attempt comes on the first frame even when the tick count is far into its range.
TEST_F(ParticleScheduleTest, TheFirstAttemptIgnoresWhereTheTickCountStands) {
  Script* dot = Dot("dot.rps");
  ASSERT_NE(dot, nullptr);
  AddToLibrary(ScriptKind::Particle, dot);
  for (const uint32_t start : {0u, 999u, 0x80000000u, 0xFFFFFF00u}) {
    particleSchedule = ParticleSchedule{};
    PlatformSetVirtualTick(start);
    Frame();
    EXPECT_EQ(ActiveSlots(), 1) << start;
  }
}

}  // namespace
