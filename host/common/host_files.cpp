// File-system helpers of the host tools, on POSIX.
#include "host/common/host_files.h"

#include <dirent.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {
// A nonzero result stops the nftw walk, so the first entry that cannot be removed leaves the rest
// of the tree in place.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }
}  // namespace

std::string CurrentDirectory() {
  char buffer[PATH_MAX];
  return getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string(".");
}

// The parts are joined as text only: "../b" on base "/a" gives "/a/../b". An empty path stays
// empty.
std::string AbsolutePath(const std::string& path, const std::string& base) {
  if (path.empty() || path[0] == '/') return path;
  return base + "/" + path;
}

// Works on the text alone: "a" gives ".", "/a" gives "/", but "a/b/" gives "a/b", so callers here
// trim trailing slashes first.
std::string ParentFolder(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsFolder(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

namespace {
std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}
}  // namespace

// The path need not exist. Where realpath fails, the parent is resolved recursively and the last
// name appended, so "/tmp/a/b" with only a real "/tmp" present gives "/tmp/a/b", with links in the
// existing part resolved.
std::string RealFolder(const std::string& path) {
  const std::string trimmed = WithoutTrailingSlashes(path);
  char resolved[PATH_MAX];
  if (realpath(trimmed.c_str(), resolved) != nullptr) return resolved;
  // Ends the recursion: ParentFolder would return "/" and "." unchanged forever.
  if (trimmed == "/" || trimmed == "." || trimmed.empty()) return trimmed;
  const std::string folder = RealFolder(ParentFolder(trimmed));
  const std::string name = BaseName(trimmed);
  if (name == ".") return folder;
  if (name == "..") return ParentFolder(folder);
  return (folder == "/" ? "" : folder) + "/" + name;
}

// Resolves the folder but keeps the last name as given, so an output that is itself a symbolic
// link yields the link's place, not its target's.
std::string OutputPlace(const std::string& path) {
  const std::string trimmed = WithoutTrailingSlashes(path);
  const std::string name = BaseName(trimmed);
  if (name.empty() || name == "." || name == ".." || trimmed == "/") return RealFolder(trimmed);
  const std::string folder = RealFolder(ParentFolder(trimmed));
  return (folder == "/" ? "" : folder) + "/" + name;
}

bool MakeFolders(const std::string& path, std::string* error) {
  // Starting at 1 skips the leading slash: "/a/b" creates "/a", then "/a/b".
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at != path.size() && path[at] != '/') continue;
    std::string prefix = path.substr(0, at);
    if (mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) {
      *error = "cannot create folder " + prefix + ": " + std::strerror(errno);
      return false;
    }
  }
  // EEXIST is also reported for a plain file of that name, so the result must be checked. An empty
  // path skips the loop and fails here.
  struct stat status;
  if (stat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    *error = "cannot use " + path + " as a folder";
    return false;
  }
  return true;
}

std::string MakeTemporaryFolder(const char* prefix) {
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && base[0] == '/' ? base : "/tmp") + "/" + prefix + "-XXXXXX";
  std::string buffer = pattern;
  // mkdtemp replaces the X's inside buffer, which then holds the created name; failure gives an
  // empty string.
  return mkdtemp(buffer.data()) != nullptr ? buffer : std::string();
}

std::vector<std::string> FolderEntryNames(const std::string& folder) {
  std::vector<std::string> names;
  DIR* listing = opendir(folder.c_str());
  // An unreadable folder looks the same to the caller as an empty one.
  if (listing == nullptr) return names;
  while (const dirent* entry = readdir(listing)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
      names.push_back(entry->d_name);
  }
  closedir(listing);
  return names;
}

void RemoveTree(const std::string& path) {
  // FTW_DEPTH visits contents before their folder, since remove needs a folder empty; FTW_PHYS
  // removes links themselves instead of following them.
  if (!path.empty()) nftw(path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

std::string FindProgram(const char* name) {
  const char* path = std::getenv("PATH");
  std::string list = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  // The <= admits an empty last entry: "/bin:" tries "/bin", then the current directory.
  while (start <= list.size()) {
    size_t colon = list.find(':', start);
    std::string folder =
        list.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + name;
    struct stat status;
    if (stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
        access(candidate.c_str(), X_OK) == 0)
      return candidate;
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return std::string();
}

std::string SelfPath() {
  char buffer[PATH_MAX];
  // readlink adds no terminator, so one byte is kept free for it.
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return std::string();
  buffer[n] = '\0';
  return buffer;
}

bool WriteFileAtomically(const std::string& path, const std::string& contents, std::string* error) {
  char resolved[PATH_MAX];
  // Resolving a link first makes the rename replace the file it points to and keep the link.
  std::string target = realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
  // The temporary sits beside the target because rename cannot cross file systems.
  std::string temporary = ParentFolder(target) + "/." + BaseName(target) + ".XXXXXX";
  int fd = mkstemp(temporary.data());
  if (fd < 0) {
    *error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  size_t done = 0;
  while (done < contents.size()) {
    ssize_t n = write(fd, contents.data() + done, contents.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  // mkstemp creates the file readable by its owner only, hence fchmod. fsync puts the contents on
  // disk before the name points to them.
  bool written = done == contents.size() && fchmod(fd, 0644) == 0 && fsync(fd) == 0;
  // close comes first in the expression so that the descriptor is released even after a failed
  // write.
  written = close(fd) == 0 && written;
  if (!written || rename(temporary.c_str(), target.c_str()) != 0) {
    *error = "cannot write " + path + ": " + std::strerror(errno);
    unlink(temporary.c_str());
    return false;
  }
  return true;
}
