// What the text tests share: a letterboxed host frame with its picture, a host whose query object
// counts its calls and checks that every text it handed out comes back, reference masks drawn
// line by line, and the extent of the ink in a mask.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "module/frame.h"
#include "module/intensity_buffers.h"
#include "module/module_record.h"
#include "module/module_state.h"
#include "module/settings.h"
#include "text/overlays.h"
#include "text/text_state.h"
#include "text/text_surface.h"

namespace text_test {

// The colour of Palette entry 255 in these tests, so that overlay pixels can be told apart.
constexpr uint32_t kOverlayColour = 0x00ABCDEF;

// A host frame of width x height pixels with `extraRows` sentinel rows below it that nothing may
// touch, recorded as the current frame with the given letterbox percentage, and its picture.
struct HostFrame {
  std::vector<uint32_t> pixels;
  AudioFrame audio{};
  int32_t width = 0;
  int32_t height = 0;
  int32_t extraRows = 0;

  void Open(int32_t frameWidth, int32_t frameHeight, int32_t letterBoxPercent, int32_t extra = 4) {
    width = frameWidth;
    height = frameHeight;
    extraRows = extra;
    pixels.assign(static_cast<size_t>(width) * (height + extraRows), 0);
    RecordFrameGeometry(pixels.data(), width, height, width, &audio, letterBoxPercent);
    EnsureIntensityBuffers();
  }
  void Clear() {
    std::fill(pixels.begin(), pixels.begin() + static_cast<long>(width) * height, 0u);
  }
  int32_t OverlayPixels() const {
    int32_t count = 0;
    for (int64_t i = 0; i < static_cast<int64_t>(width) * height; ++i)
      count += pixels[i] == kOverlayColour;
    return count;
  }
  bool SentinelRowsUntouched() const {
    for (size_t i = static_cast<size_t>(width) * height; i < pixels.size(); ++i)
      if (pixels[i] != 0) return false;
    return true;
  }
  // Host rows that hold at least one overlay pixel: the first and one past the last (0, 0 if none).
  std::pair<int32_t, int32_t> OverlayRows() const {
    int32_t first = -1, last = -1;
    for (int32_t r = 0; r < height; ++r)
      for (int32_t c = 0; c < width; ++c)
        if (pixels[static_cast<size_t>(r) * width + c] == kOverlayColour) {
          if (first < 0) first = r;
          last = r;
        }
    return first < 0 ? std::pair<int32_t, int32_t>{0, 0}
                     : std::pair<int32_t, int32_t>{first, last + 1};
  }
};

// Bytes of the front picture that hold `value`.
inline int64_t PictureBytesWith(uint8_t value) {
  const IntensityBuffers& b = intensityBuffers;
  int64_t count = 0;
  for (int64_t i = 0; i < static_cast<int64_t>(b.bufferWidth) * b.bufferHeight; ++i)
    count += b.front[i] == value;
  return count;
}

// The guard bytes after the front picture, which no stamp may reach.
inline bool FrontTrailingGuardClear() {
  const IntensityBuffers& b = intensityBuffers;
  const uint8_t* end = b.front + static_cast<size_t>(b.bufferWidth) * b.bufferHeight;
  for (int32_t i = 0; i < b.bufferWidth + 1; ++i)
    if (end[i] != 0) return false;
  return true;
}

// The box around the non-zero bytes of a width x height mask; empty when there are none.
struct InkBox {
  int32_t left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
  bool empty = true;
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
};
inline InkBox InkOf(const uint8_t* mask, int32_t width, int32_t height) {
  InkBox box;
  for (int32_t r = 0; r < height; ++r)
    for (int32_t c = 0; c < width; ++c) {
      if (mask[static_cast<size_t>(r) * width + c] == 0) continue;
      if (box.empty) box = InkBox{c, r, c + 1, r + 1, false};
      box.left = std::min(box.left, c);
      box.right = std::max(box.right, c + 1);
      box.top = std::min(box.top, r);
      box.bottom = std::max(box.bottom, r + 1);
    }
  return box;
}

inline std::vector<uint8_t> MaskOf(int slot) {
  const TextSurface& s = textState.surfaces[slot];
  if (s.mask == nullptr) return {};
  return std::vector<uint8_t>(s.mask, s.mask + static_cast<size_t>(s.width) * s.height);
}

// One line of a reference drawing: the font and where the line goes.
struct Line {
  int32_t points;
  int32_t x;
  int32_t y;
  std::string text;
  int32_t align = kTextAlignLeft;
};

// Draws the lines into `slot` afresh at width x height and returns its mask. The slot must be one
// the code under test does not use at that moment.
inline std::vector<uint8_t> ReferenceMask(int slot, int32_t width, int32_t height,
                                          const std::vector<Line>& lines) {
  InvalidateTextSurface(slot);
  EXPECT_EQ(PrepareTextSurface(width, height, slot), 1);
  for (const Line& line : lines) {
    SetSurfaceFont(slot, kOverlayFace, line.points, kOverlayWeight);
    EXPECT_EQ(DrawSurfaceText(slot, line.x, line.y, line.text.c_str(), line.align), 1) << line.text;
  }
  CaptureTextMask(slot);
  return MaskOf(slot);
}

// A host query object. Every lookup is counted; an answer is a fresh copy that the module must
// give back exactly once; a key without an answer (or answered with nullopt) gives null.
struct FakeHost;
struct FakeHostObject {
  HostQuery query;  // first, so the module's pointer is the object's pointer
  FakeHost* owner;
};
struct FakeHost {
  HostQueryTable table;
  FakeHostObject object;
  std::map<std::string, std::optional<std::string>> answers;
  std::vector<std::string> keysAsked;
  std::vector<char*> outstanding;
  int32_t releases = 0;
  int32_t strayReleases = 0;  // texts given back that were not handed out, or twice

