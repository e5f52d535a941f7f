/*
 * Drives a module through its record on a clock that the run itself advances by 20 ms a frame, to
 * hash its pictures, time its calls or hash its move maps. A run writes the settings, switches the
 * clock, starts the module and reads the settings, in that order; then each frame sets the tick,
 * fills the audio and renders into a guarded block. Tick and audio depend only on the frame's
 * position, so two builds get the same input. Map fills come after the rendered frames, and a run
 * returns the number of lines it printed or -1.
 */
#include "tests/win32/frame_run.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tests/support/fast_rotation.h"

const char kSameResultSettings[] = RAVLO_FAST_ROTATION_SETTINGS
    "Particle Chance per Frame (0-100)=60\n"
    "Letter Box Percentage (10-100)=60\n"
    "Show Titles (True-False)=False\n"
    "Debug Scripts (True-False)=False\n";

// Needs pitch >= width. A 320 x 200 frame with pitch 333 takes 333 * 204 pixels, and its first
// picture pixel is at offset 666, after two guard rows. When the allocation fails only block is
// set, to null.
bool MakeGuardedFrame(GuardedFrame* frame, int32_t width, int32_t height, int32_t pitch) {
  const size_t pixels = static_cast<size_t>(pitch) * static_cast<size_t>(height + 2 * kGuardRows);
  frame->block = static_cast<uint32_t*>(std::malloc(pixels * sizeof(uint32_t)));
  if (frame->block == nullptr) return false;
  for (size_t i = 0; i < pixels; ++i) frame->block[i] = kGuardPixel;
  frame->pixels = frame->block + static_cast<size_t>(pitch) * kGuardRows;
  frame->width = width;
  frame->height = height;
  frame->pitch = pitch;
  return true;
}

void FreeGuardedFrame(GuardedFrame* frame) {
  std::free(frame->block);
  frame->block = nullptr;
  frame->pixels = nullptr;
}

long CountTouchedGuards(const GuardedFrame& frame) {
  long touched = 0;
  for (int32_t row = -kGuardRows; row < frame.height + kGuardRows; ++row) {
    const bool guardRow = row < 0 || row >= frame.height;
    // The signed cast matters for the upper guard rows: row -2 must give a negative offset from
    // pixels, back to the start of the block.
    const uint32_t* line = frame.pixels + static_cast<ptrdiff_t>(row) * frame.pitch;
    // A guard row is checked over its full pitch, a picture row only from width on. With 320 x 200
    // and pitch 333 that makes 4 * 333 + 200 * 13 = 3932 pixels.
    for (int32_t x = guardRow ? 0 : frame.width; x < frame.pitch; ++x)
      touched += line[x] != kGuardPixel;
  }
  return touched;
}

uint64_t HashFrame(const GuardedFrame& frame) {
  uint64_t hash = 14695981039346656037ull;
  for (int32_t row = 0; row < frame.height; ++row) {
    const uint32_t* line = frame.pixels + static_cast<size_t>(row) * frame.pitch;
    for (int32_t x = 0; x < frame.width; ++x) {
      // Bytes are taken by shifting, lowest first, so the hash does not depend on the machine's
      // byte order. Guard pixels are left out, so neither does it depend on the pitch.
      for (int shift = 0; shift < 32; shift += 8) {
        hash ^= (line[x] >> shift) & 0xFFu;
        hash *= 1099511628211ull;
      }
    }
  }
  return hash;
}

// Triangle waves of different periods under an envelope that swells and fades every 64 frames, so
// that the peak features rise and fall; spectra that fall off with frequency and pulse.
void FillTestAudio(int32_t frameIndex, AudioFrame* audio) {
  // A fixed pattern, so that no byte of hostWord is left uninitialised and different between runs.
  std::memset(audio->hostWord, 0x5A, sizeof audio->hostWord);
  const int32_t swell = frameIndex % 64 < 32 ? frameIndex % 64 : 64 - frameIndex % 64;  // 0..32
  for (int32_t i = 0; i < 512; ++i) {
    // A ramp from -128 to 127 that then jumps back; the right channel climbs and falls between
    // -100 and 100.
    const int32_t left = ((i * 5 + frameIndex * 9) % 256) - 128;
    const int32_t rightPhase = (i * 3 + frameIndex * 4) % 200;
    const int32_t right = (rightPhase < 100 ? rightPhase : 200 - rightPhase) * 2 - 100;
    // The factor runs from 4/36 to 36/36, so the result stays within int8_t. The right channel
    // uses the opposite factor: at swell 32 the left is at full height and the right at a ninth.
    audio->leftWave[i] = static_cast<int8_t>(left * (swell + 4) / 36);
    audio->rightWave[i] = static_cast<int8_t>(right * (36 - swell) / 36);
  }
  for (int32_t i = 0; i < 256; ++i) {
    // Results reach 255, and the cast keeps the low byte: i = 0 at swell 32 gives 255, stored as
    // -1. The right spectrum stays within 0..127.
    audio->leftSpectrum[i] = static_cast<int8_t>(((255 - i) * (swell + 8)) / 40);
    audio->rightSpectrum[i] = static_cast<int8_t>(((i * 7 + frameIndex) % 128) * swell / 32);
  }
}

