/*
 * Marks a temporary folder with the id of the process that made it, so that a later run can find
 * folders left behind. MakeWorkFolder writes the id; RemoveAbandonedWorkFolders reads it back and
 * probes that process with signal 0. The two share no state but the file on disk.
 */
#include "host/common/work_folders.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/common/host_files.h"

namespace {

const char kOwnerFile[] = "owner";

std::string TemporaryBase() {
  const char* base = std::getenv("TMPDIR");
  return base != nullptr && base[0] == '/' ? base : "/tmp";
}

// The owner's process id, 0 when the folder holds none that can be read.
pid_t OwnerOf(const std::string& folder) {
  char text[32] = {};
  FILE* file = std::fopen((folder + "/" + kOwnerFile).c_str(), "re");
  if (file == nullptr) return 0;
  size_t n = std::fread(text, 1, sizeof text - 1, file);
  std::fclose(file);
  text[n] = '\0';
  char* end = nullptr;
  long pid = std::strtol(text, &end, 10);
  // Zero or a negative id must not reach kill, which would take it as a process group.
  return end != text && pid > 0 ? static_cast<pid_t>(pid) : 0;
}

// A process that cannot be signalled for lack of permission still runs.
bool Running(pid_t pid) { return kill(pid, 0) == 0 || errno != ESRCH; }

}  // namespace

std::string MakeWorkFolder(const char* prefix) {
  std::string folder = MakeTemporaryFolder(prefix);
  std::string error;
  if (!folder.empty())
    WriteFileAtomically(folder + "/" + kOwnerFile, std::to_string(getpid()) + "\n", &error);
  return folder;
}

int RemoveAbandonedWorkFolders(const char* prefix) {
  std::string base = TemporaryBase(), start = std::string(prefix) + "-";
  DIR* listing = opendir(base.c_str());
  if (listing == nullptr) return 0;
  int removed = 0;
  while (dirent* entry = readdir(listing)) {
    std::string name = entry->d_name, folder = base + "/" + name;
    // With the prefix "ab", start is "ab-" and only names of 9 characters pass; lstat keeps a
    // symbolic link from counting as a folder.
    struct stat status;
    if (name.rfind(start, 0) != 0 || name.size() != start.size() + 6 ||
        lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
        status.st_uid != getuid())
      continue;
    pid_t owner = OwnerOf(folder);
    // An id since reused by another process counts as running, so that folder stays.
    if (owner == 0 || owner == getpid() || Running(owner)) continue;
    RemoveTree(folder);
    ++removed;
  }
  closedir(listing);
  return removed;
}
