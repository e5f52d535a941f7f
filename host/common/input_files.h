// The files a run reads, known by what they are on the disk rather than by the paths that name
// them, so that no output of the run can overwrite one of them: not through another spelling of the
// path, a symbolic link, or a hard link.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// An input that exists is its own device and inode. One that the run itself creates (a settings
// file on first use) is its folder's device and inode with its name in that folder.
struct InputFile {
  dev_t device;
  ino_t inode;
  std::string nameInFolder;  // empty for a file that exists
  std::string shownAs;       // the option and path, as the user is told about a clash
};

struct InputFiles {
  std::vector<InputFile> files;
};

// Adds the file a path leads to, after all links; a path that leads nowhere is added by its folder
// and name, and one whose folder does not exist either adds nothing.
void AddInputFile(InputFiles* inputs, const std::string& path, const std::string& option);
// Adds every entry of the four script folders a run may read: those below the given --scripts
// folder, or without one, those of the current folder, the shipped library and the user's scripts.
void AddScriptFolders(InputFiles* inputs, const std::string& given);

// When writing the output path would overwrite an input, one line for the user saying so;
// otherwise empty. An output that does not exist yet overwrites nothing.
std::string OutputClash(const InputFiles& inputs, const std::string& output,
                        const std::string& option);
// The same for the entries of an output folder whose names the run writes.
std::string FolderOutputClash(const InputFiles& inputs, const std::string& folder,
                              const std::string& option, bool (*writes)(const char* name));
