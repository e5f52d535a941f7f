// Folders given to rembic check: the script files they stand for, grouped as the module's folder
// scans would meet them, so that a group with more scripts than the module loads can be told.
#pragma once

#include <string>
#include <vector>

struct ScriptFolderGroup {
  std::string folder;              // the folder as given, or a kind folder inside it
  std::string pattern;             // "*.rms" and so on
  std::vector<std::string> files;  // the paths to check, in name order
};

// A folder that holds any of Moves, Color, WaveForm and Particle stands for each of those
// folders' files of its kind; any other folder for its own files of the four kinds' extensions.
// Extensions match without regard to case, as the module's scan; sub-folders are not files.
std::vector<ScriptFolderGroup> ScriptFolderGroups(const std::string& folder);
