#include "host/common/script_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "script/compiler.h"

// O_NONBLOCK makes the open of a FIFO return at once (it would wait for a writer); the check
// then runs on what was opened, so nothing put in the path's place meanwhile gets past it.
FILE* OpenRegularFile(const std::string& path, std::string* why) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    *why = std::strerror(errno);
    return nullptr;
  }
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    *why = S_ISDIR(status.st_mode) ? std::strerror(EISDIR) : "it is not a regular file";
    close(fd);
    return nullptr;
  }
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  FILE* file = fdopen(fd, "r");
  if (file == nullptr) {
    *why = std::strerror(errno);
    close(fd);
  }
  return file;
}

Script* CompileScriptFile(const std::string& path, std::string* why) {
  why->clear();
  FILE* file = OpenRegularFile(path, why);
  if (file == nullptr) return nullptr;
  Script* script = CompileScriptStream(file, path.c_str());
  std::fclose(file);
  return script;
}
