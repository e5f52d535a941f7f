/*
 * Counts how often a script's audio reader calls get a position outside 0..1, by putting a
 * counting handler in front of each call's own. WatchAudioReaders walks the call trees and swaps
 * the handlers, the script then runs, and ReaderWarnings turns the counts into warnings. The
 * handlers find their figures through one file-wide watch, so one script is watched at a time and
 * the AudioReaders must outlive the run.
 */
#include "host/rembic/check_probe_readers.h"

#include <cstring>
#include <map>
#include <string>

#include "script/builtins.h"
#include "script/evaluator.h"

namespace {

const char* const kReaders[] = {"LSPECT", "RSPECT", "LWAVE", "RWAVE"};

struct Watched {
  Handler original;
  size_t use;  // index into the readers' uses
};

// The probe's one watch: which calls are watched, and where their figures go.
struct ReaderWatch {
  AudioReaders* readers = nullptr;
  std::map<const CallNode*, Watched> calls;
};
ReaderWatch readerWatch;

bool IsReader(const CallNode* node) {
  if (node->builtin == nullptr) return false;
  for (const char* name : kReaders) {
    if (std::strcmp(node->builtin->name, name) == 0) return true;
  }
  return false;
}

RAVLO_HANDLER HandlerValue WatchedReader(Script* script, CallNode* node) {
  const Watched& watched = readerWatch.calls.at(node);
  ReaderUse& use = readerWatch.readers->uses[watched.use];
  const double position = Argument(script, node, 0);
  ++use.calls;
  // Written as a negation so that NaN, which fails both comparisons, counts as outside.
  if (!(position >= 0 && position <= 1)) ++use.outside;
  return watched.original(script, node);
}

// A call whose operand is a reader is given its general handler, which evaluates every operand
// through the operand's own handler (a faster one may compute a reader in place).
void WatchCall(CallNode* node, AudioReaders& readers) {
  for (int32_t i = 0; i < node->operandCount; ++i) {
    Operand& operand = node->operands[i];
    if (operand.tag == OperandTag::ArrayElement &&
        operand.element->index->tag == OperandTag::Call) {
      WatchCall(operand.element->index->call, readers);
    }
    if (operand.tag != OperandTag::Call) continue;
    CallNode* call = operand.call;
    // Operands come first: for a reader inside a reader this resets the outer call's handler,
    // which must happen before that handler is saved and replaced below.
    WatchCall(call, readers);
    // A call met twice would save WatchedReader as its own original and recurse without end.
    if (!IsReader(call) || readerWatch.calls.count(call) != 0) continue;
    readers.uses.push_back({call->builtin->name, operand.line});
    readerWatch.calls[call] = {call->handler, readers.uses.size() - 1};
    call->handler = WatchedReader;
    node->handler = node->builtin->handler;
  }
}

}  // namespace

void WatchAudioReaders(Script* script, AudioReaders& readers) {
  readerWatch = ReaderWatch{&readers, {}};
  for (int32_t i = 0; i < script->blockCount; ++i) WatchCall(script->blockCalls[i], readers);
}

// The calls keep WatchedReader, whose lookup throws once the map is empty, so the script must not
// run after this.
void StopWatchingAudioReaders() { readerWatch = ReaderWatch{}; }

std::vector<CheckWarning> ReaderWarnings(const AudioReaders& readers) {
  std::vector<CheckWarning> warnings;
  for (const ReaderUse& use : readers.uses) {
    // Warns only above half: 128 of 256 calls outside stays silent, 129 warns.
    if (use.calls == 0 || 2 * use.outside <= use.calls) continue;
    std::string name = use.name;
    for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    const std::string times = use.outside == use.calls
                                  ? "at every probed call"
                                  : "at " + std::to_string(use.outside) + " of " +
                                        std::to_string(use.calls) + " probed calls";
    // The second letter of the lowercased name picks the wording: 's' in "lspect", 'w' in "lwave".
    warnings.push_back(
        {use.line, "probe: the position given to '" + name + "' is outside 0..1 " + times +
                       ", so it reads the " + (name[1] == 's' ? "spectrum's" : "wave's") +
                       " last (or first) entry: positions run from 0 to 1, not over its " +
                       (name[1] == 's' ? "256 bands" : "512 samples")});
  }
  return warnings;
}
