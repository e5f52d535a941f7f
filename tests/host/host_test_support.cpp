// Helpers for the host tests.
#include "host_test_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "host/common/host_files.h"

// The folder lives exactly as long as the object: it is made here and the destructor removes it
// with everything in it, so paths from File() must not be used after the object goes out of scope.
TemporaryFolder::TemporaryFolder() : path(MakeTemporaryFolder("ravlo-host-test")) {}
TemporaryFolder::~TemporaryFolder() { RemoveTree(path); }

// A file that cannot be opened reads as an empty string, so a caller cannot tell it from an empty
// file.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Replaces whatever the file held. The stream is closed on return, so a following ReadFile sees
// the full contents.
void WriteFile(const std::string& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << contents;
}

void WriteStrobeScripts(const TemporaryFolder& folder, bool red) {
  // The parent folder comes first, since mkdir makes only one level at a time.
  for (const char* f : {"scripts", "scripts/Color"}) mkdir(folder.File(f).c_str(), 0755);
  WriteFile(folder.File("scripts/Color/strobe.rcs"),
            std::string("(declare init (set $useTime 1))\n"
                        "(declare color\n"
                        "  (if (== $value 0) (+= $frame 1))\n"
                        "  (set $r (% $frame 2))\n") +
                (red ? "  (set $g 0)\n  (set $b 0))\n" : "  (set $g $r)\n  (set $b $r))\n"));
}

// Runs in the forked child and never returns: either execv replaces the process or it ends with
// status 127. argv must hold at least the program's path, because execv does not search PATH, and
// a relative path is resolved after the change to cwd.
void ExecProgram(const std::vector<std::string>& argv, const std::string& cwd,
                 const std::vector<std::pair<std::string, std::string>>& env) {
  if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
  for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execv(args[0], args.data());
  // _exit skips the exit handlers and stdio buffers copied from the parent, which exit would run
  // and flush a second time.
  _exit(127);
}

ProgramResult RunProgram(const std::vector<std::string>& argv, const std::string& cwd,
                         const std::vector<std::pair<std::string, std::string>>& env,
                         double timeoutSeconds) {
  // Output goes to files rather than pipes, so a child that writes a lot cannot block on a full
  // pipe while the parent only polls for its end. The folder goes away on return, so both files
  // are read into the result first.
  TemporaryFolder capture;
  std::string outPath = capture.File("out"), errPath = capture.File("err");
  pid_t child = fork();
  if (child == 0) {
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    ExecProgram(argv, cwd, env);
  }
  ProgramResult result;
  int status = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      // Waits for the killed child so that no zombie is left; its status then shows a signal,
      // which gives -1 below.
      waitpid(child, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = ReadFile(outPath);
  result.err = ReadFile(errPath);
  return result;
}

ProgramResult RunRender(const TemporaryFolder& folder, std::vector<std::string> arguments,
                        const std::string& cwd,
                        std::vector<std::pair<std::string, std::string>> env) {
  arguments.insert(arguments.begin(), RAVLO_RENDER_PATH);
  // ExecProgram sets the variables in order and overwrites, so this last entry wins over an
  // XDG_CONFIG_HOME from the caller.
  env.push_back({"XDG_CONFIG_HOME", folder.File("config")});
  mkdir(folder.File("config").c_str(), 0755);
  // The user's own scripts of whoever runs the tests stay out, unless a test gives its own.
  bool dataGiven =
      std::any_of(env.begin(), env.end(), [](const auto& e) { return e.first == "XDG_DATA_HOME"; });
  if (!dataGiven) env.push_back({"XDG_DATA_HOME", folder.File("data")});
  return RunProgram(arguments, cwd, env);
}

// A final newline adds no empty line, but empty lines in between count: "a\n\nb\n" gives three. A
// carriage return stays in its line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> FolderEntries(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(path.c_str())) {
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  // readdir promises no order, so sorting lets tests compare the whole list. A folder that cannot
  // be opened gives an empty one.
  std::sort(names.begin(), names.end());
  return names;
}

void WriteTestWav(const std::string& path, double seconds, int rate, const std::string& title,
                  const std::string& artist, int channels) {
  SF_INFO info;
  std::memset(&info, 0, sizeof info);
  info.samplerate = rate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr) return;
  if (!title.empty()) sf_set_string(file, SF_STR_TITLE, title.c_str());
  if (!artist.empty()) sf_set_string(file, SF_STR_ARTIST, artist.c_str());
  long long count = static_cast<long long>(seconds * rate);
  std::vector<float> samples(static_cast<size_t>(count) * channels);
  for (long long n = 0; n < count; ++n) {
    double t = static_cast<double>(n) / rate;
    // The envelope falls from 1 to about 0.22 (e to the -1.5) and jumps back every half second,
    // giving a regular beat.
    double envelope = std::exp(-3.0 * std::fmod(t, 0.5));
    samples[static_cast<size_t>(channels * n)] =
        static_cast<float>(0.5 * envelope * std::sin(2 * M_PI * 220 * t));
    if (channels == 2)
      samples[static_cast<size_t>(2 * n + 1)] =
          static_cast<float>(0.4 * envelope * std::sin(2 * M_PI * 330 * t));
  }
  // The count is in frames, not single samples: 2 seconds at 44100 is 88200 frames, whatever the
  // number of channels.
  sf_writef_float(file, samples.data(), count);
  sf_close(file);
}

bool WriteWavSamples(const std::string& path, int rate, int channels,
                     const std::vector<float>& interleaved) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr) return false;
  // The division drops an incomplete last frame: five values in two channels make two frames.
  const sf_count_t frames = static_cast<sf_count_t>(interleaved.size()) / channels;
  const bool written = sf_writef_float(file, interleaved.data(), frames) == frames;
  // sf_close stands first so that it runs even when the write fell short; it returns 0 on success.
  return sf_close(file) == 0 && written;
}

bool WriteTestTone(const std::string& path, int format, double seconds, const char* title) {
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = 2;
  info.format = format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr) return false;
  if (title != nullptr) sf_set_string(file, SF_STR_TITLE, title);
  const sf_count_t frames = static_cast<sf_count_t>(seconds * 44100);
  std::vector<float> samples(static_cast<size_t>(frames) * 2);
  // The index runs over interleaved samples, so each channel advances 0.02 radians a frame, about
  // 140 Hz at 44100, with the right channel 0.01 radians ahead of the left.
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<float>(0.3 * std::sin(i * 0.01));
  sf_writef_float(file, samples.data(), frames);
  sf_close(file);
  return true;
}
