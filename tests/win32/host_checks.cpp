// The real host's sequence on the shipped module, on the real clock: LoadLibrary, QueryModule,
// StartModule, ReadSettings, SetHostQuery, RenderFrame for a few seconds, OnClick, WriteSettings,
// StopModule. Every entry point is called with the stack aligned to 4 bytes only, and the host
// checks that none of them removed its arguments from the stack.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "tests/win32/frame_run.h"
#include "tests/win32/host_checks.h"
#include "tests/win32/stack_call_i386.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Calls through the record, with the stack alignment cycling through the four possible values.
struct EntryCalls {
  int32_t misalign = 0;
  int callerCleanedViolations = 0;
};
EntryCalls entryCalls;

template <typename Function>
uint32_t CallEntry(Function function, std::initializer_list<uint32_t> arguments) {
  int32_t popped = 0;
  const uint32_t result =
      CallMeasuringStack(reinterpret_cast<const void*>(function), arguments.begin(),
                         static_cast<int32_t>(arguments.size()), entryCalls.misalign, &popped);
  if (popped != 0) ++entryCalls.callerCleanedViolations;
  entryCalls.misalign = (entryCalls.misalign + 4) % 16;
  return result;
}

uint32_t Word(const void* pointer) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
}

// Probes for the calling tool itself, so that the checks of alignment and clean-up cannot pass
// vacuously: one reports where the stack stood at its call, one removes its own arguments.
__attribute__((noinline, cdecl)) uint32_t StackAtCall(uint32_t) {
  // The frame pointer is the stack pointer at entry less the saved frame pointer; 8 more bytes
  // give the stack pointer at the call instruction.
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) + 8) % 16;
}
__attribute__((noinline, stdcall)) uint32_t CalleeCleans(uint32_t first, uint32_t second) {
  return first + second;
}

void CheckCallingTool() {
  int wrongAlignment = 0;
  for (int32_t misalign = 0; misalign < 16; misalign += 4) {
    int32_t popped = -1;
    const uint32_t argument = 7;
    wrongAlignment += CallMeasuringStack(reinterpret_cast<const void*>(StackAtCall), &argument, 1,
                                         misalign, &popped) != static_cast<uint32_t>(misalign) ||
                      popped != 0;
  }
  const uint32_t arguments[2] = {40, 2};
  int32_t popped = -1;
  const uint32_t sum =
      CallMeasuringStack(reinterpret_cast<const void*>(CalleeCleans), arguments, 2, 4, &popped);
  Check(wrongAlignment == 0 && sum == 42 && popped == 8, "the host calls with the stack it claims",
        "%d wrong alignments, callee-cleaned call popped %d", wrongAlignment, popped);
}

// ---------------------------------------------------------------------------------------------
// The host's query object: its first word points to the table of operations. It lends copies of
// its texts and keeps track of every one until it comes back.
constexpr int kMaxLent = 256;
struct TestHost {
  const HostQueryTable* table;  // first word, as a host's object has it
  bool titleAvailable;          // the host has no song at first,
  bool authorAvailable;         // then a title without an artist, then both
  int titleLookups, authorLookups, otherLookups, wrongObject;
  int lent, released, badReleases;
  char* lentTexts[kMaxLent];
  bool returned[kMaxLent];
};

TestHost* AsHost(HostQuery* query) { return reinterpret_cast<TestHost*>(query); }

const char* RAVLO_CDECL HostLookupString(HostQuery* query, const char* key);
void RAVLO_CDECL HostReleaseString(HostQuery* query, const char* text);
const HostQueryTable kHostTable = {nullptr, HostLookupString, HostReleaseString};
TestHost testHost;

const char* RAVLO_CDECL HostLookupString(HostQuery* query, const char* key) {
  TestHost* host = AsHost(query);
  if (host != &testHost) {
    ++testHost.wrongObject;
    return nullptr;
  }
  const char* text = nullptr;
  if (std::strcmp(key, "currentsongtitle") == 0) {
    ++host->titleLookups;
    if (host->titleAvailable) text = "Deep_Blue_Sea";
  } else if (std::strcmp(key, "currentsongauthor") == 0) {
    ++host->authorLookups;
    if (host->authorAvailable) text = "The Test Host Trio";
  } else {
    ++host->otherLookups;
  }
  if (text == nullptr || host->lent >= kMaxLent) return nullptr;
  char* copy = static_cast<char*>(std::malloc(std::strlen(text) + 1));
  std::strcpy(copy, text);
  host->returned[host->lent] = false;
  host->lentTexts[host->lent++] = copy;
  return copy;
}

