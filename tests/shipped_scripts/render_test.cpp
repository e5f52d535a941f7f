// Each script of the library, alone in the module, visibly does its part: a move script moves the
// picture, a color script colours it, waveform and particle scripts draw into it. Scripts that do
// nothing of their kind are run through the same checks to show that the checks tell them apart.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/shipped_scripts/library_scripts.h"
#include "tests/shipped_scripts/script_verdict.h"
#include "tests/shipped_scripts/solo_run.h"

namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class ScriptAlone : public ::testing::TestWithParam<ShippedScript> {};

TEST_P(ScriptAlone, VisiblyDoesItsPartWithoutRuntimeErrors) {
  const ShippedScript& shipped = GetParam();
  SoloRun run(*shipped.kind, shipped.fileName, ReadText(shipped.path));
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.LibraryHoldsOnly(shipped.fileName));
  const Verdict verdict = CheckKind(*shipped.kind, run);
  EXPECT_TRUE(verdict.visible) << verdict.detail;
  EXPECT_TRUE(run.runtimeErrors().empty())
      << run.runtimeErrors().size()
      << " runtime errors, the first: " << run.runtimeErrors().front();
}

INSTANTIATE_TEST_SUITE_P(Library, ScriptAlone, ::testing::ValuesIn(ShippedScripts()),
                         [](const ::testing::TestParamInfo<ShippedScript>& param) {
                           return ScriptTestName(param.param);
                         });

// Scripts that compile but leave the picture alone: no move block (the identity map), no color
// block (a black palette), a grey palette, no waveform block, no particle block.
struct IdleScript {
  ScriptKind kind;
  const char* what;
  const char* text;
};

const IdleScript kIdleScripts[] = {
    {ScriptKind::Move, "no move block", "(declare init (set $usePolar 1) (set $useAspect 1))"},
    {ScriptKind::Color, "no color block", "(declare init (set $useHSV 1))"},
    {ScriptKind::Color, "only greys",
     "(declare color (set $r $value) (set $g $value) (set $b $value))"},
    {ScriptKind::Waveform, "no waveform block", "(declare init (set $paths 3) (set $steps 64))"},
    {ScriptKind::Particle, "no particle block", "(declare init (set $numParticles 40))"},
};

TEST(IdleScripts, FailTheChecksThatTheLibraryPasses) {
  for (const IdleScript& idle : kIdleScripts) {
    const ScriptKindInfo* kind = nullptr;
    for (const ScriptKindInfo& each : kScriptKinds) {
      if (each.kind == idle.kind) kind = &each;
    }
    ASSERT_NE(kind, nullptr);
    SoloRun run(*kind, std::string("idle") + kind->extension, idle.text);
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.LibraryHoldsOnly(std::string("idle") + kind->extension)) << idle.what;
    const Verdict verdict = CheckKind(*kind, run);
    EXPECT_FALSE(verdict.visible) << kind->folder << " script with " << idle.what << ": "
                                  << verdict.detail;
  }
}

}  // namespace
