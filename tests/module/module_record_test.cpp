// The module record, its entry points, the frame driver at the edges, and the one export.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "layers/color/palette_schedule.h"
#include "layers/move/move_state.h"
#include "library/script_library.h"
#include "module/frame.h"
#include "module/intensity_buffers.h"
#include "module/module_record.h"
#include "module/module_state.h"
#include "module/random.h"
#include "module/settings.h"
#include "module/worker_pool.h"
#include "platform/platform.h"
#include "tests/support/temp_folder.h"
#include "text/text_state.h"

namespace {

TEST(ModuleRecord, HasVersionNameAndRequiredData) {
  ResetModuleState();
  ModuleRecord* record = QueryModule();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record, QueryModule());
  EXPECT_EQ(record->version, 2);
  EXPECT_EQ(record->requiredData, 3);
  EXPECT_EQ(std::string(record->name), std::string("ravlo :: ") + kModuleCredit);
  EXPECT_TRUE(record->StartModule && record->RenderFrame && record->WriteSettings &&
              record->ReadSettings && record->StopModule && record->OnClick &&
              record->SetHostQuery);
}

// The record is an interface: on the host's platform every field is one word, in this order.
TEST(ModuleRecord, FieldsAreWordsInOrder) {
  constexpr size_t word = sizeof(void*);
  EXPECT_EQ(offsetof(ModuleRecord, name), word);
  EXPECT_EQ(offsetof(ModuleRecord, StartModule), 3 * word);
  EXPECT_EQ(offsetof(ModuleRecord, RenderFrame), 4 * word);
  EXPECT_EQ(offsetof(ModuleRecord, WriteSettings), 5 * word);
  EXPECT_EQ(offsetof(ModuleRecord, ReadSettings), 6 * word);
  EXPECT_EQ(offsetof(ModuleRecord, StopModule), 7 * word);
  EXPECT_EQ(offsetof(ModuleRecord, OnClick), 8 * word);
  EXPECT_EQ(offsetof(ModuleRecord, SetHostQuery), 9 * word);
  EXPECT_EQ(sizeof(ModuleRecord), 10 * word);
}

std::string CurrentDirectory() {
  char buffer[PATH_MAX];
  return getcwd(buffer, sizeof buffer) != nullptr ? buffer : "";
}

// Runs in an empty folder, so that the script scan of StartModule finds no files.
class EntryPointTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetModuleState();
    start_ = CurrentDirectory();
    ASSERT_EQ(chdir(folder_.path().c_str()), 0);
    PlatformUseVirtualClock(1000);
  }
  void TearDown() override {
    PlatformUseRealClock();
    ASSERT_EQ(chdir(start_.c_str()), 0);
    ResetModuleState();
  }
  ModuleRecord* record_ = QueryModule();
  TempFolder folder_;
  std::string start_;
};

TEST_F(EntryPointTest, StartModuleActsOnce) {
  EXPECT_EQ(record_->StartModule(), 1);
  EXPECT_EQ(startedOnce, 1);
  EXPECT_EQ(randomState.state, 1000u);
  NextRandom();
  const uint32_t drawn = randomState.state;
  // A script that appears later is not seen: the folders are scanned once.
  ASSERT_EQ(mkdir("Moves", 0755), 0);
  WriteBytes("Moves/later.rms", "(declare move (set $srcx $x))");
  PlatformSetVirtualTick(5000);
  record_->StartModule();
  EXPECT_EQ(randomState.state, drawn);
  const ScriptList& moves = scriptLists[static_cast<int>(ScriptKind::Move)];
  ASSERT_EQ(moves.count, 1);
  EXPECT_STREQ(moves.scripts[0]->name, BuiltinScriptName(ScriptKind::Move));
}

TEST_F(EntryPointTest, ClickTogglesTheScriptNames) {
  int32_t& countdown = textState.scriptNamesCountdown;
  EXPECT_EQ(record_->OnClick(), 1);
  EXPECT_EQ(countdown, 150);
  record_->OnClick();
  EXPECT_EQ(countdown, 1);
  record_->OnClick();
  EXPECT_EQ(countdown, 150);
  countdown = 0;
  record_->OnClick();
  EXPECT_EQ(countdown, 150);
}

TEST_F(EntryPointTest, HostQueryStopAndSettingsEntryPoints) {
  EXPECT_EQ(record_->SetHostQuery(nullptr), 0);
  EXPECT_EQ(textState.hostQuery, nullptr);
  const std::string path = folder_.File("ravlo.ini");
  EXPECT_EQ(record_->ReadSettings(path.c_str()), 1);
  EXPECT_EQ(settings.colorHold, 130);
  EXPECT_EQ(record_->WriteSettings(path.c_str()), 1);
  EXPECT_NE(ReadBytes(path).find("Author="), std::string::npos);
  EXPECT_EQ(record_->StopModule(), 1);
}

// A host frame with a spare column band (pitch beyond width) and spare rows before and after, all
// holding a mark that the module must never overwrite.
struct GuardedFrame {
  static constexpr uint32_t kMark = 0xA5A5A5A5u;
  GuardedFrame(int32_t w, int32_t h, int32_t p)
      : width(w), height(h), pitch(p), pixels(static_cast<size_t>(p) * (h + 2), kMark) {}
  uint32_t* First() { return pixels.data() + pitch; }
  // Every pixel outside the width x height frame still holds the mark.
  bool OutsideUntouched() const {
    for (size_t i = 0; i < pixels.size(); ++i) {
      const int64_t row = static_cast<int64_t>(i / pitch) - 1;
      const int64_t column = static_cast<int64_t>(i % pitch);
      const bool inside = row >= 0 && row < height && column < width;
      if (!inside && pixels[i] != kMark) return false;
    }
    return true;
  }
  int32_t width, height, pitch;
  std::vector<uint32_t> pixels;
};

