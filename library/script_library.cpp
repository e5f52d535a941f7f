// Placeholder until the script library lands: every list is empty.
#include "library/script_library.h"

ScriptList scriptLists[kScriptKindCount];

void LoadScriptLibrary() {}
void ScanScriptFolder(const char*, const char*, ScriptList& list) { list.count = 0; }
Script* PickScript(ScriptKind) { return nullptr; }
int32_t BiasedIndex(int32_t) { return 0; }
void ResetLibraryState() {
  for (ScriptList& list : scriptLists) list.count = 0;
}
