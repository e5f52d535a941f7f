// Watching script files for the script author's saves (inotify, never blocking the frame loop).
#pragma once

#include <string>
#include <vector>

struct ScriptWatch {
  int fd = -1;
  std::vector<int> descriptors;
  std::vector<std::string> folders;  // the folder of each descriptor, as given
  std::string onlyName;              // when set, only this file name in the (one) folder counts
};

struct WatchChange {
  std::string path;  // folder + "/" + name
  bool removed;      // deleted or renamed away; otherwise written or moved in
};

// Watches the folders that exist of those given; false with *error set when none can be watched.
bool StartScriptWatch(ScriptWatch* watch, const std::vector<std::string>& folders,
                      const std::string& onlyName, std::string* error);
// The changes since the last call, in the order they happened, each path once (its last change).
std::vector<WatchChange> PollScriptWatch(ScriptWatch* watch);
void StopScriptWatch(ScriptWatch* watch);