bool WriteTextFile(const char* path, const char* text) {
  FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return false;
  const size_t length = std::strlen(text);
  const bool written = std::fwrite(text, 1, length, file) == length;
  // fclose stands first so that the file is closed even after a short write; its own result counts
  // too, since buffered data may fail only then.
  return std::fclose(file) == 0 && written;
}

namespace {

struct FrameSize {
  int32_t width, height, pitch, frames;
};
// The second size brings the splash back, discards the move maps and reallocates every buffer.
constexpr FrameSize kRunSizes[] = {{320, 200, 333, 330}, {256, 192, 260, 160}};
// The wrap falls inside the first size, after its splash: frame 204 has tick 0xFFFFFFF0 and frame
// 205 has tick 4.
constexpr uint32_t kRunStartTick = 0xFFFFF000u;  // 4096 ms before the tick count wraps
constexpr uint32_t kFrameMilliseconds = 20;
constexpr uint32_t kSplashMilliseconds = 1500;  // the first map of a size has this hold

// Renders the frames of one size; false when a guard pixel was touched.
bool RunFrameSize(const ClockedModule& module, const FrameSize& size, uint32_t* tick,
                  int32_t* frameIndex, int* lines, FILE* out) {
  GuardedFrame frame;
  if (!MakeGuardedFrame(&frame, size.width, size.height, size.pitch)) return false;
  AudioFrame audio;
  // Tick and frame index carry on from one size to the next, so the splash is measured from this
  // size's own start.
  const uint32_t sizeStart = *tick;
  bool guardsKept = true;
  for (int32_t i = 0; i < size.frames; ++i) {
    module.setTick(*tick);
    FillTestAudio(*frameIndex, &audio);
    module.record->RenderFrame(frame.pixels, frame.width, frame.height, frame.pitch, &audio);
    // A touched guard does not end the loop: the remaining frames are still rendered and printed,
    // and the failure is reported at the end.
    if (CountTouchedGuards(frame) != 0) guardsKept = false;
    // Unsigned subtraction holds across the wrap: 4 - 0xFFFFF000 is 4100. At 20 ms a frame the
    // first 75 frames are skipped, which leaves 255 lines for the first size and 85 for the
    // second.
    if (*tick - sizeStart >= kSplashMilliseconds) {
      std::fprintf(out, "%d %d %08x %016llx\n", size.width, size.height, *tick,
                   static_cast<unsigned long long>(HashFrame(frame)));
      ++*lines;
    }
    *tick += kFrameMilliseconds;
    ++*frameIndex;
  }
  FreeGuardedFrame(&frame);
  return guardsKept;
}

}  // namespace

int RunSameResultFrames(const ClockedModule& module, const char* settingsPath, FILE* out) {
  if (!WriteTextFile(settingsPath, kSameResultSettings)) return -1;
  uint32_t tick = kRunStartTick;
  // The clock is switched before StartModule, so the module already starts on the host's tick.
  module.useHostClock(tick);
  module.record->StartModule();
  module.record->ReadSettings(settingsPath);
  module.record->SetHostQuery(nullptr);
  int lines = 0;
  int32_t frameIndex = 0;
  for (const FrameSize& size : kRunSizes) {
    // The first size that fails ends the run; lines already written stay in out.
    if (!RunFrameSize(module, size, &tick, &frameIndex, &lines, out)) return -1;
  }
  return lines;
}

namespace {

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

double Mean(const std::vector<double>& values) {
  double sum = 0;
  for (double v : values) sum += v;
  return values.empty() ? 0 : sum / static_cast<double>(values.size());
}

// The middle value (the upper one of an even count); sorts the values.
double Median(std::vector<double>& values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  // Four values give index 2, the third smallest.
  return values[values.size() / 2];
}

// Every move script's whole map, timed one by one; a script whose map could not be completed is
// left out.
std::vector<double> TimedMapFills(const ClockedModule& module) {
  std::vector<double> fills;
  // Without the fill functions the list stays empty, and Mean and Median then report 0.
  if (module.moveScriptCount == nullptr || module.fillMoveMap == nullptr) return fills;
  const int32_t scripts = module.moveScriptCount();
  for (int32_t i = 0; i < scripts; ++i) {
    const auto start = std::chrono::steady_clock::now();
    if (module.fillMoveMap(i) != 0) fills.push_back(MillisecondsSince(start));
  }
  return fills;
}

// The start of the timed run and of the map hashes: the settings written and read, the module on
// the host's clock from tick, and a 640 x 480 host frame; false when any of it failed.
bool StartAt640x480(const ClockedModule& module, const char* settingsPath, uint32_t tick,
                    GuardedFrame* frame) {
  if (!WriteTextFile(settingsPath, kSameResultSettings)) return false;
  module.useHostClock(tick);
  module.record->StartModule();
  module.record->ReadSettings(settingsPath);
  module.record->SetHostQuery(nullptr);
  // The frame is allocated last, so an earlier failure leaves the caller nothing to free.
  return MakeGuardedFrame(frame, 640, 480, 640);
}

}  // namespace

