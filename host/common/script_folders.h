// Where the host tools find their scripts. The module reads the four script folders of the
// current directory when it starts, so a tool chooses, and if need be builds, the folder to start
// it in. Without --scripts the rule is:
//   1. the current folder, as it stands, when it holds any of Moves, Color, WaveForm, Particle;
//   2. else the shipped library (PREFIX/share/ravlo beside an installed tool, the checkout for a
//      tool run from its build folder) together with the user's own scripts in
//      $XDG_DATA_HOME/ravlo (~/.local/share/ravlo when that is not set), in the same four
//      folders. Per kind, the module sees the shipped scripts and the user's, in name order as
//      from any one folder; a user's file with the same name as a shipped one (names compared
//      exactly) takes its place;
//   3. else the user's scripts alone, or failing those the current folder, where the module falls
//      back to its built-in scripts.
// --scripts DIR uses DIR alone, as the current folder is used in step 1.
#pragma once

#include <string>
#include <vector>

struct ScriptKindFolder {
  const char* folder;
  const char* extension;  // matched without regard to case, as the module does
};
extern const ScriptKindFolder kScriptKindFolders[4];

// Whether a file name ends in the extension, letters compared without regard to case.
bool HasScriptExtension(const std::string& name, const char* extension);

// Whether the folder holds any of the four script folders.
bool HoldsScriptFolders(const std::string& folder);

// The shipped library of a tool at programPath: programPath's folder + shareFromBin, resolved,
// when that holds script folders; else the checkout (may be empty) when it does; else empty.
std::string FindShippedScripts(const std::string& programPath, const std::string& shareFromBin,
                               const std::string& checkout);
// The checkout whose scripts a developer's build falls back to; empty in a build for installing.
std::string CheckoutScripts();
// The shipped library of the running tool, by the rule above.
std::string ShippedScriptsFolder();
// $XDG_DATA_HOME/ravlo, or ~/.local/share/ravlo when XDG_DATA_HOME is unset or not absolute;
// empty when neither gives a home.
std::string UserScriptsFolder();

// The folder a run starts the module in, and where its scripts come from.
struct ScriptChoice {
  std::string folder;   // the module's current folder
  std::string origin;   // "--scripts", "current folder", "shipped library", "user scripts", "none"
  std::string library;  // the folder of that origin (the given or current folder, the shipped one)
  std::string user;     // the user's folder, when its scripts are used
  int userScripts = 0;  // script files taken from it
  int replaced = 0;     // of those, how many took the place of a shipped script
};

// Chooses by the rule above. When shipped and user scripts are joined, the joined library is
// built in work/scripts as links to the files. False with *error set when that fails.
bool ChooseScripts(const std::string& given, const std::string& current, const std::string& shipped,
                   const std::string& user, const std::string& work, ScriptChoice* choice,
                   std::string* error);

// When folder holds none of the four script folders but holds one of them in another case
// ("moves"), which the module passes over on a system whose names keep their case: a warning
// that names the folders the module reads. Else empty.
std::string MiscasedScriptFolders(const std::string& folder);

// What --debug prints about the choice, one line each.
std::vector<std::string> DescribeScriptChoice(const ScriptChoice& choice);

// What a tool does before it starts the module: chooses with the current folder, the running
// tool's shipped library and the user's folder, prints the choice as "TOOL: LINE" on standard error
// when debug is set, and makes the chosen folder the current one. False with *error set.
bool EnterScriptsFolder(const char* tool, const std::string& given, const std::string& work,
                        bool debug, std::string* error);