void RAVLO_CDECL HostReleaseString(HostQuery* query, const char* text) {
  TestHost* host = AsHost(query);
  if (host != &testHost) {
    ++testHost.wrongObject;
    return;
  }
  for (int i = 0; i < host->lent; ++i) {
    if (host->lentTexts[i] == text && !host->returned[i]) {
      host->returned[i] = true;
      ++host->released;
      return;
    }
  }
  ++host->badReleases;  // never lent, or given back twice
}

// ---------------------------------------------------------------------------------------------
// The record as the host sees it.
void CheckRecord(const LoadedModule& module, const ModuleRecord* record) {
  Check(record != nullptr && module.QueryModule() == record, "QueryModule returns one record",
        "record %p", static_cast<const void*>(record));
  if (record == nullptr) return;
  const uint32_t* words = reinterpret_cast<const uint32_t*>(record);
  Check(words[0] == 2 && words[2] == 3, "record version 2 and required data 3", "words %u and %u",
        words[0], words[2]);
  Check(InsideImage(module, record->name) && std::strncmp(record->name, "ravlo :: ", 9) == 0,
        "record name", "name at %p", static_cast<const void*>(record->name));
  int outside = 0;
  for (int word = 3; word < 10; ++word)
    outside += !InsideImage(module, reinterpret_cast<const void*>(words[word]));
  Check(outside == 0, "seven entry points in the module's image", "%d outside", outside);
}

// ---------------------------------------------------------------------------------------------
// Frames. The layout of the settings above: 320 x 200, letterbox 50 %, so the picture has 160
// rows below a bar of 20 rows; the splash text lies in the picture rows 40 to 119, between the
// waveform band at the top and the particle band at the bottom of the test scripts.
constexpr int32_t kWidth = 320, kHeight = 200, kPitch = 333;
constexpr int32_t kPictureRows = 160, kTopRows = 20;
constexpr int32_t kSplashBandFirst = kPictureRows / 2 - 2 * (kPictureRows / 8);
constexpr int32_t kSplashBandEnd = kPictureRows / 2 + 2 * (kPictureRows / 8);
constexpr DWORD kSplashSurelyUp = 1200;    // ms: the first map has a hold of 1500 ms
constexpr DWORD kSplashSurelyGone = 2600;  // ms: the hold plus ample time to fill the map
constexpr DWORD kRunLength = 4200;         // ms
constexpr int32_t kPollFrames = 52;        // the module asks the host on every 52nd frame
constexpr int32_t kTitlePolls = 3 * kPollFrames + 10;  // frames after the splash

struct FrameStats {
  int splashFrames = 0, splashBandChanges = 0, splashBandFlat = 0;
  uint64_t splashBand = 0;
  int lateFrames = 0, lateUnchanged = 0, lateStill = 0, lateSplashBand = 0;
  long minChanged = -1;
  int guardFrames = 0, barFrames = 0, renderResults = 0;
};

// A hash of the host rows first to end - 1, and whether they hold more than one colour.
uint64_t HashRows(const GuardedFrame& frame, int32_t first, int32_t end, bool* severalColours) {
  uint64_t hash = 14695981039346656037ull;
  const uint32_t firstPixel = frame.pixels[static_cast<size_t>(first) * frame.pitch];
  *severalColours = false;
  for (int32_t row = first; row < end; ++row) {
    for (int32_t x = 0; x < frame.width; ++x) {
      const uint32_t pixel = frame.pixels[static_cast<size_t>(row) * frame.pitch + x];
      hash = (hash ^ pixel) * 1099511628211ull;
      if (pixel != firstPixel) *severalColours = true;
    }
  }
  return hash;
}

bool BarsBlack(const GuardedFrame& frame) {
  for (int32_t row = 0; row < frame.height; ++row) {
    if (row >= kTopRows && row < kTopRows + kPictureRows) continue;
    for (int32_t x = 0; x < frame.width; ++x)
      if (frame.pixels[static_cast<size_t>(row) * frame.pitch + x] != 0) return false;
  }
  return true;
}

