// Compiling color scripts from text and putting them into the library's Color list, so that the
// schedule picks them. The library owns what is in its lists and releases it on a reset.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "library/script_library.h"
#include "module/module_state.h"
#include "platform/platform.h"
#include "script/reader.h"
#include "script/script.h"

inline Script* CompileText(const char* text) {
  SetInternalSource(text);
  return CompileScript(nullptr);
}

// Appends a compiled script with its display name to the Color list.
inline Script* AddColorScript(const char* name, const char* text) {
  Script* script = CompileText(text);
  EXPECT_NE(script, nullptr) << text;
  if (script == nullptr) return nullptr;
  script->name = strdup(name);
  ScriptList& list = scriptLists[static_cast<int>(ScriptKind::Color)];
  list.scripts[list.count++] = script;
  return script;
}

// A module as at load with a virtual clock at the given tick.
class ColorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetModuleState();
    PlatformUseVirtualClock(100000);
  }
  void TearDown() override {
    PlatformUseRealClock();
    ResetModuleState();
  }
};