void RenderSome(ModuleRecord* record, GuardedFrame& frame, int frames) {
  AudioFrame audio{};
  for (int i = 0; i < frames; ++i) {
    for (int s = 0; s < 512; ++s) audio.leftWave[s] = static_cast<int8_t>((s * 37 + i) % 256 - 128);
    EXPECT_EQ(record->RenderFrame(frame.First(), frame.width, frame.height, frame.pitch, &audio),
              1);
    PlatformAdvanceVirtualTick(40);
  }
}

TEST_F(EntryPointTest, FramesBeforeAnySettingsAreBlack) {
  GuardedFrame frame(5, 4, 8);
  RenderSome(record_, frame, 3);
  EXPECT_EQ(frameGeometry.visibleHeight, 0);
  EXPECT_TRUE(frame.OutsideUntouched());
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(frame.pixels[(y + 1) * 8 + x], 0u);
  // No audio record at all is silence, not a crash.
  EXPECT_EQ(record_->RenderFrame(frame.First(), 5, 4, 8, nullptr), 1);
}

TEST_F(EntryPointTest, TinyAndPaddedFramesStayInside) {
  record_->StartModule();
  record_->ReadSettings(folder_.File("ravlo.ini").c_str());
  const struct {
    int32_t width, height, pitch;
  } sizes[] = {{1, 1, 1}, {1, 1, 3}, {3, 3, 3}, {3, 3, 7}, {64, 48, 72}, {2, 200, 2}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(testing::Message() << size.width << "x" << size.height << " pitch " << size.pitch);
    GuardedFrame frame(size.width, size.height, size.pitch);
    RenderSome(record_, frame, 4);
    EXPECT_TRUE(frame.OutsideUntouched());
  }
}

// The palette of a frame is made before the output, and the output shows the picture that the
// drawing steps of the same frame left in front.
TEST_F(EntryPointTest, OutputShowsThisFramesPictureThroughThisFramesPalette) {
  record_->StartModule();
  record_->ReadSettings(folder_.File("ravlo.ini").c_str());
  GuardedFrame frame(40, 30, 44);
  for (int i = 0; i < 5; ++i) {
    RenderSome(record_, frame, 1);
    ASSERT_NE(intensityBuffers.front, nullptr);
    const FrameGeometry& g = frameGeometry;
    for (int32_t y = 0; y < g.visibleHeight; ++y)
      for (int32_t x = 0; x < g.width; ++x)
        ASSERT_EQ(frame.pixels[(g.topRows + y + 1) * 44 + x],
                  currentPalette.entries[intensityBuffers.front[y * g.width + x]])
            << "frame " << i << " at " << x << "," << y;
  }
  EXPECT_STREQ(DisplayName(ScriptKind::Color), BuiltinScriptName(ScriptKind::Color));
  EXPECT_NE(currentPalette.entries[255], 0u);  // the built-in ramp ends bright
  EXPECT_TRUE(frame.OutsideUntouched());
}

TEST_F(EntryPointTest, StopLeavesEverythingInPlace) {
  record_->StartModule();
  record_->ReadSettings(folder_.File("ravlo.ini").c_str());
  GuardedFrame frame(32, 24, 32);
  RenderSome(record_, frame, 2);
  uint8_t* const front = intensityBuffers.front;
  int32_t* const rows = rowTable.rows;
  record_->StopModule();
  EXPECT_EQ(intensityBuffers.front, front);
  EXPECT_EQ(rowTable.rows, rows);
  RenderSome(record_, frame, 2);
  EXPECT_TRUE(frame.OutsideUntouched());
}

// The worker threads start with the first pass large enough to be split: never for pictures below
// that (under Wine every thread takes a millisecond or more to start), with the first move step
// of a large one (its frame output stays on the calling thread up to four million pixels with the
// vector kernel, and the splash frames before the first map move nothing).
TEST_F(EntryPointTest, OnlyLargePicturesStartTheWorkerThreads) {
  record_->StartModule();
  record_->ReadSettings(folder_.File("ravlo.ini").c_str());
  GuardedFrame small(640, 480, 640);
  RenderSome(record_, small, 3);
  EXPECT_EQ(WorkerPoolThreads(), 1);
  GuardedFrame large(1024, 768, 1024);  // past kPixelsForThreads
  RenderSome(record_, large, 1);
  for (int i = 0; i < 500 && moveState.schedule.ready == 0; ++i) RenderSome(record_, large, 1);
  RenderSome(record_, large, 1);
  EXPECT_EQ(WorkerPoolThreads(), std::min(PlatformProcessorCount(), kMaxPoolThreads));
  record_->StopModule();
  EXPECT_EQ(WorkerPoolThreads(), 1);
}

// The module file exports QueryModule and nothing else of its own.
TEST(ModuleFile, ExportsOnlyQueryModule) {
  const std::string command = "nm -D --defined-only " RAVLO_BINARY_DIR "/ravlo.svp 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::set<std::string> names;
  char line[1024];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    const size_t space = text.rfind(' ');
    std::string name = space == std::string::npos ? text : text.substr(space + 1);
    names.insert(name.substr(0, name.find('@')));
  }
  ASSERT_EQ(pclose(pipe), 0) << "nm failed on ravlo.svp";
  // Symbols some linkers add to every shared object; none of them is ours.
  const std::set<std::string> standard = {"_init", "_fini", "_edata", "_end", "__bss_start"};
  EXPECT_EQ(names.count("QueryModule"), 1u);
  for (const std::string& name : names)
    EXPECT_TRUE(name == "QueryModule" || standard.count(name) != 0) << "exported: " << name;
}

}  // namespace
