// Choosing the scripts folder of a run, and joining the shipped library with the user's scripts.
#include "host/common/script_folders.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "host/common/host_files.h"
#include "host/common/printable_text.h"

// The order matters: ReportScriptsLeftOut and the marks code index this table by the number of a
// script kind, so an entry must stay at its kind's place.
const ScriptKindFolder kScriptKindFolders[4] = {
    {"Moves", ".rms"}, {"Color", ".rcs"}, {"WaveForm", ".rws"}, {"Particle", ".rps"}};

bool HasScriptExtension(const std::string& name, const char* extension) {
  // The length test comes first because the pointer below steps back n characters from the end. It
  // is strict, so a file named just ".rms" is no script.
  size_t n = std::strlen(extension);
  return name.size() > n && strcasecmp(name.c_str() + name.size() - n, extension) == 0;
}

namespace {

// Adds the script files of one kind folder to files, by name with the full path, replacing an
// entry of the same name; counts what it adds and what it replaces. A folder that cannot be read
// adds nothing.
void AddScriptFiles(const std::string& folder, const char* extension,
                    std::map<std::string, std::string>* files, int* added, int* replaced) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name, path = folder + "/" + name;
    struct stat status;
    // stat follows links, so a link to a regular file counts as a script, while a dangling link or
    // a folder named like a script is passed over.
    if (!HasScriptExtension(name, extension) || stat(path.c_str(), &status) != 0 ||
        !S_ISREG(status.st_mode))
      continue;
    // insert_or_assign gives true for a new name and false when it overwrote one. Names within a
    // folder are unique, so a replacement comes from an earlier call on the same map.
    bool isNew = files->insert_or_assign(name, path).second;
    if (added != nullptr) ++*added;
    if (replaced != nullptr && !isNew) ++*replaced;
  }
  closedir(dir);
}

int CountScripts(const std::string& folder) {
  int count = 0;
  for (const ScriptKindFolder& kind : kScriptKindFolders) {
    // A fresh map for each kind keeps equal names of different kinds apart, while count runs on
    // over all four. A missing kind folder adds 0, so a user folder without scripts gives 0 and
    // ChooseScripts passes it by.
    std::map<std::string, std::string> files;
    AddScriptFiles(folder + "/" + kind.folder, kind.extension, &files, &count, nullptr);
  }
  return count;
}

// Builds work/scripts with one link per script: the shipped files, then the user's, a user's
// file replacing a shipped one of the same name.
bool JoinLibraries(const std::string& shipped, const std::string& user, const std::string& work,
                   ScriptChoice* choice, std::string* error) {
  if (work.empty()) {
    *error = "cannot join the shipped and the user's scripts without a temporary folder";
    return false;
  }
  std::string joined = work + "/scripts";
  for (const ScriptKindFolder& kind : kScriptKindFolders) {
    std::map<std::string, std::string> files;
    // The shipped files must go in first, since the later call wins. With a.rms and b.rms shipped
    // and b.rms and c.rms from the user, three links result, userScripts grows by 2 and replaced
    // by 1.
    AddScriptFiles(shipped + "/" + kind.folder, kind.extension, &files, nullptr, nullptr);
    AddScriptFiles(user + "/" + kind.folder, kind.extension, &files, &choice->userScripts,
                   &choice->replaced);
    std::string folder = joined + "/" + kind.folder;
    if (!MakeFolders(folder, error)) return false;
    for (const auto& [name, path] : files) {
      // symlink does not overwrite: a name left in work/scripts by an earlier join fails here, so
      // work must be fresh for each run. The target is stored as given, and a relative one would
      // be read from the link's own folder, so both library paths must be absolute.
      if (symlink(path.c_str(), (folder + "/" + name).c_str()) != 0) {
        *error = "cannot arrange the scripts in " + joined + ": " + std::strerror(errno);
        return false;
      }
    }
  }
  // Set only once every link stands; after a failure the choice is partly filled and must not be
  // used.
  choice->folder = joined;
  return true;
}

}  // namespace

// One folder is enough, even an empty one; the scripts inside are not looked at.
bool HoldsScriptFolders(const std::string& folder) {
  for (const ScriptKindFolder& kind : kScriptKindFolders)
    if (IsFolder(folder + "/" + kind.folder)) return true;
  return false;
}

std::string FindShippedScripts(const std::string& programPath, const std::string& shareFromBin,
                               const std::string& checkout) {
  if (!programPath.empty() && !shareFromBin.empty()) {
    // The path may climb out of the program's folder with "..", as in /opt/bin/../share/ravlo;
    // realpath turns that into /opt/share/ravlo, and the unresolved path serves if it fails.
    std::string installed = ParentFolder(programPath) + "/" + shareFromBin;
    char resolved[PATH_MAX];
    if (HoldsScriptFolders(installed))
      return realpath(installed.c_str(), resolved) ? resolved : installed;
  }
  if (!checkout.empty() && HoldsScriptFolders(checkout)) return checkout;
  return std::string();
}

