// Inputs by device and inode, and the check of an output against them.
#include "host/common/input_files.h"

#include <dirent.h>
#include <sys/stat.h>

#include "host/common/host_files.h"
#include "host/common/script_folders.h"

namespace {

// What a path is on the disk: the file it leads to, or its folder and its name in there.
bool Identify(const std::string& path, InputFile* identity) {
  // Lists what a run reads by its identity on the disk and tells whether an output would land on
  // one of those files. Inputs and outputs both go through Identify, so the two sides compare
  // alike. Adding and checking belong before the run creates anything, since a missing file is
  // known by folder and name but by its own inode once it exists.
  struct stat status;
  identity->nameInFolder.clear();
  // stat follows links, so different names of one file give the same inode. When it fails, a
  // missing "out/a" becomes the folder "out" with the name "a", and a bare "a" the folder ".".
  if (stat(path.c_str(), &status) != 0) {
    size_t slash = path.find_last_of('/');
    std::string folder = slash == std::string::npos ? "."
                         : slash == 0               ? "/"
                                                    : path.substr(0, slash);
    identity->nameInFolder = slash == std::string::npos ? path : path.substr(slash + 1);
    // A path ending in a slash leaves no name to identify.
    if (identity->nameInFolder.empty() || stat(folder.c_str(), &status) != 0) return false;
  }
  identity->device = status.st_dev;
  identity->inode = status.st_ino;
  return true;
}

const InputFile* FindInput(const InputFiles& inputs, const std::string& path) {
  InputFile output{};
  if (!Identify(path, &output)) return nullptr;
  // The name has to match as well: a missing file carries its folder's device and inode, and would
  // otherwise equal that folder and every other missing file in it.
  for (const InputFile& input : inputs.files)
    if (input.device == output.device && input.inode == output.inode &&
        input.nameInFolder == output.nameInFolder)
      return &input;
  return nullptr;
}

std::string ClashLine(const InputFile& input, const std::string& output,
                      const std::string& option) {
  return option + " " + output + " is the input " + input.shownAs + "; it would be overwritten";
}

}  // namespace

void AddInputFile(InputFiles* inputs, const std::string& path, const std::string& option) {
  InputFile input{};
  if (path.empty() || !Identify(path, &input)) return;
  input.shownAs = option + " " + path;
  inputs->files.push_back(input);
}

namespace {
void AddKindFolders(InputFiles* inputs, const std::string& library) {
  for (const ScriptKindFolder& kind : kScriptKindFolders) {
    std::string folder = library + "/" + kind.folder;
    DIR* listing = opendir(folder.c_str());
    if (listing == nullptr) continue;
    while (dirent* entry = readdir(listing)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") AddInputFile(inputs, folder + "/" + name, "script");
    }
    closedir(listing);
  }
}
}  // namespace

void AddScriptFolders(InputFiles* inputs, const std::string& given) {
  // A given folder takes the place of the usual libraries and is not added to them.
  if (!given.empty()) {
    AddKindFolders(inputs, given);
    return;
  }
  // An empty library is skipped, as it would otherwise name folders directly under the root. A
  // file met twice is listed twice, which does no harm because FindInput stops at the first match.
  for (const std::string& library :
       {CurrentDirectory(), ShippedScriptsFolder(), UserScriptsFolder()})
    if (!library.empty()) AddKindFolders(inputs, library);
}

std::string OutputClash(const InputFiles& inputs, const std::string& output,
                        const std::string& option) {
  if (output.empty()) return std::string();
  const InputFile* input = FindInput(inputs, output);
  return input != nullptr ? ClashLine(*input, output, option) : std::string();
}

std::string FolderOutputClash(const InputFiles& inputs, const std::string& folder,
                              const std::string& option, bool (*writes)(const char* name)) {
  if (folder.empty()) return std::string();
  DIR* listing = opendir(folder.c_str());
  // A folder that cannot be opened, such as one not yet made, counts as having no clash.
  if (listing == nullptr) return std::string();
  std::string clash;
  while (dirent* entry = readdir(listing)) {
    if (!writes(entry->d_name)) continue;
    clash = OutputClash(inputs, folder + "/" + entry->d_name, option);
    // Leaving by break and not by return lets closedir run.
    if (!clash.empty()) break;
  }
  closedir(listing);
  return clash;
}
