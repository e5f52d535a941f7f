// The script watch on inotify. The descriptor is non-blocking, so a poll costs one read call
// that returns at once when nothing happened.
#include "host/play/script_watch.h"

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

}  // namespace

bool StartScriptWatch(ScriptWatch* watch, const std::vector<std::string>& folders,
                      const std::string& onlyName, std::string* error) {
  watch->fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch->fd < 0) {
    *error = std::string("cannot watch scripts: ") + std::strerror(errno);
    return false;
  }
  watch->onlyName = onlyName;
  for (const std::string& folder : folders) {
    int d = inotify_add_watch(watch->fd, folder.c_str(), kSaveEvents | kRemoveEvents);
    if (d < 0) continue;
    watch->descriptors.push_back(d);
    watch->folders.push_back(folder);
  }
  if (!watch->descriptors.empty()) return true;
  *error = "cannot watch scripts: none of the folders can be watched";
  StopScriptWatch(watch);
  return false;
}

std::vector<WatchChange> PollScriptWatch(ScriptWatch* watch) {
  std::vector<WatchChange> changes;
  if (watch->fd < 0) return changes;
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
