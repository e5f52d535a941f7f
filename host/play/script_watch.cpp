// The script watch on inotify. The descriptor is non-blocking, so a poll costs one read call
// that returns at once when nothing happened.
#include "host/play/script_watch.h"

#include <dirent.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// A save is a close after writing, or a file moved in (editors that write a copy and rename it);
// a removal is a delete or a file moved away.
constexpr uint32_t kSaveEvents = IN_CLOSE_WRITE | IN_MOVED_TO;
constexpr uint32_t kRemoveEvents = IN_DELETE | IN_MOVED_FROM;

void Note(std::vector<WatchChange>* changes, const std::string& path, bool removed) {
  changes->erase(std::remove_if(changes->begin(), changes->end(),
                                [&](const WatchChange& c) { return c.path == path; }),
                 changes->end());
  changes->push_back({path, removed});
}

// A folder that is not there yet is looked for this often: often enough that a folder made and
// then saved into is caught, rarely enough to cost nothing.
constexpr std::chrono::milliseconds kLookInterval(500);

bool AddFolder(ScriptWatch* watch, const std::string& folder) {
  int d = inotify_add_watch(watch->fd, folder.c_str(), kSaveEvents | kRemoveEvents | IN_ONLYDIR);
  if (d < 0) return false;
  watch->descriptors.push_back(d);
  watch->folders.push_back(folder);
  return true;
}

// Folders waited for that exist now are watched, their files noted as saved.
void LookForWaiting(ScriptWatch* watch, std::vector<WatchChange>* changes) {
  auto now = std::chrono::steady_clock::now();
  if (watch->waiting.empty() || now < watch->nextLook) return;
  watch->nextLook = now + kLookInterval;
  for (size_t i = 0; i < watch->waiting.size();) {
    const std::string folder = watch->waiting[i];
    if (!AddFolder(watch, folder)) {
      ++i;
      continue;
    }
    watch->waiting.erase(watch->waiting.begin() + static_cast<long>(i));
    watch->appeared.push_back(folder);
    if (DIR* listing = opendir(folder.c_str())) {
      while (dirent* entry = readdir(listing))
        if (entry->d_name[0] != '.' &&
            (watch->onlyName.empty() || watch->onlyName == entry->d_name))
          Note(changes, folder + "/" + entry->d_name, false);
      closedir(listing);
    }
  }
}

}  // namespace

bool StartScriptWatch(ScriptWatch* watch, const std::vector<std::string>& folders,
                      const std::string& onlyName, std::string* error) {
  watch->fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch->fd < 0) {
    *error = std::string("cannot watch scripts: ") + std::strerror(errno);
    return false;
  }
  watch->onlyName = onlyName;
  for (const std::string& folder : folders)
    if (!AddFolder(watch, folder) && errno == ENOENT) watch->waiting.push_back(folder);
  if (!watch->descriptors.empty() || !watch->waiting.empty()) return true;
  *error = "cannot watch scripts: none of the folders can be watched";
  StopScriptWatch(watch);
  return false;
}

std::vector<WatchChange> PollScriptWatch(ScriptWatch* watch) {
  std::vector<WatchChange> changes;
  if (watch->fd < 0) return changes;
  LookForWaiting(watch, &changes);
  alignas(inotify_event) char buffer[16 * 1024];
  for (;;) {
    ssize_t n = read(watch->fd, buffer, sizeof buffer);
    if (n <= 0) break;  // EAGAIN: nothing more now
    for (ssize_t at = 0; at < n;) {
      const inotify_event* e = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      if (e->len == 0) continue;
      std::string name = e->name;
      if (!watch->onlyName.empty() && name != watch->onlyName) continue;
      auto which = std::find(watch->descriptors.begin(), watch->descriptors.end(), e->wd);
      if (which == watch->descriptors.end()) continue;
      std::string folder = watch->folders[static_cast<size_t>(which - watch->descriptors.begin())];
      if (e->mask & kSaveEvents)
        Note(&changes, folder + "/" + name, false);
      else if (e->mask & kRemoveEvents)
        Note(&changes, folder + "/" + name, true);
    }
  }
  return changes;
}

void StopScriptWatch(ScriptWatch* watch) {
  if (watch->fd >= 0) close(watch->fd);
  *watch = ScriptWatch{};
}
