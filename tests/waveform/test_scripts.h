// Compiling scripts of our own for the waveform and particle tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "library/script_library.h"
#include "module/module_state.h"
#include "script/reader.h"
#include "script/script.h"

namespace test_scripts {

// The scripts compiled by a test program that the library does not own; released, with the
// module's state, when the program ends. (The library releases its own when it is reset.)
class CompiledScripts : public ::testing::Environment {
 public:
  static std::vector<Script*>& Owned() {
    static std::vector<Script*> owned;
    return owned;
  }
  void TearDown() override {
    ResetModuleState();
    for (Script* s : Owned()) {
      std::free(const_cast<char*>(s->name));
      s->name = nullptr;
      FreeScript(s);
    }
    Owned().clear();
  }
};
inline ::testing::Environment* const compiledScripts =
    ::testing::AddGlobalTestEnvironment(new CompiledScripts);

// Compiles the text as the internal source and gives the script a name of its own, as the
// library does (it frees the names of its scripts when it is reset); null when it does not
// compile (the caller asserts).
inline Script* Compile(const std::string& text, const char* name = "test.rws") {
  SetInternalSource(text.c_str());
  Script* script = CompileScript(nullptr);
  if (script == nullptr) return nullptr;
  script->name = strdup(name);
  CompiledScripts::Owned().push_back(script);
  return script;
}

// Puts a compiled script at the end of a kind's library list, which then owns it.
inline void AddToLibrary(ScriptKind kind, Script* script) {
  std::vector<Script*>& owned = CompiledScripts::Owned();
  owned.erase(std::remove(owned.begin(), owned.end(), script), owned.end());
  ScriptList& list = scriptLists[static_cast<int>(kind)];
  list.scripts[list.count++] = script;
}

}  // namespace test_scripts
