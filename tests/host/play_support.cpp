/*
 * Runs a player process on a private X display and turns its output into lines that tests can
 * query. SetUp must start the display before Play, which passes the display's name in the child's
 * environment. Play reads the child's log through a pipe, reaps the child and returns its status
 * with both outputs. The reading loop and the follower share one RunningPlayer, so a callback can
 * end the run while the log is still being collected.
 */
#include "play_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "host/common/host_files.h"

VirtualDisplay::VirtualDisplay() {
  std::string xvfb = FindProgram("Xvfb");
  if (xvfb.empty()) return;
  int fds[2];
  if (pipe(fds) != 0) return;
  server_ = fork();
  if (server_ == 0) {
    close(fds[0]);
    std::string fd = std::to_string(fds[1]);
    execl(xvfb.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-nolisten",
          "tcp", "-noreset", static_cast<char*>(nullptr));
    _exit(127);
  }
  // The parent's copy of the write end must go, or a server that exits without reporting a number
  // would not show as end of file and the loop would sit out the poll timeout.
  close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  char c;
  while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (!number.empty()) display_ = ":" + number;
}

VirtualDisplay::~VirtualDisplay() {
  // server_ is still -1 when nothing was forked, and kill with -1 would signal every process the
  // user may signal.
  if (server_ > 0) {
    kill(server_, SIGTERM);
    waitpid(server_, nullptr, 0);
  }
}

void PlayerTest::SetUp() {
  if (std::string(RAVLO_PLAY_PATH).empty()) GTEST_SKIP() << "ravlo-play is not built";
  display_ = std::make_unique<VirtualDisplay>();
  if (display_->Name().empty()) GTEST_SKIP() << "Xvfb is not available";
}

namespace {

// The guard against a player that hangs: far beyond any run's length, even under the sanitizers
// on a busy machine.
constexpr double kHangSeconds = 120;

void StartPlayer(const std::vector<std::string>& argv, const std::string& cwd,
                 const std::vector<std::pair<std::string, std::string>>& env,
                 const std::string& errPath, RunningPlayer* player, int* outFd) {
  int fds[2];
  if (pipe(fds) != 0) return;
  player->pid = fork();
  if (player->pid == 0) {
    close(fds[0]);
    dup2(fds[1], STDOUT_FILENO);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, STDERR_FILENO);
    ExecProgram(argv, cwd, env);
  }
  close(fds[1]);
  *outFd = fds[0];
}

// Reads the log as it comes, handing each whole line to follow, until the player closes its
// output; false when the guard ran out first.
bool FollowLog(int fd, RunningPlayer* player, const LogFollower& follow) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kHangSeconds);
  size_t lineStart = 0;
  for (;;) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    pollfd p{fd, POLLIN, 0};
    // The one second wait brings a silent player back to the deadline check, and an interrupted
    // poll is retried.
    if (poll(&p, 1, 1000) <= 0) continue;
    char buffer[4096];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return true;
    player->out.append(buffer, static_cast<size_t>(n));
    // lineStart stays at the first unfinished line, so a line split over two reads is handed over
    // once: after "frames 1" and then "2\n" the follower gets "frames 12". A last piece without a
    // newline stays in out only.
    for (size_t end; (end = player->out.find('\n', lineStart)) != std::string::npos;
         lineStart = end + 1)
      if (follow) follow(player->out.substr(lineStart, end - lineStart), player);
  }
}

}  // namespace

void RunningPlayer::Stop() {
  // The signal goes out at most once, however often the follower calls this; FollowLog reads on
  // until the output closes, so lines logged while quitting are kept.
  if (!stopped && pid > 0) kill(pid, SIGTERM);
  stopped = true;
}

