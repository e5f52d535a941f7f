// The host's side of the module's settings file: where it lives by default, first-use creation,
// and the copies the tools make when they need a setting changed for one run.
#pragma once

#include <string>

#include "module/module_record.h"

// $XDG_CONFIG_HOME/ravlo/ravlo.ini, or ~/.config/ravlo/ravlo.ini when that is not set. Creates the
// folder when it is missing. Empty when neither variable gives a home.
std::string DefaultSettingsPath();

// Reads the settings into the module, then fills in the keys the file lacks through the module's
// WriteSettings (which only ever writes missing keys), creating the file on first use. A file that
// cannot be read or written gets one warning line on standard error, naming the path and the
// reason, and the run goes on with what could be read (the defaults, when nothing).
void LoadModuleSettings(ModuleRecord* record, const std::string& path);

// Sets key = value in the given section of an INI file, exactly where the module reads it (the
// module's own profile rules: the first section of that name, names without regard to case),
// keeping every other line; adds the section or the key when missing. Returns false, with errno
// saying why, when the file cannot be written or the module would not read the value back.
bool SetIniValue(const std::string& path, const std::string& section, const std::string& key,
                 const std::string& value);

// Makes copy a copy of the user's settings file with key = value in the module's section, for a
// run that needs one setting changed. Empty when done; otherwise the one line for the user that
// names the file and says why the module will not see the value.
std::string SettingsCopyWith(const std::string& user, const std::string& copy,
                             const std::string& key, const std::string& value);

// Copies a file (a missing source, or one that is not a regular file, gives an empty copy).
// Returns false when the copy fails.
bool CopyFileContents(const std::string& from, const std::string& to);

bool FileExists(const std::string& path);
