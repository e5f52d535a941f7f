// What the move tests share: a module put back to its state at load, a picture size, move scripts
// compiled from text, and a virtual clock.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "layers/move/move_schedule.h"
#include "layers/move/move_state.h"
#include "library/script_library.h"
#include "module/frame.h"
#include "module/module_state.h"
#include "platform/platform.h"
#include "script/reader.h"

class MoveTest : public ::testing::Test {
 public:
  static const MoveMapEntry& BackEntry(int32_t x, int32_t y) {
    return moveState.maps
        .back[static_cast<size_t>(y) * static_cast<size_t>(moveState.maps.mapWidth) +
              static_cast<size_t>(x)];
  }

 protected:
  void SetUp() override {
    ResetModuleState();
    PlatformUseVirtualClock(0);
  }
  void TearDown() override {
    // The library releases the scripts it holds; the others are released here.
    scriptLists[static_cast<int>(ScriptKind::Move)].count = 0;
    ResetModuleState();
    for (Script* s : scripts_) FreeScript(s);
    PlatformUseRealClock();
  }

  // The picture is width x visibleHeight, with no letterbox bars.
  static void SetPicture(int32_t width, int32_t height) {
    frameGeometry.width = width;
    frameGeometry.height = height;
    frameGeometry.visibleHeight = height;
    frameGeometry.pitch = width;
    frameGeometry.topRows = 0;
    frameGeometry.firstRowBelow = height;
    UpdateRowTable();
  }

  Script* Compile(const char* text) {
    SetInternalSource(text);
    Script* s = CompileScript(nullptr);
    EXPECT_NE(s, nullptr) << text;
    if (s != nullptr) {
      s->name = "test.rms";
      scripts_.push_back(s);
    }
    return s;
  }

  // Makes the scripts the move library, in this order.
  static void UseLibrary(std::initializer_list<Script*> scripts) {
    ScriptList& list = scriptLists[static_cast<int>(ScriptKind::Move)];
    list.count = 0;
    for (Script* s : scripts) list.scripts[list.count++] = s;
  }

  // Binds the script and fills a whole back map of the current picture size with it.
  static void FillMap(Script* script) {
    EnsureMoveMaps();
    moveState.maps.build.currentScript = script;
    moveState.maps.build.rowsDone = 0;
    BindMoveScript(script);
    ASSERT_EQ(ComputeMapRows(1 << 30), 1);
  }

  std::vector<Script*> scripts_;
};

// A map-fill hook that moves the virtual clock on by 1 ms before each pixel's time check and
// counts the checks in the int that context points to.
inline void TickPerPixel(int32_t, int32_t, void* checks) {
  ++*static_cast<int*>(checks);
  PlatformAdvanceVirtualTick(1);
}

// A move script without a "move" block: every pixel takes its own position.
constexpr char kIdentityScript[] = "(declare init (set $quiet 1))";