std::string CheckoutScripts() {
#ifdef RAVLO_CHECKOUT_SCRIPTS
  return RAVLO_CHECKOUT_SCRIPTS;
#else
  return std::string();
#endif
}

std::string ShippedScriptsFolder() {
  return FindShippedScripts(SelfPath(), RAVLO_SHARE_FROM_BIN, CheckoutScripts());
}

std::string UserScriptsFolder() {
  const char* data = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  // The test for a leading slash also turns down a variable that is set but empty.
  if (data != nullptr && data[0] == '/') return std::string(data) + "/ravlo";
  if (home != nullptr && home[0] != '\0') return std::string(home) + "/.local/share/ravlo";
  return std::string();
}

bool ChooseScripts(const std::string& given, const std::string& current, const std::string& shipped,
                   const std::string& user, const std::string& work, ScriptChoice* choice,
                   std::string* error) {
  *choice = ScriptChoice{};
  // A given folder is taken unchecked and ends the search; if it does not exist, the chdir in
  // EnterScriptsFolder reports it.
  if (!given.empty()) {
    *choice = {given, "--scripts", given, "", 0, 0};
  } else if (HoldsScriptFolders(current)) {
    *choice = {current, "current folder", current, "", 0, 0};
  } else if (!user.empty() && CountScripts(user) > 0) {
    choice->user = user;
    if (shipped.empty()) {
      *choice = {user, "user scripts", user, user, CountScripts(user), 0};
    } else {
      choice->origin = "shipped library";
      // JoinLibraries fills in the folder and both counts, adding to the zeros set at the top.
      choice->library = shipped;
      return JoinLibraries(shipped, user, work, choice, error);
    }
  } else if (!shipped.empty()) {
    *choice = {shipped, "shipped library", shipped, "", 0, 0};
  } else {
    *choice = {current, "none", current, "", 0, 0};
  }
  return true;
}

std::vector<std::string> DescribeScriptChoice(const ScriptChoice& c) {
  std::vector<std::string> lines;
  if (c.origin == "none") {
    lines.push_back(
        "scripts: none found here or in a shipped library; the module's built-in scripts");
    return lines;
  }
  lines.push_back("scripts: " + c.origin + " " + c.library);
  // When the user's scripts stand alone, the line above has already named their folder as the
  // library.
  if (!c.user.empty() && c.origin != "user scripts")
    lines.push_back("scripts: user scripts " + c.user +
                    " (scripts: " + std::to_string(c.userScripts) +
                    ", replacing shipped ones: " + std::to_string(c.replaced) + ")");
  // The two differ only after a join, where folder is the tree of links and library the shipped
  // original.
  if (c.folder != c.library) lines.push_back("scripts: joined in " + c.folder);
  return lines;
}

std::string MiscasedScriptFolders(const std::string& folder) {
  // One rightly named folder is enough to silence the warning, even if others are miscased.
  if (HoldsScriptFolders(folder)) return std::string();
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return std::string();
  std::string found;
  while (dirent* entry = readdir(dir)) {
    for (const ScriptKindFolder& kind : kScriptKindFolders) {
      // Each match brings its own leading space, so "moves" and "color" read as "holds moves/
      // color/" in the order the folder lists them.
      if (strcasecmp(entry->d_name, kind.folder) == 0)
        found += std::string(" ") + entry->d_name + "/";
    }
  }
  closedir(dir);
  if (found.empty()) return std::string();
  return folder + " holds" + found +
         " but no script folder the module reads: their names are Moves, Color, WaveForm and "
         "Particle, in that case";
}

bool EnterScriptsFolder(const char* tool, const std::string& given, const std::string& work,
                        bool debug, std::string* error) {
  ScriptChoice choice;
  if (!ChooseScripts(given, CurrentDirectory(), ShippedScriptsFolder(), UserScriptsFolder(), work,
                     &choice, error))
    return false;
  // Only a folder named by the caller is checked; a miscased one in the current folder passes
  // without a warning.
  const std::string miscased = given.empty() ? std::string() : MiscasedScriptFolders(given);
  if (!miscased.empty()) std::fprintf(stderr, "%s: warning: %s\n", tool, miscased.c_str());
  if (debug)
    for (const std::string& line : DescribeScriptChoice(choice))
      std::fprintf(stderr, "%s: %s\n", tool, PrintableText(line).c_str());
  // This changes the whole process's current folder: relative paths used afterwards start from the
  // scripts folder. It comes last because ChooseScripts needs the folder the tool was started in.
  if (chdir(choice.folder.c_str()) != 0) {
    *error = "cannot use scripts folder " + choice.folder + ": " + std::strerror(errno);
    return false;
  }
  return true;
}
