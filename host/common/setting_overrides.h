// Settings given on the command line for one run, for both tools: --set "KEY=VALUE" for any key
// of the settings section, and shorter spellings for the ones script authors need most
// (--no-titles, --particle-chance N). Every key and value is checked when the options are read,
// so that a typing mistake stops the run before anything is rendered. The user's settings file
// is never changed by them: the run reads a copy with the overrides written into it.
#pragma once

#include <string>
#include <vector>

#include "module/module_record.h"

struct SettingOverride {
  std::string key;    // as the module spells it
  std::string value;  // as the module writes it: a whole number, True or False
};
using SettingOverrides = std::vector<SettingOverride>;

// The options' lines for a tool's --help, each starting with two blanks and set to the given
// width of the option column.
std::string SettingOverrideUsage(int column);

enum class OverrideOption { kNotOne, kTaken, kBad };
// Reads argv[*i] when it is one of the options (and its value, advancing *i); kBad with *error
// set when the key or the value is wrong or the value is missing.
OverrideOption ReadOverrideOption(int argc, char** argv, int* i, SettingOverrides* overrides,
                                  std::string* error);

// The settings file the run reads: path itself without overrides; else, after path has been read
// and completed as on any run, a copy in folder with the overrides written in. The module reads
// that copy again after it starts (ReadRunSettings). A copy that cannot be made or written costs
// one warning line on standard error, "TOOL: warning: ...", and the run goes on.
std::string PrepareRunSettings(ModuleRecord* record, const std::string& path,
                               const std::string& folder, const SettingOverrides& overrides,
                               const char* tool);
// What a tool does once the module has started: reads path's settings, or the copy.
void ReadRunSettings(ModuleRecord* record, const std::string& path, const std::string& prepared);
