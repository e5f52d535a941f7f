// The settings file of the host's run: the user's own file before, and what the module's
// WriteSettings must have made of it.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/win32/host_checks.h"

// The user's own lines: a comment, another section, and a few keys of ours in their own spelling.
extern const char kUserSettings[] =
    "; written by the user\r\n"
    "[elsewhere]\r\n"
    "Movemap Hold Time (1/10ths of seconds)=77\r\n"
    "\r\n"
    "[ravlo]\r\n"
    "Letter Box Percentage (10-100)=50\r\n"
    "show titles (true-false)=yes\r\n"
    "Particle Chance per Frame (0-100)=  40 \r\n"
    "Movemap Hold Time (1/10ths of seconds)=20\r\n";

namespace {

struct ExpectedValue {
  const char* key;
  const char* value;
};
// What WriteSettings must have filled in: every missing key with its default, then the version.
const ExpectedValue kFilledIn[] = {
    {"Movemap Fade Time (1/10ths of seconds)", "30"},
    {"Colormap Hold Time (1/10ths of seconds)", "130"},
    {"Colormap Fade Time (1/10ths of seconds)", "30"},
    {"Waveform Hold Time (1/10ths of seconds)", "150"},
    {"Waveform Fade Time (1/10ths of seconds)", "15"},
    {"Particle Hold Time (1/10ths of seconds)", "100"},
    {"Particle Fade Time (1/10ths of seconds)", "30"},
    {"Debug Scripts (True-False)", "False"},
    {"Version", "1.20"},
};

// The system's profile writer may tidy the lines it keeps (Wine drops blank lines and the blanks
// around a value), so lines are compared without blanks at their ends or around the "=".
void TidyLine(const char* line, size_t length, char* out, size_t outSize) {
  size_t used = 0;
  for (size_t i = 0; i < length && used + 1 < outSize; ++i) {
    const char c = line[i];
    if (c == '\r' || c == '\n') continue;
    if (c == ' ' && (used == 0 || out[used - 1] == '=' || out[used - 1] == ' ')) continue;
    if (c == '=' && used > 0 && out[used - 1] == ' ') --used;
    out[used++] = c;
  }
  while (used > 0 && out[used - 1] == ' ') --used;
  out[used] = '\0';
}

// The next non-blank tidied line of text from *at on, or false at the end.
bool NextTidyLine(const char** at, char* out, size_t outSize) {
  while (**at != '\0') {
    const char* end = std::strchr(*at, '\n');
    const size_t length = end != nullptr ? static_cast<size_t>(end - *at) + 1 : std::strlen(*at);
    TidyLine(*at, length, out, outSize);
    *at += length;
    if (out[0] != '\0') return true;
  }
  return false;
}

// Every line of the user's file is still there, with its text, in its order.
bool UserLinesKept(const char* written) {
  const char* user = kUserSettings;
  const char* file = written;
  char wanted[256], line[256];
  while (NextTidyLine(&user, wanted, sizeof wanted)) {
    bool found = false;
    while (!found && NextTidyLine(&file, line, sizeof line)) found = std::strcmp(line, wanted) == 0;
    if (!found) return false;
  }
  return true;
}

int CountRavloKeys(const char* path) {
  char keys[8192];
  const DWORD length = GetPrivateProfileStringA("ravlo", nullptr, "", keys, sizeof keys, path);
  int count = 0;
  for (DWORD i = 0; i < length; i += static_cast<DWORD>(std::strlen(keys + i)) + 1) ++count;
  return count;
}

}  // namespace

char* ReadWholeFile(const char* path) {
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return nullptr;
  char* text = static_cast<char*>(std::calloc(65536, 1));
  if (text != nullptr) std::fread(text, 1, 65535, file);
  std::fclose(file);
  return text;
}

void CheckWrittenSettings(const char* path, const char* before) {
  char* written = ReadWholeFile(path);
  Check(written != nullptr && UserLinesKept(written), "the user's lines are kept", "file:\n%s",
        written != nullptr ? written : "(missing)");
  int wrong = 0;
  for (const ExpectedValue& expected : kFilledIn) {
    char value[64];
    GetPrivateProfileStringA("ravlo", expected.key, "(absent)", value, sizeof value, path);
    if (std::strcmp(value, expected.value) != 0) {
      ++wrong;
      std::printf("  %s = %s, expected %s\n", expected.key, value, expected.value);
    }
  }
  char author[256];
  GetPrivateProfileStringA("ravlo", "Author", "", author, sizeof author, path);
  Check(wrong == 0 && author[0] != '\0', "missing keys filled in with their defaults", "%d wrong",
        wrong);
  Check(CountRavloKeys(path) == 14, "twelve settings, Version and Author", "%d keys",
        CountRavloKeys(path));
  char other[64];
  GetPrivateProfileStringA("elsewhere", "Movemap Hold Time (1/10ths of seconds)", "", other,
                           sizeof other, path);
  Check(std::strcmp(other, "77") == 0, "other sections untouched", "value %s", other);
  Check(before == nullptr || (written != nullptr && std::strcmp(before, written) == 0),
        "a second write changes nothing", "the file changed");
  std::free(written);
}
