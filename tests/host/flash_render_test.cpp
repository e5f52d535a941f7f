// ravlo-render's --flashes and --flash-guard: a strobing script breaks the flash rule and comes
// out within it through the guard, and the shipped library's frames pass the guard unchanged.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>

#include "host/common/flash_measure.h"
#include "host_test_support.h"

namespace {

// The worst flashes of a --flashes run, from its summary line.
struct Worst {
  double general = -1, red = -1;
};
Worst ReadWorst(const std::string& out) {
  Worst worst;
  for (const std::string& line : Lines(out))
    std::sscanf(line.c_str(), "worst second: %lf general flashes", &worst.general);
  size_t red = out.rfind(" red flashes");
  size_t from = out.rfind(", ", red);
  if (red != std::string::npos && from != std::string::npos)
    std::sscanf(out.c_str() + from + 2, "%lf", &worst.red);
  return worst;
}

}  // namespace

// The strobe's figures with the guard off and on are those of the note.
TEST(FlashRender, AStrobingScriptComesOutWithinTheRuleThroughTheGuard) {
  for (bool red : {false, true}) {
    TemporaryFolder folder;
    WriteStrobeScripts(folder, red);
    std::vector<std::string> args = {
        "--scripts", folder.File("scripts"), "--seconds", "6", "--size", "64x48", "--flashes"};
    ProgramResult off = RunRender(folder, args);
    ASSERT_EQ(off.status, 0) << off.err;
    Worst unguarded = ReadWorst(off.out);
    EXPECT_GE(red ? unguarded.red : unguarded.general, 14.0) << off.out;
    EXPECT_NE(off.out.find("breaks the rule from "), std::string::npos) << off.out;
    EXPECT_NE(off.out.find("the rule allows 3 of each: breaks it"), std::string::npos) << off.out;
    args.push_back("--flash-guard");
    ProgramResult on = RunRender(folder, args);
    ASSERT_EQ(on.status, 0) << on.err;
    Worst guarded = ReadWorst(on.out);
    EXPECT_LE(guarded.general, kMostFlashesPerSecond) << on.out;
    EXPECT_LE(guarded.red, kMostFlashesPerSecond) << on.out;
    EXPECT_NE(on.out.find("within it"), std::string::npos) << on.out;
    EXPECT_NE(on.err.find("the flash guard softened"), std::string::npos) << on.err;
  }
}

// The shipped library keeps the rule, so the guard passes every frame as the module rendered
// it: the same hashes with the guard as without, on the demo track and on the real recording of
// the reaction test when it is installed.
TEST(FlashRender, TheShippedLibraryPassesTheGuardUnchanged) {
  const std::string recording = "/usr/share/wordwarvi/sounds/dtox3monomix.ogg";
  struct stat status;
  for (const std::string& audio : {std::string(), recording}) {
    if (!audio.empty() && stat(audio.c_str(), &status) != 0) continue;
    TemporaryFolder folder;
    std::vector<std::string> args = {"--scripts", RAVLO_SOURCE_DIR, "--seconds", "12",
                                     "--size",    "160x120",        "--hash"};
    if (!audio.empty()) args.insert(args.end(), {"--audio", audio});
    ProgramResult plain = RunRender(folder, args);
    args.push_back("--flash-guard");
    ProgramResult guarded = RunRender(folder, args);
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_EQ(guarded.status, 0) << guarded.err;
    EXPECT_EQ(Lines(guarded.out).size(), 360u);
    EXPECT_EQ(guarded.out, plain.out) << audio;
    EXPECT_EQ(guarded.err.find("softened"), std::string::npos) << guarded.err;
  }
}

TEST(FlashRender, FlashesAndTheGuardAreNoOptionsOfASheet) {
  TemporaryFolder folder;
  for (const char* option : {"--flashes", "--flash-guard"}) {
    ProgramResult r = RunRender(folder, {"--react", option});
    EXPECT_EQ(r.status, 2) << option;
    EXPECT_NE(r.err.find(std::string("--react writes no other output: leave out ") + option),
              std::string::npos)
        << r.err;
  }
}