long ChangedPixels(const GuardedFrame& frame, const uint32_t* previous) {
  long changed = 0;
  for (int32_t row = 0; row < frame.height; ++row)
    for (int32_t x = 0; x < frame.width; ++x)
      changed += frame.pixels[static_cast<size_t>(row) * frame.pitch + x] !=
                 previous[row * frame.width + x];
  return changed;
}

void KeepFrame(const GuardedFrame& frame, uint32_t* copy) {
  for (int32_t row = 0; row < frame.height; ++row)
    std::memcpy(copy + row * frame.width, frame.pixels + static_cast<size_t>(row) * frame.pitch,
                sizeof(uint32_t) * frame.width);
}

// One frame's observations: the splash while it must be up, motion once it must be gone.
void ObserveFrame(const GuardedFrame& frame, int32_t index, DWORD elapsed, uint32_t* previous,
                  FrameStats* stats) {
  stats->guardFrames += CountTouchedGuards(frame) != 0;
  stats->barFrames += !BarsBlack(frame);
  bool severalColours = false;
  const uint64_t band =
      HashRows(frame, kTopRows + kSplashBandFirst, kTopRows + kSplashBandEnd, &severalColours);
  // The first frame shows the buffer that was cleared, not yet the stamped one.
  if (index >= 1 && elapsed < kSplashSurelyUp) {
    if (stats->splashFrames > 0 && band != stats->splashBand) ++stats->splashBandChanges;
    stats->splashBandFlat += !severalColours;
    stats->splashBand = band;
    ++stats->splashFrames;
  } else if (elapsed >= kSplashSurelyGone) {
    const long changed = ChangedPixels(frame, previous);
    ++stats->lateFrames;
    stats->lateUnchanged += changed == 0;
    stats->lateStill += changed < kWidth * kPictureRows / 50;  // under 2 % of the picture moved
    stats->lateSplashBand += band == stats->splashBand;
    if (stats->minChanged < 0 || changed < stats->minChanged) stats->minChanged = changed;
  }
  KeepFrame(frame, previous);
}

void CheckFrames(const FrameStats& stats, int32_t frames) {
  Check(stats.renderResults == 0, "RenderFrame returns 1", "%d other results", stats.renderResults);
  Check(stats.guardFrames == 0, "pixels beyond the width and the frame untouched",
        "in %d of %d frames", stats.guardFrames, frames);
  Check(stats.barFrames == 0, "letterbox bars black", "not so in %d frames", stats.barFrames);
  Check(stats.splashFrames >= 3 && stats.splashBandFlat == 0 && stats.splashBandChanges == 0,
        "the splash stands still while the first map is made",
        "%d splash frames, %d without text, %d with another text", stats.splashFrames,
        stats.splashBandFlat, stats.splashBandChanges);
  Check(stats.lateFrames >= 10 && stats.lateSplashBand == 0 && stats.lateUnchanged == 0 &&
            stats.lateStill == 0,
        "then the picture moves",
        "%d late frames: %d still the splash, %d unchanged, %d nearly still (least %ld)",
        stats.lateFrames, stats.lateSplashBand, stats.lateUnchanged, stats.lateStill,
        stats.minChanged);
}

// Renders on the real clock, pacing the frames a little, and clicks once the picture moves.
int32_t RenderForAWhile(const ModuleRecord* record, FrameStats* stats) {
  GuardedFrame frame;
  AudioFrame audio;
  static uint32_t previous[kWidth * kHeight];
  if (!MakeGuardedFrame(&frame, kWidth, kHeight, kPitch)) return 0;
  const DWORD start = GetTickCount();
  bool clicked = false;
  int32_t index = 0, firstLate = -1;
  for (; GetTickCount() - start < kRunLength || firstLate < 0 || index < firstLate + kTitlePolls;
       ++index) {
    const DWORD elapsed = GetTickCount() - start;
    // The host has no song until the splash is over, so that no title crosses the splash text.
    if (firstLate < 0 && elapsed >= kSplashSurelyGone) firstLate = index;
    testHost.titleAvailable = firstLate >= 0;
    testHost.authorAvailable = firstLate >= 0 && index >= firstLate + kPollFrames;
    FillTestAudio(index, &audio);
    stats->renderResults += CallEntry(record->RenderFrame, {Word(frame.pixels), kWidth, kHeight,
                                                            kPitch, Word(&audio)}) != 1;
    ObserveFrame(frame, index, elapsed, previous, stats);
    if (!clicked && elapsed >= kSplashSurelyGone) {
      // A host may pass anything to OnClick; the module ignores it and the caller cleans up.
      clicked = CallEntry(record->OnClick, {0x11111111u, 0x22222222u, 0x33333333u}) == 1;
    }
    Sleep(8);
  }
  Check(clicked, "OnClick with the host's arguments returns 1", "no click");
  FreeGuardedFrame(&frame);
  return index;
}

