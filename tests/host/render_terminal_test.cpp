// ravlo-render as a user at a terminal sees it: the progress bar, and an interrupted run.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <thread>

#include "host_test_support.h"

namespace {

// Starts ravlo-render in the folder, with its temporary files in the folder's "tmp".
pid_t StartRender(const TemporaryFolder& folder, const std::vector<std::string>& args) {
  // Made before the fork so that it exists when the child starts; the interrupted runs below
  // expect to find it in the folder, and empty.
  mkdir((folder.path + "/tmp").c_str(), 0755);
  pid_t child = fork();
  if (child == 0) {
    // The child is a copy of the test process, so it leaves with _exit, which skips the exit
    // handlers and buffered output inherited from the parent.
    if (chdir(folder.path.c_str()) != 0) _exit(127);
    int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, STDOUT_FILENO);
    dup2(quiet, STDERR_FILENO);
    // With the config home set to the folder itself, the settings end up as "ravlo" beside the
    // outputs, which is why a listing below expects that name.
    setenv("XDG_CONFIG_HOME", folder.path.c_str(), 1);
    setenv("TMPDIR", (folder.path + "/tmp").c_str(), 1);
    std::vector<char*> argv = {const_cast<char*>(RAVLO_RENDER_PATH)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return child;
}

}  // namespace

TEST(RenderTerminal, ProgressBarShowsFramesSpeedAndTimeLeft) {
  TemporaryFolder folder;
  int terminal = -1;
  pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Only standard output is silenced; standard error still goes to the pseudo-terminal, so the
    // text gathered below is what the run writes there.
    int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, STDOUT_FILENO);
    execl(RAVLO_RENDER_PATH, RAVLO_RENDER_PATH, "--scripts", RAVLO_SOURCE_DIR, "--size", "64x48",
          "--frames", "45", "--settings", (folder.path + "/s.ini").c_str(), "--png",
          folder.path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string shown;
  char buffer[256];
  // The terminal is drained before waitpid, since a child blocked on a full terminal buffer would
  // never exit. The loop ends when the child's side closes, which Linux reports as a failed read
  // (-1) and not as 0.
  for (ssize_t n; (n = read(terminal, buffer, sizeof buffer)) > 0;)
    shown.append(buffer, static_cast<size_t>(n));
  int status = 0;
  waitpid(child, &status, 0);
  close(terminal);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << shown;
  EXPECT_NE(shown.find("45/45 frames"), std::string::npos) << shown;
  EXPECT_NE(shown.find(" fps"), std::string::npos) << shown;
  EXPECT_NE(shown.find(" left"), std::string::npos) << shown;
}

// Hash lines on the terminal stay whole lines: no progress bar is drawn into them.
TEST(RenderTerminal, HashLinesOnTheTerminalAreNotMixedWithTheBar) {
  TemporaryFolder folder;
  int terminal = -1;
  pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Here neither stream is redirected, so hashes and any bar would share one terminal and meet
    // in the text read back.
    execl(RAVLO_RENDER_PATH, RAVLO_RENDER_PATH, "--scripts", RAVLO_SOURCE_DIR, "--size", "64x48",
          "--frames", "45", "--settings", (folder.path + "/s.ini").c_str(), "--hash",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string shown;
  char buffer[256];
  for (ssize_t n; (n = read(terminal, buffer, sizeof buffer)) > 0;)
    shown.append(buffer, static_cast<size_t>(n));
  int status = 0;
  waitpid(child, &status, 0);
  close(terminal);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << shown;
  EXPECT_EQ(shown.find("frames"), std::string::npos) << shown;
  std::vector<std::string> lines = Lines(shown);
  ASSERT_EQ(lines.size(), 45u) << shown;
  // The terminal turns each "\n" into "\r\n", so a line may still end in a carriage return after
  // splitting.
  std::regex line("[0-9]+ [0-9a-f]{16}\r?");
  for (const std::string& l : lines) EXPECT_TRUE(std::regex_match(l, line)) << l;
}

// Interrupted, the run removes its unfinished video and records.
TEST(RenderTerminal, InterruptedRunLeavesNoHalfWrittenFiles) {
  TemporaryFolder folder;
  pid_t child = StartRender(folder, {"--scripts", RAVLO_SOURCE_DIR, "--size", "64x48", "--frames",
                                     "1000000", "--out", "v.mp4", "--save-audio-frames", "rec"});
  // Wait until the video has been started (its temporary file is there), then let it run a little.
  auto startedVideo = [&folder] {
    for (const std::string& name : FolderEntries(folder.path))
      if (name.rfind(".v-partial-", 0) == 0) return true;
    return false;
  };
  // Polls every 10 ms, at most 2000 times, so about 20 s; the check after it fails the test if the
  // video never started.
  for (int waited = 0; waited < 2000 && !startedVideo(); ++waited)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(startedVideo());
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // The signal goes to this one process, whereas Ctrl-C at a terminal reaches the whole foreground
  // group.
  kill(child, SIGINT);
  int status = 0;
  waitpid(child, &status, 0);
  // WIFEXITED is false for a process killed by the signal, so the run has to catch SIGINT, clean
  // up and exit by itself with a failure status.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0);
  EXPECT_EQ(FolderEntries(folder.path), (std::vector<std::string>{"ravlo", "tmp"}));
  EXPECT_TRUE(FolderEntries(folder.path + "/tmp").empty());
}

// An interrupted gallery stops its tiles, writes no sheet and removes its temporary folder.
TEST(RenderTerminal, InterruptedGalleryLeavesNothing) {
  TemporaryFolder folder;
  pid_t child = StartRender(
      folder, {"--scripts", RAVLO_SOURCE_DIR, "--gallery", "sheet.png", "--seconds", "30"});
  // The first entry in "tmp" is the sign that the gallery has begun its work; the short sleep
  // after it lets the tiles get under way.
  for (int waited = 0; waited < 2000 && FolderEntries(folder.path + "/tmp").empty(); ++waited)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  kill(child, SIGINT);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0);
  // Unlike the video run above, this one is expected to leave no "ravlo" settings folder either,
  // only the "tmp" that StartRender made.
  EXPECT_EQ(FolderEntries(folder.path), (std::vector<std::string>{"tmp"}));
  EXPECT_TRUE(FolderEntries(folder.path + "/tmp").empty());
}
