#include "host/common/setting_overrides.h"

#include <strings.h>

#include <cstdio>

#include "host/common/option_values.h"
#include "host/common/printable_text.h"
#include "host/common/settings_file.h"
#include "module/settings.h"

namespace {

const char kTitlesKey[] = "Show Titles (True-False)";
const char kChanceKey[] = "Particle Chance per Frame (0-100)";

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The key's row, matched without regard to case as the module's file reader matches it, with or
// without the bracketed range at its end ("Show Titles"); false when there is none.
bool FindSetting(const std::string& key, SettingDescription* found) {
  for (int i = 0; i < kSettingCount; ++i) {
    const SettingDescription row = DescribeSetting(i);
    const std::string full = row.key;
    const std::string bare = full.substr(0, full.find(" ("));
    if (strcasecmp(full.c_str(), key.c_str()) == 0 || strcasecmp(bare.c_str(), key.c_str()) == 0) {
      *found = row;
      return true;
    }
  }
  return false;
}

std::string KnownKeys() {
  std::string list;
  for (int i = 0; i < kSettingCount; ++i)
    list += std::string(i == 0 ? "" : ", ") + "\"" + DescribeSetting(i).key + "\"";
  return list;
}

// A value as the module writes it, or empty when the text is not one the key takes. A number
// outside the key's range is refused rather than clamped, as the module would clamp it silently.
std::string ModuleValue(const SettingDescription& row, const std::string& text) {
  if (row.trueFalse) {
    for (const char* yes : {"true", "1", "on", "yes"}) {
      if (strcasecmp(text.c_str(), yes) == 0) return "True";
    }
    for (const char* no : {"false", "0", "off", "no"}) {
      if (strcasecmp(text.c_str(), no) == 0) return "False";
    }
    return std::string();
  }
  long long value = 0;
  if (!ParseWholeNumber(text.c_str(), row.min, row.max, &value)) return std::string();
  // The module takes the text 9999 for a missing value; 09999 reads as the number.
  return value == 9999 ? "09999" : std::to_string(value);
}

std::string Expected(const SettingDescription& row) {
  if (row.trueFalse) return "True or False";
  return "a whole number from " + std::to_string(row.min) + " to " + std::to_string(row.max);
}

bool AddOverride(const std::string& key, const std::string& text, const std::string& option,
                 SettingOverrides* overrides, std::string* error) {
  SettingDescription row{};
  if (!FindSetting(key, &row)) {
    *error = "unknown setting \"" + key + "\" in " + option + "; the keys are " + KnownKeys();
    return false;
  }
  const std::string value = ModuleValue(row, text);
  if (value.empty()) {
    *error = "bad value \"" + text + "\" for \"" + row.key + "\" in " + option + ": give " +
             Expected(row);
    return false;
  }
  overrides->push_back({row.key, value});
  return true;
}

// KEY=VALUE, the blanks around either side dropped; the key may hold no "=" of its own.
bool ReadAssignment(const std::string& text, SettingOverrides* overrides, std::string* error) {
  const size_t equals = text.find('=');
  if (equals == std::string::npos) {
    *error = "bad --set \"" + text + "\": give \"KEY=VALUE\", e.g. \"" + kTitlesKey + "=False\"";
    return false;
  }
  return AddOverride(Trimmed(text.substr(0, equals)), Trimmed(text.substr(equals + 1)),
                     "--set \"" + text + "\"", overrides, error);
}

}  // namespace

std::string SettingOverrideUsage(int column) {
  auto line = [column](const std::string& option, const std::string& text) {
    std::string padded = "  " + option;
    padded += option.size() + 3 > static_cast<size_t>(column)
                  ? "\n" + std::string(column, ' ')
                  : std::string(column - padded.size(), ' ');
    return padded + text + "\n";
  };
  return line("--set \"KEY=VALUE\"", "use VALUE for KEY of the settings file in this run alone") +
         line("", "(repeatable; e.g. \"Show Titles (True-False)=False\")") +
         line("--no-titles", "show no song titles (--set \"Show Titles (True-False)=False\")") +
         line("--particle-chance N", "the chance of a particle script per frame, 0 to 100 %");
}

OverrideOption ReadOverrideOption(int argc, char** argv, int* i, SettingOverrides* overrides,
                                  std::string* error) {
  const std::string name = argv[*i];
  if (name == "--no-titles") {
    overrides->push_back({kTitlesKey, "False"});
    return OverrideOption::kTaken;
  }
  if (name != "--set" && name != "--particle-chance") return OverrideOption::kNotOne;
  if (*i + 1 >= argc) {
    *error = "option " + name + " needs a value (see --help)";
    return OverrideOption::kBad;
  }
  const std::string value = argv[++*i];
  const bool ok = name == "--set"
                      ? ReadAssignment(value, overrides, error)
                      : AddOverride(kChanceKey, value, "--particle-chance", overrides, error);
  return ok ? OverrideOption::kTaken : OverrideOption::kBad;
}

std::string PrepareRunSettings(ModuleRecord* record, const std::string& path,
                               const std::string& folder, const SettingOverrides& overrides,
                               const char* tool) {
  if (overrides.empty()) return path;
  LoadModuleSettings(record, path);
  // Each override is written into a new copy of the one before, so that every step's failure is
  // told as the one-setting copy tells it.
  const std::string copy = folder + "/run-settings.ini", next = copy + ".next";
  std::string from = path;
  for (const SettingOverride& o : overrides) {
    const std::string problem = SettingsCopyWith(from, next, o.key, o.value);
    if (!problem.empty())
      std::fprintf(stderr, "%s: warning: %s\n", tool, PrintableText(problem).c_str());
    std::rename(next.c_str(), copy.c_str());
    from = copy;
  }
  record->ReadSettings(copy.c_str());
  return copy;
}

void ReadRunSettings(ModuleRecord* record, const std::string& path, const std::string& prepared) {
  if (prepared != path) {
    record->ReadSettings(prepared.c_str());
  } else {
    LoadModuleSettings(record, path);
  }
}
