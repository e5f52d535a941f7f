// "rembic lsp" driven by a scripted client over its standard input and output: a whole editing
// session, and the clients that go wrong (bad JSON-RPC, unknown methods, huge documents, a pipe
// closed early), which get the protocol's error answers or a clean exit, never a crash or a hang.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "script/builtins.h"
#include "tests/script/script_test_support.h"

namespace {

using Json = nlohmann::json;

const std::string kTool = std::string(RAVLO_BINARY_DIR) + "/host/rembic/rembic";
// Long enough for any answer on a loaded machine; a server that hangs fails the test instead.
constexpr int kAnswerMs = 10000;

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The server as a child process with a pipe each way.
class Server {
 public:
  Server() {
    int toServer[2], fromServer[2];
    if (pipe(toServer) != 0 || pipe(fromServer) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(toServer[0], 0);
      dup2(fromServer[1], 1);
      close(toServer[1]);
      close(fromServer[0]);
      execl(kTool.c_str(), kTool.c_str(), "lsp", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(toServer[0]);
    close(fromServer[1]);
    in_ = toServer[1];
    out_ = fromServer[0];
  }
  ~Server() {
    if (in_ >= 0) close(in_);
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }

  void SendRaw(const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t wrote = write(in_, bytes.data() + sent, bytes.size() - sent);
      if (wrote <= 0) return;
      sent += static_cast<size_t>(wrote);
    }
  }
  void Send(const Json& message) {
    const std::string body = message.dump();
    SendRaw("Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  }
  void Request(int id, const std::string& method, const Json& params = Json::object()) {
    Send({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}});
  }
  void Notify(const std::string& method, const Json& params) {
    Send({{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
  }

  // The next message, or a discarded value after the wait.
  Json Receive(int waitMs = kAnswerMs) {
    for (;;) {
      const size_t end = buffer_.find("\r\n\r\n");
      if (end != std::string::npos) {
        const size_t length = std::stoul(buffer_.substr(buffer_.find(':') + 1, end));
        if (buffer_.size() >= end + 4 + length) {
          const std::string body = buffer_.substr(end + 4, length);
          buffer_.erase(0, end + 4 + length);
          return Json::parse(body, nullptr, false);
        }
      }
      pollfd waiting{out_, POLLIN, 0};
      if (poll(&waiting, 1, waitMs) <= 0) return Json(Json::value_t::discarded);
      char chunk[65536];
      const ssize_t got = read(out_, chunk, sizeof chunk);
      if (got <= 0) return Json(Json::value_t::discarded);
      buffer_.append(chunk, static_cast<size_t>(got));
    }
  }
  // The answer to request id, passing over notifications on the way.
  Json Answer(int id) {
    for (Json message = Receive(); !message.is_discarded(); message = Receive()) {
      if (message.contains("id") && message["id"] == id) return message;
    }
    return Json(Json::value_t::discarded);
  }
  Json Diagnostics(const std::string& uri, int waitMs = kAnswerMs) {
    for (Json message = Receive(waitMs); !message.is_discarded(); message = Receive(waitMs)) {
      if (message.value("method", "") == "textDocument/publishDiagnostics" &&
          message["params"]["uri"] == uri)
        return message["params"]["diagnostics"];
    }
    return Json(Json::value_t::discarded);
  }

  void CloseInput() {
    close(in_);
    in_ = -1;
  }
  // The exit status, or -1 when the server neither exits nor is killed by a signal in time.
  int Exit() {
    for (int i = 0; i < kAnswerMs / 10; ++i) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      usleep(10000);
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  bool reaped_ = false;
  std::string buffer_;
};

Json Open(const std::string& uri, const std::string& text) {
  return {
      {"textDocument", {{"uri", uri}, {"languageId", "rembic"}, {"version", 1}, {"text", text}}}};
}

Json Change(const std::string& uri, int version, const std::string& text) {
  return {{"textDocument", {{"uri", uri}, {"version", version}}},
          {"contentChanges", Json::array({{{"text", text}}})}};
}

Json At(const std::string& uri, int line, int character) {
  return {{"textDocument", {{"uri", uri}}},
          {"position", {{"line", line}, {"character", character}}}};
}

// Each diagnostic as "LINE: SEVERITY: MESSAGE", lines from 1, as rembic check prints them.
std::vector<std::string> AsCheckLines(const Json& diagnostics) {
  static const char* const kSeverity[] = {"", "error", "warning", "note"};
  std::vector<std::string> lines;
  for (const Json& d : diagnostics) {
    lines.push_back(std::to_string(d["range"]["start"]["line"].get<int>() + 1) + ": " +
                    kSeverity[d["severity"].get<int>()] + ": " + d["message"].get<std::string>());
  }
  return lines;
}

// What rembic check --probe prints for the text as a file, the path left out.
std::vector<std::string> CheckLines(const TempFolder& folder, const std::string& name,
                                    const std::string& text, bool probe) {
  const std::string path = folder.Write(name, text);
  const std::string err = folder.path() + "/err.txt";
  const std::string command =
      "'" + kTool + "' check " + (probe ? "--probe " : "") + "'" + path + "' 2>'" + err + "'";
  EXPECT_NE(std::system(command.c_str()), -1);
  std::vector<std::string> lines;
  std::istringstream in(ReadText(err));
  for (std::string line; std::getline(in, line);) lines.push_back(line.substr(path.size() + 1));
  return lines;
}

class RembicLsp : public testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kTool)) GTEST_SKIP() << "rembic is not built: " << kTool;
  }
  void Initialize() {
    server.Request(1, "initialize", {{"processId", nullptr}, {"capabilities", Json::object()}});
    const Json answer = server.Answer(1);
    ASSERT_FALSE(answer.is_discarded());
    EXPECT_EQ(answer["result"]["capabilities"]["hoverProvider"], true);
    EXPECT_EQ(answer["result"]["capabilities"]["textDocumentSync"]["change"], 1);
    server.Notify("initialized", Json::object());
  }
  TempFolder folder;
  Server server;
};

const char kUri[] = "file:///work/Moves/zoom.rms";
const char kZoom[] =
    "(declare init (set [$table 0] 0.5))\n"
    "(declare move\n"
    "  (set $zoom (+ 0.9 [$table 0]))\n"
    "  (set $srcX (* $x zoom))\n"
    "  (set $srcY (* $y $zoom)))\n";

TEST_F(RembicLsp, AnswersAnEditingSessionWithTheCheckersTexts) {
  Initialize();
  server.Notify("textDocument/didOpen", Open(kUri, kZoom));
  EXPECT_EQ(AsCheckLines(server.Diagnostics(kUri)), CheckLines(folder, "zoom.rms", kZoom, false));
  // A fix, then a value far outside the picture: the probe's finding follows once typing stops.
  const std::string fixed =
      std::string(kZoom).replace(std::string(kZoom).find("x zoom"), 6, "x $zoom");
  const std::string far = std::string(fixed).replace(fixed.find("(* $y $zoom)"), 12, "(+ $y 5)");
  server.Notify("textDocument/didChange", Change(kUri, 2, fixed));
  EXPECT_EQ(server.Diagnostics(kUri), Json::array());
  server.Notify("textDocument/didChange", Change(kUri, 3, far));
  EXPECT_EQ(AsCheckLines(server.Diagnostics(kUri)), CheckLines(folder, "far.rms", far, false));
  EXPECT_EQ(AsCheckLines(server.Diagnostics(kUri)), CheckLines(folder, "far.rms", far, true));

  // Hover: a built-in from the reference, a variable of the kind from the guide, the script's own.
  server.Request(2, "textDocument/hover", At(kUri, 2, 10));
  const std::string own = server.Answer(2)["result"]["contents"]["value"];
  EXPECT_NE(own.find("first set on line 3"), std::string::npos) << own;
  server.Request(3, "textDocument/hover", At(kUri, 3, 9));
  const std::string srcX = server.Answer(3)["result"]["contents"]["value"];
  EXPECT_NE(srcX.find("read after it"), std::string::npos) << srcX;
  server.Request(4, "textDocument/hover", At(kUri, 3, 14));
  const std::string times = server.Answer(4)["result"]["contents"]["value"];
  EXPECT_NE(times.find("2 or more operands"), std::string::npos) << times;
  EXPECT_NE(times.find("the product, from left to right"), std::string::npos) << times;
  EXPECT_NE(times.find("(* 2 0.5)"), std::string::npos) << times;

  // Completion: built-ins, the kind's variables and blocks, the script's own names.
  server.Request(5, "textDocument/completion", At(kUri, 3, 4));
  std::vector<std::string> labels;
  const Json completion = server.Answer(5);
  for (const Json& item : completion["result"]["items"]) labels.push_back(item["label"]);
  for (const char* label : {"sin", "set", "$SrcX", "$UsePolar", "move", "init", "$zoom", "$table"})
    EXPECT_NE(std::find(labels.begin(), labels.end(), label), labels.end()) << label;

  // Definition: the first store; symbols: the blocks.
  server.Request(6, "textDocument/definition", At(kUri, 3, 20));
  const Json store = server.Answer(6)["result"];
  EXPECT_EQ(store["range"]["start"], Json({{"line", 2}, {"character", 7}}));
  server.Request(7, "textDocument/definition", At(kUri, 2, 23));
  EXPECT_EQ(server.Answer(7)["result"]["range"]["start"], Json({{"line", 0}, {"character", 20}}));
  server.Request(8, "textDocument/documentSymbol", {{"textDocument", {{"uri", kUri}}}});
  const Json symbols = server.Answer(8)["result"];
  ASSERT_EQ(symbols.size(), 2u);
  EXPECT_EQ(symbols[1]["name"], "move");
  EXPECT_EQ(symbols[1]["range"]["start"]["line"], 1);
  EXPECT_EQ(symbols[1]["range"]["end"]["line"], 4);

  server.Request(9, "shutdown");
  EXPECT_EQ(server.Answer(9)["result"], nullptr);
  server.Notify("exit", Json::object());
  EXPECT_EQ(server.Exit(), 0);
}

// Every built-in of the table has its entry of the reference, so the hover never falls silent.
TEST_F(RembicLsp, HoverKnowsEveryBuiltin) {
  Initialize();
  std::string text = "(declare a\n";
  int lines = 1;
  for (const Builtin* entry = builtinTable; entry->id != 0; ++entry, ++lines) {
    text += std::string(" (") + entry->name + ")\n";
  }
  server.Notify("textDocument/didOpen", Open("file:///t/all.txt", text + ")\n"));
  for (int line = 1; line < lines; ++line) {
    server.Request(100 + line, "textDocument/hover", At("file:///t/all.txt", line, 2));
    const Json hover = server.Answer(100 + line);
    ASSERT_TRUE(hover["result"].is_object()) << builtinTable[line - 1].name;
    EXPECT_NE(hover["result"]["contents"]["value"].get<std::string>().find("operand"),
              std::string::npos);
  }
}

// The protocol's error answers, after each of which the server goes on serving.
TEST_F(RembicLsp, AnswersWrongMessagesWithTheProtocolsErrors) {
  server.Request(1, "textDocument/hover", At(kUri, 0, 0));
  EXPECT_EQ(server.Answer(1)["error"]["code"], -32002);  // not initialized yet
  Initialize();
  const auto code = [](const Json& answer) { return answer["error"]["code"]; };
  server.SendRaw("Content-Length: 9\r\n\r\n{\"a\": tru");
  EXPECT_EQ(code(server.Receive()), -32700);
  server.SendRaw("Content-Length: 2\r\n\r\n[]");
  EXPECT_EQ(code(server.Receive()), -32600);
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  server.SendRaw("Content-Length: " + std::to_string(deep.size()) + "\r\n\r\n" + deep);
  EXPECT_EQ(code(server.Receive()), -32600);
  server.Send({{"jsonrpc", "2.0"}, {"id", 5}, {"params", Json::object()}});
  EXPECT_EQ(code(server.Receive()), -32600);
  server.SendRaw("Content-Type: text/plain\r\n\r\n");
  EXPECT_EQ(code(server.Receive()), -32700);
  server.Request(6, "workspace/symbol");
  EXPECT_EQ(code(server.Answer(6)), -32601);
  server.Request(7, "textDocument/hover", At("file:///not/open.rms", 0, 0));
  EXPECT_EQ(code(server.Answer(7)), -32602);
  server.Request(8, "textDocument/hover", {{"textDocument", {{"uri", kUri}}}});
  EXPECT_EQ(code(server.Answer(8)), -32602);
  // A huge document is not checked, and says so; invalid UTF-8 comes back replaced.
  const std::string huge = std::string(3u << 20, ' ') + "(declare move (set $srcX $x))\n";
  server.Notify("textDocument/didOpen", Open("file:///t/huge.rms", huge));
  const Json hugeDiagnostics = server.Diagnostics("file:///t/huge.rms");
  ASSERT_EQ(hugeDiagnostics.size(), 1u);
  EXPECT_NE(hugeDiagnostics[0]["message"].get<std::string>().find("not checked"),
            std::string::npos);
  const std::string bad =
      "{\"jsonrpc\":\"2.0\",\"method\":\"textDocument/didOpen\",\"params\":{"
      "\"textDocument\":{\"uri\":\"file:///t/b.rms\",\"text\":\"(\xff)\"}}}";
  server.SendRaw("Content-Length: " + std::to_string(bad.size()) + "\r\n\r\n" + bad);
  EXPECT_EQ(code(server.Receive()), -32700);  // not JSON: JSON text is UTF-8
  server.Request(9, "shutdown");
  EXPECT_EQ(server.Answer(9)["result"], nullptr);
  server.Request(10, "textDocument/hover", At(kUri, 0, 0));
  EXPECT_EQ(code(server.Answer(10)), -32600);  // after shutdown
  server.Notify("exit", Json::object());
  EXPECT_EQ(server.Exit(), 0);
}

// A client that goes away: the server ends with status 1 (no shutdown came), never hangs.
TEST_F(RembicLsp, EndsCleanlyWhenTheClientClosesThePipe) {
  for (const std::string& last : {std::string(), std::string("Content-Length: 50\r\n\r\n{\"js"),
                                  std::string("Content-Length: 900000000\r\n\r\n")}) {
    Server client;
    client.Request(1, "initialize");
    ASSERT_FALSE(client.Answer(1).is_discarded());
    client.SendRaw(last);
    client.CloseInput();
    EXPECT_EQ(client.Exit(), 1) << last;
  }
}

// The time a didChange of the largest shipped script takes to be answered with its diagnostics,
// for the record (the probe comes later, after the pause in typing).
TEST_F(RembicLsp, AnswersAChangeOfTheLargestShippedScriptQuickly) {
  Initialize();
  std::string largest;
  uintmax_t size = 0;
  for (const char* kind : {"Moves", "Color", "WaveForm", "Particle"}) {
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(RAVLO_SOURCE_DIR) + "/" + kind)) {
      if (entry.file_size() > size) {
        size = entry.file_size();
        largest = entry.path().string();
      }
    }
  }
  const std::string uri = "file://" + largest, text = ReadText(largest);
  server.Notify("textDocument/didOpen", Open(uri, text));
  ASSERT_FALSE(server.Diagnostics(uri).is_discarded());
  double slowest = 0;
  for (int version = 2; version < 12; ++version) {
    const auto start = std::chrono::steady_clock::now();
    server.Notify("textDocument/didChange",
                  Change(uri, version, text + std::string(version, '\n')));
    EXPECT_EQ(server.Diagnostics(uri), Json::array());
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    slowest = std::max(slowest, took.count());
  }
  std::printf("didChange of %s (%ju bytes) answered in at most %.2f ms\n", largest.c_str(), size,
              slowest);
  EXPECT_LT(slowest, 1000);
}

}  // namespace
