// The module's list of scripts of a kind holds kScriptListCapacity entries; its folder scan stops
// there, and the files it has not reached by then are never loaded, without a word. The tools say
// so once, with the names of the files left out.
#pragma once

#include <string>
#include <vector>

// The files of the kind's folder (in the current directory) that the module's scan leaves out: it
// lists the folder as the module does, counts the entries the list took (taken says which names
// those are: the files that compiled), and once the count reaches the list's capacity, every
// further file matching the pattern is left out. Empty when the list never fills.
std::vector<std::string> ScriptsLeftOut(const char* folder, const char* pattern,
                                        bool (*taken)(const char* name, void* context),
                                        void* context);

// The one line that says so: "FOLDER: the module loads at most 1,024 scripts of a kind; N files
// are left out: NAME, NAME, ..." (names shown as printable text).
std::string ScriptsLeftOutLine(const std::string& folder, const std::vector<std::string>& names);

// After StartModule, with the scripts folder current: the line above for every kind whose list the
// module filled with files left over, each printed once on standard error as "TOOL: LINE".
void ReportScriptsLeftOut(const char* tool);