void CheckHostTexts() {
  Check(testHost.titleLookups >= 3 && testHost.authorLookups >= 2 && testHost.otherLookups == 0,
        "the song is asked for by its two keys", "title %d, author %d, other %d",
        testHost.titleLookups, testHost.authorLookups, testHost.otherLookups);
  Check(testHost.lent > 0 && testHost.released == testHost.lent && testHost.badReleases == 0,
        "every lent text released once", "lent %d, released %d, bad releases %d", testHost.lent,
        testHost.released, testHost.badReleases);
  Check(testHost.wrongObject == 0, "operations receive the query object", "%d calls with another",
        testHost.wrongObject);
}

void RunEntryPoints(const ModuleRecord* record, const char* settingsPath) {
  CallEntry(record->StartModule, {});
  CallEntry(record->StartModule, {});  // a second start changes nothing
  Check(CallEntry(record->ReadSettings, {Word(settingsPath)}) == 1, "ReadSettings returns 1",
        "other result");
  testHost.table = &kHostTable;
  Check(CallEntry(record->SetHostQuery, {Word(&testHost)}) == 0, "SetHostQuery returns 0",
        "other result");
  FrameStats stats;
  const int32_t frames = RenderForAWhile(record, &stats);
  std::printf("  %d frames\n", frames);
  CheckFrames(stats, frames);
  Check(CallEntry(record->WriteSettings, {Word(settingsPath)}) == 1, "WriteSettings returns 1",
        "other result");
  Check(CallEntry(record->StopModule, {}) == 1, "StopModule returns 1", "other result");
  // Stopping releases nothing, so a host that renders on afterwards gets frames as before.
  GuardedFrame frame;
  AudioFrame audio;
  FillTestAudio(0, &audio);
  const bool made = MakeGuardedFrame(&frame, kWidth, kHeight, kPitch);
  const uint32_t result = made ? CallEntry(record->RenderFrame, {Word(frame.pixels), kWidth,
                                                                 kHeight, kPitch, Word(&audio)})
                               : 0;
  Check(result == 1 && CountTouchedGuards(frame) == 0 && BarsBlack(frame),
        "a frame after StopModule", "result %u", result);
  if (made) FreeGuardedFrame(&frame);
}

}  // namespace

int RunHostChecks(const char* modulePath) {
  CheckCallingTool();
  LoadedModule module;
  Check(LoadModuleFile(modulePath, &module), "LoadLibrary", "error %lu", GetLastError());
  if (module.handle == nullptr) return 1;
  Check(module.QueryModule != nullptr, "QueryModule by its undecorated name", "not found");
  if (module.QueryModule == nullptr) return 1;
  ModuleRecord* record = module.QueryModule();
  CheckRecord(module, record);
  TempFolder folder;
  char settingsPath[MAX_PATH];
  if (!MakeTempFolder(&folder) || !TempFilePath(folder, "ravlo.ini", settingsPath) ||
      !WriteTextFile(settingsPath, kUserSettings)) {
    Check(false, "settings file in a temporary folder", "cannot write");
    return 1;
  }
  RunEntryPoints(record, settingsPath);
  char* firstWrite = ReadWholeFile(settingsPath);
  CallEntry(record->WriteSettings, {Word(settingsPath)});
  CheckWrittenSettings(settingsPath, firstWrite);
  std::free(firstWrite);
  CheckHostTexts();
  Check(entryCalls.callerCleanedViolations == 0,
        "entry points leave the stack to the caller (cdecl)", "%d calls popped their arguments",
        entryCalls.callerCleanedViolations);
  RemoveTempFolder(folder);
  FreeLibrary(module.handle);
  return CheckFailures() != 0 ? 1 : 0;
}
