/*
 * Reads the module's settings from a profile file into the shared settings record and writes them
 * back, both driven by one table of keys, ranges and defaults. A read fills each field with the
 * parsed and bounded value, or with the default where the key is absent, and notes that absence
 * per row. A later write uses those notes: it adds only the keys the last read did not find, so
 * text already in the file stays as it was.
 */
#include "module/settings.h"

#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "script/errors.h"

Settings settings{};

const char kSettingsSection[] = "ravlo";
const char kSettingsVersion[] = "1.20";
const char kSettingsAuthor[] = "The Ravlo developers <ravlo@users.invalid>";

namespace {

// Every read passes this as the default; a value text equal to it counts as absent.
constexpr char kAbsentSentinel[] = "9999";

enum class SettingKind { Integer, TrueFalse };

// One row ties a key to its field through a member pointer, so the read and write loops need no
// code per setting. The row's index also selects its flag in settings.absent.
struct SettingRow {
  const char* key;
  int32_t Settings::*field;
  SettingKind kind;
  // For a TrueFalse row the range is only reported by DescribeSetting; ReadBoolSetting yields 0 or
  // 1 without it.
  int32_t min;
  int32_t max;
  int32_t defaultValue;
};

// The table's order is the order of reading and of writing.
const SettingRow kSettingRows[kSettingCount] = {
    {"Movemap Hold Time (1/10ths of seconds)", &Settings::moveHold, SettingKind::Integer, 10, 36000,
     150},
    {"Movemap Fade Time (1/10ths of seconds)", &Settings::moveFade, SettingKind::Integer, 10, 36000,
     30},
    {"Colormap Hold Time (1/10ths of seconds)", &Settings::colorHold, SettingKind::Integer, 10,
     36000, 130},
    {"Colormap Fade Time (1/10ths of seconds)", &Settings::colorFade, SettingKind::Integer, 10,
     6000, 30},
    {"Waveform Hold Time (1/10ths of seconds)", &Settings::waveHold, SettingKind::Integer, 10,
     36000, 150},
    {"Waveform Fade Time (1/10ths of seconds)", &Settings::waveFade, SettingKind::Integer, 10, 6000,
     15},
    {"Particle Hold Time (1/10ths of seconds)", &Settings::particleHold, SettingKind::Integer, 10,
     36000, 100},
    {"Particle Fade Time (1/10ths of seconds)", &Settings::particleFade, SettingKind::Integer, 10,
     36000, 30},
    {"Particle Chance per Frame (0-100)", &Settings::particleChancePercent, SettingKind::Integer, 0,
     100, 10},
    {"Letter Box Percentage (10-100)", &Settings::letterBoxPercent, SettingKind::Integer, 10, 100,
     100},
    {"Show Titles (True-False)", &Settings::showTitles, SettingKind::TrueFalse, 0, 1, 1},
    {"Debug Scripts (True-False)", &Settings::debugScripts, SettingKind::TrueFalse, 0, 1, 0},
};

// Leading blanks, an optional sign, then decimal digits up to the first other character; no digits
// give 0. Saturates instead of overflowing; the caller clamps anyway.
int32_t ParseDecimal(const char* text) {
  while (*text == ' ' || *text == '\t') ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  int64_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 + (*text - '0');
    // Capping at 2^31 after every digit keeps the next multiplication far inside 64 bits, however
    // long the text is. The cap is 2^31 rather than 2^31 - 1 so that -2147483648 can still be
    // reached; the positive case is lowered after the sign is applied.
    if (value > 0x80000000LL) value = 0x80000000LL;
  }
  if (negative) value = -value;
  if (value > 0x7FFFFFFFLL) value = 0x7FFFFFFFLL;
  return static_cast<int32_t>(value);
}

