// What the module's full script lists leave out.
#include "host/common/script_limit.h"

#include <cstdio>
#include <cstring>

#include "host/common/printable_text.h"
#include "host/common/script_folders.h"
#include "library/script_library.h"
#include "platform/platform.h"

namespace {

// Whether the module's list of a kind holds a script of this name.
bool InKindList(const char* name, void* context) {
  // The context must point to a ScriptList; entries without a name are skipped, as strcmp cannot
  // take null.
  const ScriptList& list = *static_cast<const ScriptList*>(context);
  for (int i = 0; i < list.count; ++i)
    if (list.scripts[i]->name != nullptr && std::strcmp(list.scripts[i]->name, name) == 0)
      return true;
  return false;
}

// 1024 as "1,024".
std::string WithThousands(size_t n) {
  std::string digits = std::to_string(n);
  // Working from the right keeps the remaining positions valid: 1234567 becomes 1234,567 and then
  // 1,234,567. Three digits or fewer get no comma.
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
    digits.insert(static_cast<size_t>(at), ",");
  return digits;
}

}  // namespace

std::vector<std::string> ScriptsLeftOut(const char* folder, const char* pattern,
                                        bool (*taken)(const char* name, void* context),
                                        void* context) {
  std::vector<std::string> left;
  if (!PlatformChangeDirectory(folder)) return left;
  DirectoryEntry entry{};
  DirectoryListing* listing = PlatformListFirst(pattern, &entry);
  int count = 0;
  for (bool more = listing != nullptr; more; more = PlatformListNext(listing, &entry)) {
    if (!entry.attributesKnown || entry.isDirectory) continue;
    // Only files the list took use up a place. If 2 of 1,030 files fail to compile early on, the
    // count reaches 1,024 at file 1,026 and the last 4 are left out. Those are never passed to
    // taken, so one that would not compile is named too.
    if (count >= kScriptListCapacity)
      left.push_back(entry.name);
    else if (taken(entry.name, context))
      ++count;
  }
  if (listing != nullptr) PlatformListEnd(listing);
  // Goes back a single step, so folder must lie directly in the current directory.
  PlatformChangeDirectory("..");
  return left;
}

std::string ScriptsLeftOutLine(const std::string& folder, const std::vector<std::string>& names) {
  std::string line = PrintableText(folder) + ": the module loads at most " +
                     WithThousands(kScriptListCapacity) + " scripts of a kind; " +
                     WithThousands(names.size()) + (names.size() == 1 ? " file is" : " files are") +
                     " left out:";
  for (size_t i = 0; i < names.size(); ++i) line += (i == 0 ? " " : ", ") + PrintableText(names[i]);
  return line;
}

void ReportScriptsLeftOut(const char* tool) {
  for (int kind = 0; kind < kScriptKindCount; ++kind) {
    const ScriptList& list = scriptLists[kind];
    // A list with room to spare has turned nothing away, so its folder need not be scanned again.
    if (list.count < kScriptListCapacity) continue;
    const ScriptKindFolder& where = kScriptKindFolders[kind];
    const std::string pattern = std::string("*") + where.extension;
    // The cast only fits the void pointer of the context; InKindList reads the list as const.
    std::vector<std::string> left =
        ScriptsLeftOut(where.folder, pattern.c_str(), InKindList, const_cast<ScriptList*>(&list));
    // A list filled exactly, with no file over, prints nothing.
    if (!left.empty())
      std::fprintf(stderr, "%s: %s\n", tool, ScriptsLeftOutLine(where.folder, left).c_str());
  }
}
