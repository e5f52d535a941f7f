// The page's host of the module: what a host program does on the other platforms (start the
// module, read the settings, hand it frames and audio records, answer its title queries), with
// every entry point exported to the page's JavaScript under a "ravlo_" name.
//
// The module and its library live in the one WebAssembly instance: scripts are files in the
// in-memory file system (the shipped library under /library, the page's own under the same
// folders), and the settings file is a file there that the page keeps in the browser's storage.
#include <emscripten.h>
#include <wasm_simd128.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/common/audio_frames.h"
#include "host/common/audio_source.h"
#include "host/common/flash_guard.h"
#include "host/common/host_query.h"
#include "host/common/render_size.h"
#include "module/host_control.h"
#include "module/module_record.h"
#include "module/worker_pool.h"
#include "platform/platform.h"
#include "web/glue/live_keys.h"

namespace {

// The largest frame the page asks for: an 8K screen (7680 x 4320) in either orientation. Larger
// sizes are refused, so that a wrong size from a page cannot ask the module for gigabytes; memory
// that cannot be had refuses the frame as well.
constexpr int32_t kMaxFrameSide = 8192;
constexpr int64_t kMaxFramePixels = 7680 * 4320;
// The audio record analysis runs at this frame rate's level fall; the page renders at about this.
constexpr int kPageFramesPerSecond = 60;
// The canvas bytes are kept in two places, so that a worker of the page can copy one frame out of
// shared memory while the next is rendered into the other; the second is made only when asked for.
constexpr int32_t kCanvasSlots = 2;

struct WebHost {
  ModuleRecord* record = nullptr;
  bool started = false;
  uint32_t* frame = nullptr;          // the module's 0x00RRGGBB pixels, width x height
  uint32_t* rgba[kCanvasSlots] = {};  // the same pixels in the canvas's byte order, alpha opaque
  int32_t width = 0;
  int32_t height = 0;
  AudioFrame audio{};
  AudioFrameBuilder builder;
  bool builderReady = false;
  AudioSource track;  // the demo track, read by position
  AudioSource live;   // the newest samples of a live input
  HostTitles titles;
  std::string settingsPath;
  FlashGuard flashGuard;  // on unless the settings key or the page turn it off
};
WebHost host;

void EnsureBuilder() {
  if (host.builderReady) return;
  InitAudioFrameBuilder(&host.builder, kPageFramesPerSecond);
  host.builderReady = true;
}

// Canvas pixels are the bytes R, G, B, A in memory; the module's words are 0x00RRGGBB, which a
// little-endian machine keeps as B, G, R, 0. Four pixels at a time by a byte shuffle, the rest one
// by one, rows first .. end - 1, into the slot's bytes that slot points to.
void ConvertRowsToCanvasBytes(int32_t first, int32_t end, void* slot) {
  const size_t width = static_cast<size_t>(host.width);
  const uint32_t* in = host.frame;
  uint32_t* out = host.rgba[*static_cast<int32_t*>(slot)];
  const v128_t alpha = wasm_i32x4_splat(static_cast<int32_t>(0xFF000000u));
  size_t i = static_cast<size_t>(first) * width;
  const size_t stop = static_cast<size_t>(end) * width;
  for (; i + 4 <= stop; i += 4) {
    const v128_t p = wasm_v128_load(in + i);
    const v128_t rgb =
        wasm_i8x16_shuffle(p, p, 2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
    wasm_v128_store(out + i, wasm_v128_or(rgb, alpha));
  }
  for (; i < stop; ++i) {
    const uint32_t p = in[i];
    out[i] = 0xFF000000u | ((p & 0xFFu) << 16) | (p & 0xFF00u) | ((p >> 16) & 0xFFu);
  }
}

// Over the worker pool where the frame is large enough for it, as the module's own passes are.
void ConvertToCanvasBytes(int32_t slot) {
  RunInBands(host.height, RowsForThreads(host.width), ConvertRowsToCanvasBytes, &slot);
}

void FreeFrame() {
  std::free(host.frame);
  host.frame = nullptr;
  for (uint32_t*& bytes : host.rgba) {
    std::free(bytes);
    bytes = nullptr;
  }
}

// The module's pixels and the slot's canvas bytes for a frame size (a new size drops every slot);
// false (and none kept) when the memory cannot be had.
bool SizeFrame(int32_t width, int32_t height, int32_t slot) {
  if (width != host.width || height != host.height) FreeFrame();
  host.width = width;
  host.height = height;
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  if (host.frame == nullptr)
    host.frame = static_cast<uint32_t*>(std::calloc(count, sizeof(uint32_t)));
  if (host.rgba[slot] == nullptr)
    host.rgba[slot] = static_cast<uint32_t*>(std::calloc(count, sizeof(uint32_t)));
  if (host.frame != nullptr && host.rgba[slot] != nullptr) return true;
  FreeFrame();
  return false;
}

// One frame with the present audio record, its canvas bytes in the slot; null when the size or
// the slot is out of range or the module is not started.
uint8_t* RenderIntoSlot(int32_t width, int32_t height, int32_t slot) {
  if (!host.started || width < 1 || height < 1 || width > kMaxFrameSide || height > kMaxFrameSide ||
      static_cast<int64_t>(width) * height > kMaxFramePixels || slot < 0 || slot >= kCanvasSlots ||
      !SizeFrame(width, height, slot))
    return nullptr;
  host.record->RenderFrame(host.frame, width, height, width, &host.audio);
  GuardFlashFrame(&host.flashGuard, host.frame, width, height, width, PlatformTick() / 1000.0);
  LiveAfterFrame();
  ConvertToCanvasBytes(slot);
  return reinterpret_cast<uint8_t*>(host.rgba[slot]);
}

}  // namespace

extern "C" {

// Starts the module with its scripts under scriptsFolder: on the virtual clock at startTick when
// virtualClock is set, else on the page's clock. The settings file is read (and completed) at
// settingsPath, where the missing keys are added. Returns 0 when the module was already started or
// the folder cannot be entered.
EMSCRIPTEN_KEEPALIVE int ravlo_start(const char* scriptsFolder, const char* settingsPath,
                                     int virtualClock, uint32_t startTick) {
  if (host.started || scriptsFolder == nullptr || settingsPath == nullptr) return 0;
  if (chdir(scriptsFolder) != 0) return 0;
  mkdir("/editor", 0755);  // where the editor's scripts are compiled from
  if (virtualClock)
    PlatformUseVirtualClock(startTick);
  else
    PlatformUseRealClock();
  host.record = QueryModule();
  host.settingsPath = settingsPath;
  InitHostTitles(&host.titles, "", "");
  host.record->StartModule();
  // Written back at once, as a host saves its settings: the module completes the keys that are
  // missing with their defaults and keeps every value the user set.
  host.record->ReadSettings(host.settingsPath.c_str());
  host.record->WriteSettings(host.settingsPath.c_str());
  host.record->SetHostQuery(&host.titles.query);
  host.flashGuard.on = FlashGuardSetting(host.settingsPath.c_str());
  host.started = true;
  return 1;
}

// Reads the settings file again, after the page changed it.
EMSCRIPTEN_KEEPALIVE void ravlo_read_settings() {
  if (host.started) host.record->ReadSettings(host.settingsPath.c_str());
}

// Writes one setting into the settings file, as a host's settings dialog would, and has the
// module read the file again. Returns 1 when the file was written.
EMSCRIPTEN_KEEPALIVE int ravlo_write_setting(const char* key, const char* value) {
  if (!host.started || key == nullptr || value == nullptr) return 0;
  const bool written = PlatformWriteProfileString("ravlo", key, value, host.settingsPath.c_str());
  host.record->ReadSettings(host.settingsPath.c_str());
  return written ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE void ravlo_set_titles(const char* title, const char* artist) {
  host.titles.title = title != nullptr ? title : "";
  host.titles.artist = artist != nullptr ? artist : "";
}

// The virtual clock's tick for the next frame; it does nothing on the page's clock.
EMSCRIPTEN_KEEPALIVE void ravlo_set_tick(uint32_t tick) {
  if (PlatformVirtualClockActive()) PlatformSetVirtualTick(tick);
}

EMSCRIPTEN_KEEPALIVE int ravlo_virtual_clock() { return PlatformVirtualClockActive() ? 1 : 0; }

// Renders one frame with the present audio record. Returns the canvas bytes (width x height x 4),
// or null when the size is out of range or the module is not started.
EMSCRIPTEN_KEEPALIVE uint8_t* ravlo_render(int32_t width, int32_t height) {
  return RenderIntoSlot(width, height, 0);
}

// The same, with the canvas bytes in slot 0 or 1 (kCanvasSlots), for a page whose worker copies
// the frame before out of the other while this one is rendered.
EMSCRIPTEN_KEEPALIVE uint8_t* ravlo_render_slot(int32_t width, int32_t height, int32_t slot) {
  return RenderIntoSlot(width, height, slot);
}

// The flash guard: on or off (kept in the settings file's host key), and strict for viewers who
// ask for reduced motion. Returns the frames it has softened so far.
EMSCRIPTEN_KEEPALIVE double ravlo_flash_guard(int on, int strict) {
  if (on >= 0 && host.started) {
    host.flashGuard.on = on != 0;
    PlatformWriteProfileString(kFlashGuardSection, kFlashGuardKey, on != 0 ? "True" : "False",
                               host.settingsPath.c_str());
  }
  if (strict >= 0) host.flashGuard.strict = strict != 0;
  return static_cast<double>(host.flashGuard.softened);
}

EMSCRIPTEN_KEEPALIVE int ravlo_flash_guard_on() { return host.flashGuard.on ? 1 : 0; }

// The module's own pixels of the last frame (0x00RRGGBB), for hashes.
EMSCRIPTEN_KEEPALIVE uint32_t* ravlo_frame_pixels() { return host.frame; }

EMSCRIPTEN_KEEPALIVE void ravlo_click() {
  if (host.started) host.record->OnClick();
}

EMSCRIPTEN_KEEPALIVE void ravlo_stop() {
  if (host.started) host.record->StopModule();
}

// ---- audio -----------------------------------------------------------------------------------

// The record the next frames get, as a host hands it over: 1540 bytes.
EMSCRIPTEN_KEEPALIVE uint8_t* ravlo_audio_record() {
  return reinterpret_cast<uint8_t*>(&host.audio);
}

EMSCRIPTEN_KEEPALIVE float* ravlo_track_right() { return host.track.right.data(); }
EMSCRIPTEN_KEEPALIVE int32_t ravlo_track_samples() {
  return static_cast<int32_t>(host.track.left.size());
}

// The demo track of the other hosts, made here sample by sample: one full loop. Its title and
// artist become the song's, as in the other hosts.
EMSCRIPTEN_KEEPALIVE float* ravlo_track_demo(int32_t sampleRate) {
  host.track = AudioSource{};
  SynthesiseDemoTrack(kDemoLoopSeconds, sampleRate, &host.track);
  host.track.loops = true;
  host.titles.title = host.track.title;
  host.titles.artist = host.track.artist;
  return host.track.left.data();
}

// Room for a demo track made elsewhere (the page's worker makes it, so that the page is not held
// up): the page writes the samples into the two channels and then calls ravlo_track_ready.
EMSCRIPTEN_KEEPALIVE float* ravlo_track_reserve(int32_t samples, int32_t sampleRate) {
  if (samples < 1 || sampleRate < 1) return nullptr;
  host.track = AudioSource{};
  host.track.left.assign(static_cast<size_t>(samples), 0.0f);
  host.track.right.assign(static_cast<size_t>(samples), 0.0f);
  host.track.sampleRate = sampleRate;
  return host.track.left.data();
}

// The reserved track is complete: it loops, and its title and artist become the song's.
EMSCRIPTEN_KEEPALIVE void ravlo_track_ready(const char* title, const char* artist) {
  host.track.loops = true;
  host.track.title = title != nullptr ? title : "";
  host.track.artist = artist != nullptr ? artist : "";
  host.titles.title = host.track.title;
  host.titles.artist = host.track.artist;
}

// The demo track's title and artist, for a track made elsewhere.
EMSCRIPTEN_KEEPALIVE const char* ravlo_track_title() { return host.track.title.c_str(); }
EMSCRIPTEN_KEEPALIVE const char* ravlo_track_artist() { return host.track.artist.c_str(); }

// The record of the track at a position in seconds, as ravlo-render makes the record of a frame.
EMSCRIPTEN_KEEPALIVE void ravlo_audio_from_track(double seconds) {
  EnsureBuilder();
  if (host.track.left.empty()) return;
  const long long centre = static_cast<long long>(seconds * host.track.sampleRate);
  BuildAudioFrameAt(&host.builder, host.track, centre, &host.audio);
}

// The record of the frame k of a run at fps frames a second, exactly as ravlo-render makes it.
EMSCRIPTEN_KEEPALIVE void ravlo_audio_from_track_frame(double k, int32_t fps) {
  EnsureBuilder();
  if (host.track.left.empty() || fps < 1) return;
  const long long centre = FrameCentreSample(static_cast<long long>(k), fps, host.track.sampleRate);
  BuildAudioFrameAt(&host.builder, host.track, centre, &host.audio);
}

// Room for the newest samples of a live input (a microphone or any audio node of the page).
EMSCRIPTEN_KEEPALIVE float* ravlo_live_reserve(int32_t samples, int32_t sampleRate) {
  if (samples < 1 || sampleRate < 1) return nullptr;
  host.live.left.assign(static_cast<size_t>(samples), 0.0f);
  host.live.right.assign(static_cast<size_t>(samples), 0.0f);
  host.live.sampleRate = sampleRate;
  host.live.loops = false;
  return host.live.left.data();
}

EMSCRIPTEN_KEEPALIVE float* ravlo_live_right() { return host.live.right.data(); }

// The record of the newest samples: the analysis window ends where the input ends.
EMSCRIPTEN_KEEPALIVE void ravlo_audio_from_live() {
  EnsureBuilder();
  const long long held = static_cast<long long>(host.live.left.size());
  if (held == 0) return;
  const double step = static_cast<double>(host.live.sampleRate) / kAnalysisRate;
  const long long reach = static_cast<long long>(step * (kWaveSamples / 2 + 1)) + 64;
  BuildAudioFrameAt(&host.builder, host.live, held - reach, &host.audio);
}

// ---- live keys -------------------------------------------------------------------------------

// The next script of the kind (step 1, the module's own pick) or the previous one it showed (-1).
EMSCRIPTEN_KEEPALIVE void ravlo_step(int32_t kind, int32_t step) {
  if (kind < 0 || kind >= kScriptKindCount) return;
  if (step < 0)
    LivePrevious(static_cast<ScriptKind>(kind));
  else
    LiveNext(static_cast<ScriptKind>(kind));
}

EMSCRIPTEN_KEEPALIVE void ravlo_lock(int32_t kind, int locked) {
  if (kind >= 0 && kind < kScriptKindCount) LiveLock(static_cast<ScriptKind>(kind), locked != 0);
}

EMSCRIPTEN_KEEPALIVE int ravlo_locked(int32_t kind) {
  return kind >= 0 && kind < kScriptKindCount && LiveLocked(static_cast<ScriptKind>(kind)) ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE const char* ravlo_script_name(int32_t kind) {
  if (kind < 0 || kind >= kScriptKindCount) return "";
  return LiveScriptName(static_cast<ScriptKind>(kind));
}

// The size a picture shown at width x height is rendered at before the canvas scales it up, by
// the rule ravlo-render uses: width in the low 16 bits, height in the high ones.
EMSCRIPTEN_KEEPALIVE uint32_t ravlo_default_render_size(int32_t width, int32_t height) {
  if (width < 1 || height < 1 || width > kMaxFrameSide || height > kMaxFrameSide) return 0;
  const RenderSize size = DefaultRenderSize(width, height);
  return static_cast<uint32_t>(size.width) | (static_cast<uint32_t>(size.height) << 16);
}

// Starts the change of a kind to the library's script of that name, with a fade (a locked kind
// stays locked, on it); 0 when there is no such script.
EMSCRIPTEN_KEEPALIVE int ravlo_show(int32_t kind, const char* name) {
  if (!host.started || kind < 0 || kind >= kScriptKindCount || name == nullptr) return 0;
  Script* script = HostFindScript(static_cast<ScriptKind>(kind), name);
  return script != nullptr && HostSwitchScript(static_cast<ScriptKind>(kind), script, false) ? 1
                                                                                             : 0;
}

// Leaves a script out of its kind's choice (a kept script the visitor deleted), or takes it back.
EMSCRIPTEN_KEEPALIVE void ravlo_exclude(int32_t kind, const char* name, int excluded) {
  if (!host.started || kind < 0 || kind >= kScriptKindCount || name == nullptr) return;
  Script* script = HostFindScript(static_cast<ScriptKind>(kind), name);
  if (script != nullptr) HostExcludeScript(static_cast<ScriptKind>(kind), script, excluded != 0);
}

EMSCRIPTEN_KEEPALIVE int ravlo_particles_running() { return LiveParticlesRunning(); }

// The wasm heap's size in bytes, which the page watches for growth.
EMSCRIPTEN_KEEPALIVE double ravlo_heap_bytes() {
  return static_cast<double>(EM_ASM_DOUBLE({ return wasmMemory.buffer.byteLength; }));
}

// The threads that share a frame's passes, the caller included (1 in a module without threads).
EMSCRIPTEN_KEEPALIVE int32_t ravlo_threads() { return WorkerPoolThreads(); }

}  // extern "C"
