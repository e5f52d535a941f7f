// Settings-file handling for the hosts.
#include "host/common/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "host/common/host_files.h"
#include "host/common/printable_text.h"
#include "module/settings.h"
#include "platform/platform.h"

namespace {

// Room to read back a value the tools set: their values are short words and numbers.
constexpr size_t kSettingsReadBackBytes = 256;

bool MakeFolder(const std::string& path) {
  return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

}  // namespace

bool FileExists(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0;
}

// A configuration folder named by XDG_CONFIG_HOME that does not exist yet is made, as the
// settings file is on first use; a home folder that does not exist is never made.
std::string DefaultSettingsPath() {
  std::string base;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  if (config != nullptr && config[0] == '/') {
    base = config;
    std::string ignored;
    MakeFolders(base, &ignored);
  } else if (home != nullptr && home[0] != '\0') {
    base = std::string(home) + "/.config";
    MakeFolder(base);
  } else {
    return std::string();
  }
  std::string folder = base + "/ravlo";
  MakeFolder(folder);
  return folder + "/ravlo.ini";
}

namespace {

// Why the module cannot read the settings file, or empty when it can. A file that does not exist
// yet can be read: it gives the defaults, and the write that follows creates it.
std::string UnreadableBecause(const std::string& path) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0)
    return errno == ENOENT ? std::string() : std::strerror(errno);
  if (S_ISDIR(status.st_mode)) return "it is a folder";
  if (!S_ISREG(status.st_mode)) return "it is not a regular file";
  if (static_cast<unsigned long long>(status.st_size) > kLargestProfileFileBytes)
    return "it is larger than " + std::to_string(kLargestProfileFileBytes >> 20) + " MB";
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  close(fd);
  return std::string();
}

void Warn(const std::string& what, const std::string& path, const std::string& reason,
          const char* consequence) {
  std::fprintf(stderr, "%s: warning: cannot %s settings file %s: %s; %s\n",
               program_invocation_short_name, PrintableText(what).c_str(),
               PrintableText(path).c_str(), PrintableText(reason).c_str(), consequence);
}

}  // namespace

void LoadModuleSettings(ModuleRecord* record, const std::string& path) {
  std::string unreadable = UnreadableBecause(path);
  record->ReadSettings(path.c_str());
  if (!unreadable.empty()) {
    Warn("read", path, unreadable, "the defaults are used");
    return;
  }
  // The module writes only the keys it found missing (and its version), so a file an earlier run
  // left incomplete is completed and a complete one keeps every byte. The write ends with the
  // version, which therefore reads back only when the write went through.
  errno = 0;
  record->WriteSettings(path.c_str());
  int failure = errno != 0 ? errno : EACCES;
  char version[16];
  PlatformReadProfileString(kSettingsSection, "Version", "", version, sizeof version, path.c_str());
  if (std::strcmp(version, kSettingsVersion) != 0)
    Warn("write", path, std::strerror(failure), "its missing keys are not filled in");
}

// Through the module's own profile writer, so that the value lands in the section and the key
// line the module reads (the first section of the name, after a byte-order mark, with a comment
// after its heading), and read back through its reader to be sure.
bool SetIniValue(const std::string& path, const std::string& section, const std::string& key,
                 const std::string& value) {
  errno = 0;
  const bool written =
      PlatformWriteProfileString(section.c_str(), key.c_str(), value.c_str(), path.c_str());
  const int failure = errno;
  char back[kSettingsReadBackBytes];
  PlatformReadProfileString(section.c_str(), key.c_str(), "", back, sizeof back, path.c_str());
  errno = written ? 0 : failure;
  return written && value == back;
}

std::string SettingsCopyWith(const std::string& user, const std::string& copy,
                             const std::string& key, const std::string& value) {
  errno = 0;
  if (CopyFileContents(user, copy) && SetIniValue(copy, kSettingsSection, key, value))
    return std::string();
  const int failure = errno != 0 ? errno : EIO;
  return "cannot set \"" + key + "\" for this run in a copy of settings file " + user + ": " +
         (failure == EFBIG ? "it is larger than " + std::to_string(kLargestProfileFileBytes >> 20) +
                                 " MB, which the module does not read"
                           : std::string(std::strerror(failure)));
}

bool CopyFileContents(const std::string& from, const std::string& to) {
  // Only a regular file is copied: a pipe would block the open, and a device such as /dev/zero
  // would fill the disk; either counts as a missing source, as the module itself reads them.
  struct stat status;
  bool regular = stat(from.c_str(), &status) == 0 && S_ISREG(status.st_mode);
  std::ifstream in;
  if (regular) in.open(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  if (regular && in && in.peek() != std::ifstream::traits_type::eof()) out << in.rdbuf();
  out.close();
  return static_cast<bool>(out);
}
