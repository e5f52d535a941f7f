/*
 * Serves one client in a single loop that finishes each message before it reads the next. Handle
 * parses a message and passes it to Notification or, if it has an id, to Request, which replies
 * with a result or an error. The LanguageServer struct carries the state between messages: the
 * session's stage and the open documents. A change of text stores the document and publishes the
 * checker's findings at once, and a pause in the messages then starts the slower probe. Requests
 * are accepted after "initialize" and until "shutdown", while notifications are handled at any
 * stage.
 */
#include "host/rembic/lsp_server.h"

#include <csignal>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "host/rembic/check_file.h"
#include "host/rembic/check_kinds.h"
#include "host/rembic/lsp_answers.h"
#include "host/rembic/lsp_document.h"
#include "host/rembic/lsp_transport.h"

using Json = nlohmann::json;

namespace {

// The protocol's error codes.
constexpr int kParseError = -32700;
// The codes are fixed by JSON-RPC and the language server protocol, and clients act on the
// numbers.
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
constexpr int kServerNotInitialized = -32002;

// The flag is set by Changed when the new text compiled and is cleared when the probe runs;
// closing the document drops both.
struct OpenDocument {
  std::string text;
  bool probePending = false;
};

// The documents are keyed by the URI exactly as the client writes it. "shuttingDown" makes further
// requests fail, while "exited" ends the loop; the exit status depends on both.
struct LanguageServer {
  int output = 1;
  bool initialized = false;
  bool shuttingDown = false;
  bool exited = false;
  std::map<std::string, OpenDocument> documents;
};

// Members read without exceptions: a value of another type reads as absent.
const Json* Member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  // The pointer leads into the caller's object, so it must not outlive that object.
  return found == object.end() ? nullptr : &*found;
}

// A missing member and one of another type both read as an empty string, which is why callers test
// for an empty URI.
std::string StringAt(const Json& object, const char* key) {
  const Json* member = Member(object, key);
  return member != nullptr && member->is_string() ? member->get<std::string>() : std::string();
}

bool SpotAt(const Json& params, TextSpot* spot) {
  const Json* position = Member(params, "position");
  const Json* line = position != nullptr ? Member(*position, "line") : nullptr;
  const Json* character = position != nullptr ? Member(*position, "character") : nullptr;
  // Both numbers are checked before either is stored, so a failed read leaves the spot untouched.
  if (line == nullptr || character == nullptr || !line->is_number_integer() ||
      !character->is_number_integer())
    return false;
  spot->line = line->get<int>();
  spot->character = character->get<int>();
  return true;
}

std::string UriOf(const Json& params) {
  const Json* document = Member(params, "textDocument");
  return document != nullptr ? StringAt(*document, "uri") : std::string();
}

