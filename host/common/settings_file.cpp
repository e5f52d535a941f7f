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
#include <sstream>
#include <strings.h>
#include <vector>

#include "host/common/host_files.h"
#include "module/settings.h"
#include "platform/platform.h"

namespace {

bool MakeFolder(const std::string& path) {
  return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

std::string Trimmed(const std::string& text) {
  size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return std::string();
  size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

bool SameName(const std::string& a, const std::string& b) {
  return strcasecmp(a.c_str(), b.c_str()) == 0;
}

// The section a line opens, or empty when the line opens none.
std::string SectionOf(const std::string& line) {
  std::string t = Trimmed(line);
  if (t.size() < 2 || t.front() != '[' || t.back() != ']') return std::string();
  return Trimmed(t.substr(1, t.size() - 2));
}

bool IsKeyLine(const std::string& line, const std::string& key) {
  size_t equals = line.find('=');
  return equals != std::string::npos && SameName(Trimmed(line.substr(0, equals)), key);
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
               program_invocation_short_name, what.c_str(), path.c_str(), reason.c_str(),
               consequence);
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

bool SetIniValue(const std::string& path, const std::string& section, const std::string& key,
                 const std::string& value) {
  std::vector<std::string> lines;
  {
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
  }
  std::string entry = key + "=" + value;
  bool inSection = false, done = false;
  size_t sectionEnd = lines.size();  // where a new key goes: after the section's last line
  for (size_t i = 0; i < lines.size() && !done; ++i) {
    std::string opened = SectionOf(lines[i]);
    if (!opened.empty()) {
      if (inSection) {
        sectionEnd = i;
        break;
      }
      inSection = SameName(opened, section);
      continue;
    }
    if (inSection && IsKeyLine(lines[i], key)) {
      lines[i] = entry;
      done = true;
    }
  }
  if (!done && inSection) lines.insert(lines.begin() + static_cast<long>(sectionEnd), entry);
  if (!done && !inSection) {
    lines.push_back("[" + section + "]");
    lines.push_back(entry);
  }
  std::ofstream out(path, std::ios::trunc);
  for (const std::string& line : lines) out << line << '\n';
  out.close();
  return static_cast<bool>(out);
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
