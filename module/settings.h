// The module's settings: twelve keys in section "ravlo" of the host's profile file.
#pragma once

#include <cstdint>

struct Settings {
  int32_t moveHold;  // tenths of a second
  int32_t moveFade;
  int32_t colorHold;
  int32_t colorFade;
  int32_t waveHold;
  int32_t waveFade;
  int32_t particleHold;
  int32_t particleFade;
  int32_t particleChancePercent;
  int32_t letterBoxPercent;
  int32_t showTitles;     // 1 or 0
  int32_t debugScripts;   // 1 or 0
  double particleChance;  // particleChancePercent / 100.0
  int32_t absent[12];     // per key, in table order: set when the last read found no value
};
extern Settings settings;

constexpr int kSettingCount = 12;
constexpr int kSettingValueBuffer = 64;  // value texts are read into 64 bytes: 63 characters seen
extern const char kSettingsSection[];    // "ravlo"
extern const char kSettingsVersion[];    // "1.20"
extern const char kSettingsAuthor[];

int ReadIntSetting(const char* path, const char* key, int32_t* value, int32_t* absent, int32_t min,
                   int32_t max, int32_t defaultValue);
int ReadBoolSetting(const char* path, const char* key, int32_t* value, int32_t* absent,
                    int32_t defaultValue);
void WriteIntSetting(const char* path, const char* key, int32_t value, int32_t absent);
void WriteBoolSetting(const char* path, const char* key, int32_t value, int32_t absent);

// One key of the table as the hosts show and check it: its name, whether it takes True or False,
// and for a number its range (values outside are clamped when read) and default.
struct SettingDescription {
  const char* key;
  bool trueFalse;
  int32_t min;
  int32_t max;
  int32_t defaultValue;
};
// The index-th key, 0 to kSettingCount - 1, in the order the file is read and written.
SettingDescription DescribeSetting(int index);

// The entry points' work; both return 1.
int32_t ReadSettingsFile(const char* path);
int32_t WriteSettingsFile(const char* path);

void ResetSettings();