// Invalid UTF-8 in a client's text is replaced, never thrown over.
void Send(LanguageServer& server, const Json& message) {
  // The -1 asks for compact output without indentation, and false leaves characters outside ASCII
  // unescaped.
  WriteLspMessage(server.output, message.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// A null result is still sent as a "result" member, since JSON-RPC requires one in a successful
// response.
void Answer(LanguageServer& server, const Json& id, const Json& result) {
  Send(server, {{"jsonrpc", "2.0"}, {"id", id}, {"result", result}});
}

// The id is null when the message was too broken to tell which request it was.
void Refuse(LanguageServer& server, const Json& id, int code, const std::string& why) {
  Send(server, {{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", why}}}});
}

// The protocol's numbers are 1 for an error, 2 for a warning and 3 for information, which a note
// becomes. The last return covers a value outside the enumeration.
int SeverityCode(Severity severity) {
  switch (severity) {
    case Severity::Error:
      return 1;
    case Severity::Warning:
      return 2;
    case Severity::Note:
      return 3;
  }
  return 3;
}

// Sends the document's diagnostics; returns whether it was checked and compiled.
bool Publish(LanguageServer& server, const std::string& uri, const std::string& text, bool probe) {
  // The client replaces a document's earlier diagnostics with each list it receives. That is why a
  // run with the probe sends the checker's other findings again, and why an empty list is sent
  // too: it clears the old marks.
  Json diagnostics = Json::array();
  bool compiled = false;
  const DocumentText document(text);
  // The limit is in bytes. A document over it counts as not compiled, so Changed schedules no
  // probe for it either.
  if (text.size() > kLargestCheckedDocument) {
    diagnostics.push_back(
        {{"range", JsonSpan(document.LineSpan(1))},
         {"severity", 3},
         {"source", "rembic"},
         {"message", "not checked: the document is larger than " +
                         std::to_string(kLargestCheckedDocument >> 20) + " MiB"}});
  } else {
    CheckOptions options;
    options.probe = probe;
    compiled = true;
    for (const CheckRecord& record : CheckScriptText(uri, text, options)) {
      // One error is enough to hold back the probe; warnings and notes are not.
      if (record.severity == Severity::Error) compiled = false;
      diagnostics.push_back({{"range", JsonSpan(document.LineSpan(record.line))},
                             {"severity", SeverityCode(record.severity)},
                             {"source", "rembic"},
                             {"message", record.message}});
    }
  }
  Send(server, {{"jsonrpc", "2.0"},
                {"method", "textDocument/publishDiagnostics"},
                {"params", {{"uri", uri}, {"diagnostics", diagnostics}}}});
  return compiled;
}

// A document's text changed: the checker's findings at once, the probe's when typing pauses.
void Changed(LanguageServer& server, const std::string& uri, const std::string& text) {
  // Creates the entry on the first opening and reuses it for later changes.
  OpenDocument& document = server.documents[uri];
  document.text = text;
  const bool compiled = Publish(server, uri, text, false);
  // Assigned on each change, so an edit that breaks the script cancels a probe still waiting from
  // the text before it. A path that gives no script kind is not probed.
  document.probePending = compiled && KindOfPath(uri) != nullptr;
}

void RunPendingProbes(LanguageServer& server) {
  for (auto& [uri, document] : server.documents) {
    if (!document.probePending) continue;
    // Cleared before the run, so each change leads to one probe at most and the loop can go back
    // to waiting without a time limit.
    document.probePending = false;
    Publish(server, uri, document.text, true);
  }
}

// Decides whether the main loop waits with a time limit.
bool AnyProbePending(const LanguageServer& server) {
  for (const auto& [uri, document] : server.documents) {
    if (document.probePending) return true;
  }
  return false;
}

// The 1 under "change" asks the client for the full text with each edit, and Notification relies
// on that when it stores the last change as the whole document.
Json Capabilities() {
  return {{"capabilities",
           {{"textDocumentSync", {{"openClose", true}, {"change", 1}}},
            {"hoverProvider", true},
            {"completionProvider", {{"triggerCharacters", {"$", "("}}}},
            {"definitionProvider", true},
            {"documentSymbolProvider", true}}},
          {"serverInfo", {{"name", "rembic"}, {"version", RAVLO_VERSION}}}};
}

}  // namespace

namespace {

void Notification(LanguageServer& server, const std::string& method, const Json& params) {
  const std::string uri = UriOf(params);
  if (method == "exit") {
    // Sets just the flag; the loop in RunLanguageServer sees it once this message is done.
    server.exited = true;
  } else if (method == "textDocument/didOpen") {
    const Json* document = Member(params, "textDocument");
    if (document != nullptr && !uri.empty()) Changed(server, uri, StringAt(*document, "text"));
  } else if (method == "textDocument/didChange") {
    // Full text each time, as the server asked for; the last change holds the text as it is.
    const Json* changes = Member(params, "contentChanges");
    // An empty or malformed list of changes is ignored and the stored text stays as it was.
    if (changes != nullptr && changes->is_array() && !changes->empty() && !uri.empty())
      Changed(server, uri, StringAt(changes->back(), "text"));
  } else if (method == "textDocument/didClose") {
    // Erasing the entry also drops a waiting probe, which would otherwise publish marks for a
    // closed document. The empty list below removes those the editor still shows.
    server.documents.erase(uri);
    Send(server, {{"jsonrpc", "2.0"},
                  {"method", "textDocument/publishDiagnostics"},
                  {"params", {{"uri", uri}, {"diagnostics", Json::array()}}}});
  }
  // "initialized", "$/cancelRequest", settings and anything else need nothing.
}

// The answer to a request about an open document; false when the method is none of them.
bool DocumentRequest(LanguageServer& server, const std::string& method, const Json& id,
                     const Json& params) {
  static const char* const kMethods[] = {"textDocument/hover", "textDocument/completion",
                                         "textDocument/definition", "textDocument/documentSymbol"};
  // The method is checked before the document, so that an unknown method is reported as such and
  // not as a missing document.
  bool known = false;
  for (const char* name : kMethods) known = known || method == name;
  if (!known) return false;
  const std::string uri = UriOf(params);
  const auto found = server.documents.find(uri);
  TextSpot spot{};
  const bool needsSpot = method == "textDocument/hover" || method == "textDocument/definition";
  // SpotAt fills the spot as a side effect of this test, and runs just for hover and definition;
  // completion and symbols need no position.
  if (found == server.documents.end() || (needsSpot && !SpotAt(params, &spot))) {
    Refuse(server, id, kInvalidParams, "no open document or position in the request");
    return true;
  }
  // Refers to the text held in the map, which none of the answers below changes.
  const std::string& text = found->second.text;
  if (method == "textDocument/hover") Answer(server, id, HoverAnswer(uri, text, spot));
  if (method == "textDocument/completion") Answer(server, id, CompletionAnswer(uri, text));
  if (method == "textDocument/definition") Answer(server, id, DefinitionAnswer(uri, text, spot));
  if (method == "textDocument/documentSymbol") Answer(server, id, SymbolsAnswer(text));
  return true;
}

void Request(LanguageServer& server, const std::string& method, const Json& id,
             const Json& params) {
  // Tested first because it is the one request that is accepted before the server is initialized.
  // The order of the branches then decides which error a refused request gets.
  if (method == "initialize") {
    server.initialized = true;
    Answer(server, id, Capabilities());
  } else if (!server.initialized) {
    Refuse(server, id, kServerNotInitialized, "the server is not initialized");
  } else if (server.shuttingDown) {
    Refuse(server, id, kInvalidRequest, "the server is shutting down");
  } else if (method == "shutdown") {
    server.shuttingDown = true;
    // The protocol asks for a null result here; the client then sends "exit".
    Answer(server, id, nullptr);
  } else if (!DocumentRequest(server, method, id, params)) {
    Refuse(server, id, kMethodNotFound, "unknown method: " + method);
  }
}

void Handle(LanguageServer& server, const std::string& body) {
  // The false turns exceptions off, so broken JSON comes back as a discarded value.
  const Json message = Json::parse(body, nullptr, false);
  if (message.is_discarded()) {
    Refuse(server, nullptr, kParseError, "the message is not JSON");
    return;
  }
  const Json* id = Member(message, "id");
  const Json* method = Member(message, "method");
  // An id that is present but null or a fraction makes the message invalid; it is not treated as a
  // notification.
  const bool goodId = id != nullptr && (id->is_number_integer() || id->is_string());
  if (method == nullptr || !method->is_string() || (id != nullptr && !goodId)) {
    // A client's answer to a request of ours (there are none) is passed over.
    if (goodId && (Member(message, "result") != nullptr || Member(message, "error") != nullptr))
      return;
    Refuse(server, goodId ? *id : Json(nullptr), kInvalidRequest, "not a JSON-RPC request");
    return;
  }
  const Json* params = Member(message, "params");
  // A named object, so that both sides of the choice below are lasting values and the parameters
  // are passed on without a copy.
  const Json none = Json::object();
  // A message without an id expects no reply, even if its method is unknown.
  if (id == nullptr) {
    Notification(server, method->get<std::string>(), params != nullptr ? *params : none);
  } else {
    Request(server, method->get<std::string>(), *id, params != nullptr ? *params : none);
  }
}

}  // namespace

int RunLanguageServer(int inputFd, int outputFd) {
  std::signal(SIGPIPE, SIG_IGN);  // a client gone shows as a failed write, not a killed server
  LanguageServer server;
  server.output = outputFd;
  LspInput input;
  input.fd = inputFd;
  while (!server.exited) {
    std::string body;
    // The wait is limited only while a probe is pending. Each pass hands over the full delay
    // again, so any message that arrives, a hover request included, puts the probe off.
    const LspRead read = ReadLspMessage(input, AnyProbePending(server) ? kProbeDelayMs : -1, &body);
    // A closed input ends the loop without "exit", so the status is 1 even if "shutdown" came
    // before.
    if (read == LspRead::kClosed) break;
    if (read == LspRead::kTimeout) RunPendingProbes(server);
    // A message that is too large or has a bad header is refused with a null id, as its own id is
    // not known, and the loop carries on.
    if (read == LspRead::kTooLarge) {
      Refuse(server, nullptr, kInvalidRequest,
             "message larger than " + std::to_string(kLargestMessageBytes >> 20) + " MiB dropped");
    }
    if (read == LspRead::kBadHeader)
      Refuse(server, nullptr, kParseError, "a header without a Content-Length was dropped");
    if (read == LspRead::kMessage) Handle(server, body);
  }
  return server.exited && server.shuttingDown ? 0 : 1;
}
