// ravlo-play's favourite and banned scripts, kept in a plain text file of its own beside the
// settings file (and read by ravlo-render's --bans). A script is named by its path within the
// scripts folder, e.g. "Moves/spiral.rms", one a line under the heading "[Favourites]" or
// "[Bans]"; blank lines and lines starting with '#' are comments.
#pragma once

#include <string>
#include <vector>

#include "library/script_library.h"

struct ScriptMarks {
  std::vector<std::string> favourites;
  std::vector<std::string> bans;
};

// The default file: "marks.txt" in the folder of the settings file.
std::string ScriptMarksPath(const std::string& settingsPath);

// Reads the file. A missing file gives empty lists and *message says so; a file that cannot be
// read as text (not a regular file, too large, binary) gives empty lists and false with *message
// set; lines that are not understood are left out, each named in *message. Never more than that.
bool LoadScriptMarks(const std::string& path, ScriptMarks* marks, std::string* message);
// Writes the file in one step (a temporary file renamed over it); false with *error set.
bool SaveScriptMarks(const std::string& path, const ScriptMarks& marks, std::string* error);

// "Moves/spiral.rms" for the kind and script name, and back; false when the path names no kind.
std::string ScriptMarkName(ScriptKind kind, const std::string& scriptName);
bool ParseScriptMarkName(const std::string& mark, ScriptKind* kind, std::string* scriptName);

// Adds the mark when absent and removes it when present; returns whether it is present now.
bool ToggleMark(std::vector<std::string>* list, const std::string& mark);
bool HasMark(const std::vector<std::string>& list, const std::string& mark);

// Leaves the banned scripts out of the library's choice, and with favouritesOnly every script that
// is not a favourite too (in kinds that have favourites). Returns how many scripts are left out.
int ApplyScriptMarks(const ScriptMarks& marks, bool favouritesOnly);