  FakeHost() : table{nullptr, &Lookup, &Release}, object{{&table}, this} {}
  FakeHost(const FakeHost&) = delete;
  ~FakeHost() {
    for (char* text : outstanding) std::free(text);
  }
  HostQuery* Query() { return &object.query; }
  void AnswerBoth(const std::string& text) {
    answers = {{"currentsongtitle", text}, {"currentsongauthor", text}};
  }
  int32_t Lookups() const { return static_cast<int32_t>(keysAsked.size()); }

  static FakeHost* From(HostQuery* q) { return reinterpret_cast<FakeHostObject*>(q)->owner; }
  static const char* Lookup(HostQuery* q, const char* key) {
    FakeHost* host = From(q);
    host->keysAsked.push_back(key);
    auto found = host->answers.find(key);
    if (found == host->answers.end() || !found->second) return nullptr;
    char* copy = static_cast<char*>(std::malloc(found->second->size() + 1));
    std::memcpy(copy, found->second->c_str(), found->second->size() + 1);
    host->outstanding.push_back(copy);
    return copy;
  }
  static void Release(HostQuery* q, const char* text) {
    FakeHost* host = From(q);
    for (auto it = host->outstanding.begin(); it != host->outstanding.end(); ++it)
      if (*it == text) {
        std::free(*it);
        host->outstanding.erase(it);
        ++host->releases;
        return;
      }
    ++host->strayReleases;
  }
};

// Every text handed out came back, once.
inline void ExpectAllReleased(const FakeHost& host) {
  EXPECT_TRUE(host.outstanding.empty()) << host.outstanding.size() << " texts kept";
  EXPECT_EQ(host.strayReleases, 0);
}

// Starts every test from a freshly loaded module and leaves none of its memory behind.
class TextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetModuleState();
    settings.showTitles = 1;
    currentPalette.entries[255] = kOverlayColour;
  }
  void TearDown() override { ResetModuleState(); }
  HostFrame frame;
};

}  // namespace text_test
