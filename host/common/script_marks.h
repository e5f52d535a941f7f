// ravlo-play's favourite and banned scripts, kept in a plain text file of its own beside the
// settings file (and read by ravlo-render's --bans). A script is named by its path within the
// scripts folder, e.g. "Moves/spiral.rms", one a line under the heading "[Favourites]" or
// "[Bans]" (in any case); blank lines and lines starting with '#' are comments. The file is the
// user's as much as the player's: a change is written into the file as it is on the disk at that
// moment, so that every other line in it (comments, lines the player does not understand, marks
// another player or the user added meanwhile) stays as it was.
#pragma once

#include <string>
#include <vector>

#include "library/script_library.h"

struct ScriptMarks {
  std::vector<std::string> favourites;
  std::vector<std::string> bans;
};

enum class MarkList { kFavourites, kBans };

// The default file: "marks.txt" in the folder of the settings file.
std::string ScriptMarksPath(const std::string& settingsPath);

// Reads the file; a UTF-8 byte-order mark at its start is passed over. A missing file gives empty
// lists and *message says so; a file that cannot be read as text (not a regular file, too large,
// binary) gives empty lists and false with *message set; lines that are not understood are named
// in *message (they stay in the file). Never more than that.
bool LoadScriptMarks(const std::string& path, ScriptMarks* marks, std::string* message);

// Moves a damaged marks file aside to the first free name of PATH.damaged, PATH.damaged.2,
// PATH.damaged.3 ..., so that an earlier damaged copy is never replaced. Returns the new name,
// empty when the file could not be moved.
std::string MoveDamagedMarks(const std::string& path);

// Adds the mark to the list (present) or removes it, as one read-merge-write of the file under a
// lock on its folder: the file is read as it is now, the one change is made to its lines, and the
// result written in one step (a temporary file renamed over it). *marks becomes the marks of the
// file so written, the player's change included. A file found damaged is moved aside first and the
// marks in *marks are written in its place. False with *error set when the file could not be
// written; *marks then still holds the change, for the rest of the run.
bool ChangeScriptMark(const std::string& path, MarkList list, const std::string& mark, bool present,
                      ScriptMarks* marks, std::string* error);

// "Moves/spiral.rms" for the kind and script name, and back; false when the path names no kind.
std::string ScriptMarkName(ScriptKind kind, const std::string& scriptName);
bool ParseScriptMarkName(const std::string& mark, ScriptKind* kind, std::string* scriptName);

bool HasMark(const std::vector<std::string>& list, const std::string& mark);

// Leaves the banned scripts out of the library's choice, and with favouritesOnly every script that
// is not a favourite too (in kinds that have favourites). Returns how many scripts are left out.
int ApplyScriptMarks(const ScriptMarks& marks, bool favouritesOnly);
