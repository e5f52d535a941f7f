// Helpers for the host tests: temporary folders and running the tools as programs.
#pragma once

#include <string>
#include <utility>
#include <vector>

// A fresh folder, removed with everything in it when the object goes.
struct TemporaryFolder {
  TemporaryFolder();
  ~TemporaryFolder();
  std::string path;
  std::string File(const std::string& name) const { return path + "/" + name; }
};

struct ProgramResult {
  int status = -1;  // exit status, or -1 when the program did not exit normally
  std::string out;
  std::string err;
};

// Runs a program with the arguments in the folder cwd (empty: the test's own), with the extra
// environment settings NAME=VALUE, and kills it after timeoutSeconds.
ProgramResult RunProgram(const std::vector<std::string>& argv, const std::string& cwd = "",
                         const std::vector<std::pair<std::string, std::string>>& env = {},
                         double timeoutSeconds = 60);

// In a child process just forked: becomes the program, in the folder cwd (empty: the same) with
// the extra environment settings; exits 127 when it cannot.
[[noreturn]] void ExecProgram(const std::vector<std::string>& argv, const std::string& cwd,
                              const std::vector<std::pair<std::string, std::string>>& env);

// ravlo-render with the arguments, its settings kept in the folder's own config home.
ProgramResult RunRender(const TemporaryFolder& folder, std::vector<std::string> arguments,
                        const std::string& cwd = "",
                        std::vector<std::pair<std::string, std::string>> env = {});

std::vector<std::string> Lines(const std::string& text);
std::vector<std::string> FolderEntries(const std::string& path);  // names, sorted, without . and ..
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& contents);
// A scripts folder in the given one ("scripts/Color/strobe.rcs") with a palette that turns the
// whole picture white and black on alternate frames, or red and black: the flash tests' strobe.
void WriteStrobeScripts(const TemporaryFolder& folder, bool red);
// A stereo WAV of a decaying chord with the given tags (none when empty); with channels 1, the
// first voice of it alone in a mono file.
void WriteTestWav(const std::string& path, double seconds, int rate, const std::string& title,
                  const std::string& artist, int channels = 2);
// A stereo 44.1 kHz sine tone in a libsndfile format (SF_FORMAT_...), with a title tag when given;
// false when this machine's libsndfile cannot write that format.
bool WriteTestTone(const std::string& path, int format, double seconds, const char* title);
// A 16-bit PCM WAV of the given interleaved samples; false when it cannot be written.
bool WriteWavSamples(const std::string& path, int rate, int channels,
                     const std::vector<float>& interleaved);
