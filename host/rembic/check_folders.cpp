// The script files of a folder given to rembic check.
#include "host/rembic/check_folders.h"

#include <sys/stat.h>

#include <algorithm>

#include "host/common/host_files.h"
#include "host/common/script_folders.h"

namespace {

bool IsRegularFile(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// The group of one folder's files with one extension; empty when it has none.
ScriptFolderGroup GroupOf(const std::string& folder, const char* extension) {
  ScriptFolderGroup group{folder, std::string("*") + extension, {}};
  std::vector<std::string> names = FolderEntryNames(folder);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string path = folder + "/" + name;
    if (HasScriptExtension(name, extension) && IsRegularFile(path)) group.files.push_back(path);
  }
  return group;
}

}  // namespace

std::vector<ScriptFolderGroup> ScriptFolderGroups(const std::string& folder) {
  std::vector<ScriptFolderGroup> groups;
  const bool library = HoldsScriptFolders(folder);
  for (const ScriptKindFolder& kind : kScriptKindFolders) {
    ScriptFolderGroup group =
        GroupOf(library ? folder + "/" + kind.folder : folder, kind.extension);
    if (!group.files.empty()) groups.push_back(group);
  }
  return groups;
}
