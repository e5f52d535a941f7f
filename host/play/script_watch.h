// Watching script files for the script author's saves (inotify, never blocking the frame loop).
#pragma once

#include <chrono>
#include <string>
#include <vector>

struct ScriptWatch {
  int fd = -1;
  std::vector<int> descriptors;
  std::vector<std::string> folders;  // the folder of each descriptor, as given
  std::string onlyName;              // when set, only this file name in the (one) folder counts
  // Folders asked for that do not exist yet (the user's own script folders, say): looked for now
  // and then, and watched from when they appear.
  std::vector<std::string> waiting;
  std::chrono::steady_clock::time_point nextLook{};
  std::vector<std::string> appeared;  // folders watched since the caller last cleared this
};

struct WatchChange {
  std::string path;  // folder + "/" + name
  bool removed;      // deleted or renamed away; otherwise written or moved in
};

// Watches the folders that exist of those given, and waits for the others; false with *error set
// when none can be watched or waited for.
bool StartScriptWatch(ScriptWatch* watch, const std::vector<std::string>& folders,
                      const std::string& onlyName, std::string* error);
// The changes since the last call, in the order they happened, each path once (its last change).
// A folder that appeared is watched from now on, and the files already in it count as saved.
std::vector<WatchChange> PollScriptWatch(ScriptWatch* watch);
void StopScriptWatch(ScriptWatch* watch);
