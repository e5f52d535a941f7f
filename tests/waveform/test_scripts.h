// Compiling scripts of our own for the waveform and particle tests.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "library/script_library.h"
#include "script/reader.h"
#include "script/script.h"

namespace test_scripts {

// Compiles the text as the internal source and gives the script a name of its own, as the
// library does (it frees the names of its scripts when it is reset); null when it does not
// compile (the caller asserts).
inline Script* Compile(const std::string& text, const char* name = "test.rws") {
  SetInternalSource(text.c_str());
  Script* script = CompileScript(nullptr);
  if (script != nullptr) script->name = strdup(name);
  return script;
}

// Puts a compiled script at the end of a kind's library list.
inline void AddToLibrary(ScriptKind kind, Script* script) {
  ScriptList& list = scriptLists[static_cast<int>(kind)];
  list.scripts[list.count++] = script;
}

}  // namespace test_scripts
