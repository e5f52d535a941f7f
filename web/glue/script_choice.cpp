// The page's favourites, bans and random cut, as ravlo-play has them: the marks file (the same
// format, kept beside the settings file and in the browser's storage by the page) names the
// favourite and banned scripts; a ban takes the script out of the choice and moves the kind on.
#include <emscripten.h>

#include <string>

#include "host/common/script_marks.h"
#include "module/host_control.h"

namespace {

constexpr const char* kKindWords[kScriptKindCount] = {"move", "color", "waveform", "particle"};

struct ChoiceState {
  ScriptMarks marks;
  std::string path;
  std::string message;  // the last action's outcome, for the page to show
};
ChoiceState choice;

const char* Said(const std::string& text) {
  choice.message = text;
  return choice.message.c_str();
}

std::string MarkOf(ScriptKind kind, const Script* script) {
  return script != nullptr && script->name != nullptr ? ScriptMarkName(kind, script->name) : "-";
}

// Whether the kind keeps a script the choice may pick once this one is left out too.
bool OthersEligible(ScriptKind kind, const Script* script) {
  for (int i = 0; i < HostScriptCount(kind); ++i) {
    const Script* s = HostScriptAt(kind, i);
    if (s != script && !HostScriptExcluded(kind, s)) return true;
  }
  return false;
}

// One change of a list, written into the marks file as it is now (what else it holds stays).
bool Change(MarkList list, const std::string& mark, bool present, std::string* error) {
  return ChangeScriptMark(choice.path, list, mark, present, &choice.marks, error);
}

}  // namespace

extern "C" {

// Reads the marks file and leaves the banned scripts out; returns what the reading said.
EMSCRIPTEN_KEEPALIVE const char* ravlo_marks_start(const char* path) {
  choice.marks = ScriptMarks{};
  choice.path = path != nullptr ? path : "";
  std::string message;
  LoadScriptMarks(choice.path, &choice.marks, &message);
  ApplyScriptMarks(choice.marks, false);
  return Said(message);
}

// Bans the kind's current script; returns the message to show.
EMSCRIPTEN_KEEPALIVE const char* ravlo_ban(int32_t k) {
  if (k < 0 || k >= kScriptKindCount) return Said("");
  const ScriptKind kind = static_cast<ScriptKind>(k);
  const Script* current = HostCurrentScript(kind);
  if (current == nullptr) return Said(std::string("no ") + kKindWords[k] + " script to ban");
  if (!OthersEligible(kind, current))
    return Said("cannot ban " + MarkOf(kind, current) + ": it is the last one left");
  const std::string mark = MarkOf(kind, current);
  std::string error;
  if (!Change(MarkList::kBans, mark, true, &error)) return Said(error);
  HostExcludeScript(kind, current, true);
  if (kind != ScriptKind::Particle) HostSwitchScript(kind, nullptr, false);
  return Said("banned " + mark);
}

// Marks the kind's current script as a favourite, or no longer; returns the message to show.
EMSCRIPTEN_KEEPALIVE const char* ravlo_favourite(int32_t k) {
  if (k < 0 || k >= kScriptKindCount) return Said("");
  const ScriptKind kind = static_cast<ScriptKind>(k);
  const Script* current = HostCurrentScript(kind);
  if (current == nullptr) return Said(std::string("no ") + kKindWords[k] + " script to mark");
  const std::string mark = MarkOf(kind, current);
  const bool now = !HasMark(choice.marks.favourites, mark);
  std::string error;
  if (!Change(MarkList::kFavourites, mark, now, &error)) return Said(error);
  return Said((now ? "favourite: " : "no longer a favourite: ") + mark);
}

EMSCRIPTEN_KEEPALIVE int ravlo_is_favourite(int32_t k) {
  if (k < 0 || k >= kScriptKindCount) return 0;
  const ScriptKind kind = static_cast<ScriptKind>(k);
  return HasMark(choice.marks.favourites, MarkOf(kind, HostCurrentScript(kind))) ? 1 : 0;
}

// Every kind that is not locked changes to a new pick at once: a cut, or with cut 0 a fade.
EMSCRIPTEN_KEEPALIVE void ravlo_random_change(int cut) {
  for (int k = 0; k < kScriptKindCount; ++k)
    if (!HostKindHeld(static_cast<ScriptKind>(k)))
      HostSwitchScript(static_cast<ScriptKind>(k), nullptr, cut != 0);
}

}  // extern "C"