ProgramResult PlayerTest::Play(const std::vector<std::string>& args,
                               std::vector<std::pair<std::string, std::string>> env,
                               const LogFollower& follow) {
  std::vector<std::string> argv = {RAVLO_PLAY_PATH, "--log", "--frame-clock"};
  bool scriptsGiven = false;
  for (const std::string& a : args) scriptsGiven = scriptsGiven || a == "--scripts";
  if (!scriptsGiven && !ownScripts_) argv.insert(argv.end(), {"--scripts", RAVLO_SOURCE_DIR});
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::pair<std::string, std::string>> all = {{"DISPLAY", display_->Name()},
                                                          {"SDL_AUDIODRIVER", "dummy"},
                                                          {"SDL_VIDEODRIVER", "x11"},
                                                          {"XDG_CONFIG_HOME", folder_.path}};
  // An entry replaces the default of the same name, so SDL_AUDIODRIVER=alsa does not leave "dummy"
  // beside it.
  for (const auto& e : env) {
    bool replaced = false;
    for (auto& a : all)
      if (a.first == e.first) {
        a.second = e.second;
        replaced = true;
      }
    if (!replaced) all.push_back(e);
  }
  // Errors go to a file outside the player's own folder, which leaves just one pipe to drain.
  TemporaryFolder capture;
  RunningPlayer player;
  int outFd = -1;
  StartPlayer(argv, folder_.path, all, capture.File("err"), &player, &outFd);
  ProgramResult result;
  // pid is also still -1 when the pipe could not be made.
  if (player.pid < 0) {
    ADD_FAILURE() << "ravlo-play could not be started";
    return result;
  }
  bool finished = FollowLog(outFd, &player, follow);
  close(outFd);
  // Without this, waitpid would block for as long as the hung player lives.
  if (!finished) kill(player.pid, SIGKILL);
  int status = 0;
  waitpid(player.pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = player.out;
  result.err = ReadFile(capture.File("err"));
  if (!finished)
    ADD_FAILURE() << "ravlo-play was still running after " << kHangSeconds
                  << " s (a hang?) and was killed; its log so far:\n"
                  << result.out << result.err;
  return result;
}

std::string PlayerTest::FastSettings() {
  std::string path = folder_.File("fast.ini");
  std::string text = "[ravlo]\n";
  for (const char* kind : {"Movemap", "Colormap", "Waveform", "Particle"})
    text += std::string(kind) + " Hold Time (1/10ths of seconds)=10\n" + kind +
            " Fade Time (1/10ths of seconds)=10\n";
  WriteFile(path, text);
  return path;
}

bool HasLine(const ProgramResult& r, const std::string& line) {
  for (const std::string& l : Lines(r.out))
    if (l == line) return true;
  return false;
}

long long LoggedCount(const ProgramResult& r, const std::string& name) {
  // The space ends the name, so "frames" matches no longer word; in "frames 75" the number is read
  // from offset 7.
  for (const std::string& l : Lines(r.out))
    if (l.rfind(name + " ", 0) == 0) return std::atoll(l.c_str() + name.size() + 1);
  return -1;
}

std::vector<std::string> ScriptsOfKindAfter(const ProgramResult& r, const std::string& kind,
                                            const std::string& after) {
  std::vector<std::string> values;
  bool started = after.empty();
  for (const std::string& l : Lines(r.out)) {
    // The marker line goes on to the next test, so it counts too if it is a scripts line.
    if (!started && l.rfind(after, 0) == 0) started = true;
    if (!started || l.rfind("scripts: ", 0) != 0) continue;
    size_t at = l.find(" " + kind + "=");
    if (at == std::string::npos) continue;
    at += kind.size() + 2;
    // For "move" in "scripts: move=a color=b" the match is at 8, the value at 14 and the next
    // space at 15, giving "a". In the last column find returns npos, and substr stops at the
    // line's end.
    values.push_back(l.substr(at, l.find(' ', at) - at));
  }
  return values;
}

std::vector<std::string> ScriptsOfKind(const ProgramResult& r, const std::string& kind) {
  return ScriptsOfKindAfter(r, kind, "");
}

std::string ScriptsOfKindBefore(const ProgramResult& r, const std::string& kind,
                                const std::string& marker) {
  std::string out;
  for (const std::string& l : Lines(r.out)) {
    // Without a marker line the whole log counts.
    if (l.rfind(marker, 0) == 0) break;
    out += l + "\n";
  }
  ProgramResult head;
  head.out = out;
  std::vector<std::string> values = ScriptsOfKind(head, kind);
  return values.empty() ? "" : values.back();
}