// Reads the value text of a key; returns whether it is absent.
bool ReadSettingText(const char* path, const char* key, char (&text)[kSettingValueBuffer]) {
  PlatformReadProfileString(kSettingsSection, key, kAbsentSentinel, text, sizeof text, path);
  return std::strcmp(text, kAbsentSentinel) == 0;
}

// Anything not recognised here counts as true, including empty text. "False", "off" and "0" are
// false, while "on" fails the second-letter test and "01" parses to 1, so both are true.
bool MeansFalse(const char* text) {
  const char c0 = text[0];
  if (c0 == 'f' || c0 == 'F') return true;
  if ((c0 == 'O' || c0 == 'o') && (text[1] == 'f' || text[1] == 'F')) return true;
  return c0 == '0' && ParseDecimal(text) == 0;
}

}  // namespace

// Text without digits parses to 0 and is then clamped, so it gives the minimum and not the
// default: "abc" for a range of 10 to 36000 gives 10.
int ReadIntSetting(const char* path, const char* key, int32_t* value, int32_t* absent, int32_t min,
                   int32_t max, int32_t defaultValue) {
  char text[kSettingValueBuffer];
  *absent = ReadSettingText(path, key, text) ? 1 : 0;
  int32_t v = *absent ? defaultValue : ParseDecimal(text);
  if (v < min) v = min;
  if (v > max) v = max;
  *value = v;
  return 1;
}

int ReadBoolSetting(const char* path, const char* key, int32_t* value, int32_t* absent,
                    int32_t defaultValue) {
  char text[kSettingValueBuffer];
  *absent = ReadSettingText(path, key, text) ? 1 : 0;
  *value = *absent ? defaultValue : (MeansFalse(text) ? 0 : 1);
  return 1;
}

void WriteIntSetting(const char* path, const char* key, int32_t value, int32_t absent) {
  if (absent == 0) return;
  // The longest value, -2147483648, takes 11 characters and the terminator.
  char text[16];
  std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
  PlatformWriteProfileString(kSettingsSection, key, text, path);
}

void WriteBoolSetting(const char* path, const char* key, int32_t value, int32_t absent) {
  if (absent == 0) return;
  PlatformWriteProfileString(kSettingsSection, key, value != 0 ? "True" : "False", path);
}

// The index must lie in 0 .. kSettingCount - 1; it is not checked.
SettingDescription DescribeSetting(int index) {
  const SettingRow& row = kSettingRows[index];
  return {row.key, row.kind == SettingKind::TrueFalse, row.min, row.max, row.defaultValue};
}

int32_t ReadSettingsFile(const char* path) {
  for (int i = 0; i < kSettingCount; ++i) {
    const SettingRow& row = kSettingRows[i];
    int32_t* field = &(settings.*row.field);
    if (row.kind == SettingKind::Integer)
      ReadIntSetting(path, row.key, field, &settings.absent[i], row.min, row.max, row.defaultValue);
    else
      ReadBoolSetting(path, row.key, field, &settings.absent[i], row.defaultValue);
  }
  // Derived from the percentage just read, so it has to follow the loop; dividing by 100.0 keeps
  // the fraction, 10 becoming 0.1.
  settings.particleChance = settings.particleChancePercent / 100.0;
  SetScriptDebugging(settings.debugScripts != 0);
  return 1;
}

int32_t WriteSettingsFile(const char* path) {
  for (int i = 0; i < kSettingCount; ++i) {
    const SettingRow& row = kSettingRows[i];
    const int32_t value = settings.*row.field;
    if (row.kind == SettingKind::Integer)
      WriteIntSetting(path, row.key, value, settings.absent[i]);
    else
      WriteBoolSetting(path, row.key, value, settings.absent[i]);
  }
  // These two keys have no absent flag and are written on every call.
  PlatformWriteProfileString(kSettingsSection, "Version", kSettingsVersion, path);
  PlatformWriteProfileString(kSettingsSection, "Author", kSettingsAuthor, path);
  return 1;
}

void ResetSettings() { settings = Settings{}; }