int RunTimedFrames(const ClockedModule& module, const char* settingsPath, FILE* out) {
  uint32_t tick = 1000;
  GuardedFrame frame;
  if (!StartAt640x480(module, settingsPath, tick, &frame)) return -1;
  AudioFrame audio;
  constexpr size_t kFramesAfter = 600;
  std::vector<double> splash, after;
  // The loop counts only frames after the splash: 75 splash frames and then 600 more, 675 in all.
  for (int32_t i = 0; after.size() < kFramesAfter; ++i) {
    module.setTick(tick);
    FillTestAudio(i, &audio);
    const auto start = std::chrono::steady_clock::now();
    module.record->RenderFrame(frame.pixels, frame.width, frame.height, frame.pitch, &audio);
    (tick - 1000 < kSplashMilliseconds ? splash : after).push_back(MillisecondsSince(start));
    tick += kFrameMilliseconds;
  }
  FreeGuardedFrame(&frame);
  std::vector<double> fills = TimedMapFills(module);
  // The first frame has an elapsed time of 0 and so always lands in splash, which makes index 0
  // valid.
  const double first = splash[0];
  const std::vector<double> laterSplash(splash.begin() + 1, splash.end());
  std::fprintf(out,
               "splash frames %zu mean %.3f ms (first %.3f ms, the others %.3f ms); frames %zu "
               "mean %.3f ms median %.3f ms; map fills %zu mean %.3f ms median %.3f ms\n",
               splash.size(), Mean(splash), first, Mean(laterSplash), after.size(), Mean(after),
               Median(after), fills.size(), Mean(fills), Median(fills));
  module.record->StopModule();
  return 1;
}

int RunTimedFullHdFrames(const ClockedModule& module, const char* settingsPath, FILE* out) {
  if (module.limitWorkers == nullptr) return -1;
  uint32_t tick = 1000;
  if (!WriteTextFile(settingsPath, kSameResultSettings)) return -1;
  module.useHostClock(tick);
  // The limit is set before the module starts, so that start and frames alike run under it; after
  // StopModule it goes back to 0, the machine's own.
  module.limitWorkers(1);
  module.record->StartModule();
  module.record->ReadSettings(settingsPath);
  module.record->SetHostQuery(nullptr);
  GuardedFrame frame;
  if (!MakeGuardedFrame(&frame, 1920, 1080, 1920)) return -1;
  AudioFrame audio;
  constexpr size_t kFramesAfter = 300;
  std::vector<double> after;
  for (int32_t i = 0; after.size() < kFramesAfter; ++i) {
    module.setTick(tick);
    FillTestAudio(i, &audio);
    const auto start = std::chrono::steady_clock::now();
    module.record->RenderFrame(frame.pixels, frame.width, frame.height, frame.pitch, &audio);
    // The 75 splash frames are rendered but their times dropped, so 375 frames are drawn for 300
    // values.
    if (tick - 1000 >= kSplashMilliseconds) after.push_back(MillisecondsSince(start));
    tick += kFrameMilliseconds;
  }
  FreeGuardedFrame(&frame);
  std::fprintf(out, "1920x1080 one thread: frames %zu mean %.3f ms median %.3f ms\n", after.size(),
               Mean(after), Median(after));
  module.record->StopModule();
  module.limitWorkers(0);
  return 1;
}

int RunMapHashes(const ClockedModule& module, const char* settingsPath, FILE* out) {
  if (module.moveScriptCount == nullptr || module.fillMoveMap == nullptr ||
      module.hashMoveMap == nullptr)
    return -1;
  uint32_t tick = 1000;
  GuardedFrame frame;
  if (!StartAt640x480(module, settingsPath, tick, &frame)) return -1;
  AudioFrame audio;
  // The bound is inclusive: 76 frames are rendered, the last at 1500 ms, the first moment past the
  // splash.
  for (int32_t i = 0; tick - 1000 <= kSplashMilliseconds; ++i) {
    module.setTick(tick);
    FillTestAudio(i, &audio);
    module.record->RenderFrame(frame.pixels, frame.width, frame.height, frame.pitch, &audio);
    tick += kFrameMilliseconds;
  }
  FreeGuardedFrame(&frame);
  int lines = 0;
  for (int32_t i = 0; i < module.moveScriptCount(); ++i) {
    // A skipped script leaves a gap in the printed indexes, so the other lines keep their script's
    // number.
    if (module.fillMoveMap(i) == 0) continue;
    // hashMoveMap takes no index, so it has to follow the fill of script i directly, before the
    // next fill.
    std::fprintf(out, "%d %016llx\n", i, static_cast<unsigned long long>(module.hashMoveMap()));
    ++lines;
  }
  module.record->StopModule();
  return lines;
}
