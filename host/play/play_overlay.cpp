// The overlay, drawn with the hosts' text labeller on darkened boxes so that it reads on any
// picture.
#include "host/play/play_overlay.h"

#include <SDL.h>

#include <algorithm>

#include "host/common/text_label.h"

namespace {

// The text is a thirtieth of the frame's height, but never below a size that still reads: the
// frame is scaled up to the window, at least twice for a window of 800x600 and more.
constexpr int kSmallestText = 9;
// Colours are 0xRRGGBB. Both text colours must stay above the brightness limits in
// ErrorTextPixels, or error text would no longer be counted there.
constexpr uint32_t kTextColour = 0xFFFFFF;
constexpr uint32_t kErrorColour = 0xFFD0D0;

// Indexed by the numeric value of ScriptKind, so the order must follow that enum.
const char* const kKindLabels[kScriptKindCount] = {"Move:", "Color:", "Wave:", "Particle:"};

// Darkens a box of the picture to a quarter, tinted red for errors.
void DarkenBox(uint32_t* pixels, int width, int height, int pitch, int left, int top, int boxWidth,
               int boxHeight, bool error) {
  // The bounds clip the box to the picture, so it may start above or run past an edge. The pitch
  // counts pixels, not bytes.
  for (int y = std::max(0, top); y < std::min(height, top + boxHeight); ++y)
    for (int x = std::max(0, left); x < std::min(width, left + boxWidth); ++x) {
      uint32_t& p = pixels[static_cast<size_t>(y) * pitch + x];
      // The shift divides all three channels at once, and the mask drops the bits that slid in
      // from the neighbouring channel: 0x80FF40 becomes 0x203F10.
      p = (p >> 2) & 0x3F3F3F;
      // Red is at most 0x3F by now, so it ends between 0x60 and 0x7F while green stays below 0x40.
      // ErrorTextPixels recognises the box by these ranges.
      if (error) p |= 0x600000;
    }
}

// Cuts a long text into lines that fit the width as the labeller draws them, at spaces where it
// can, else wherever the width ends (a long path has no spaces).
std::vector<std::string> Wrapped(TextLabeller* labeller, const std::string& text, int width) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    // At least one character a line, however narrow the frame; the advances add up as drawn.
    // A line breaks between characters, never inside one of several bytes.
    size_t n = 0, next = at;
    NextCharacter(text, &next);
    int used = TextAdvance(labeller, text.substr(at, next - at));
    for (n = next - at; at + n < text.size(); n = next - at) {
      size_t start = next;
      NextCharacter(text, &next);
      used += TextAdvance(labeller, text.substr(start, next - start));
      if (used > width) break;
    }
    if (at + n < text.size()) {
      size_t space = text.rfind(' ', at + n);
      if (space != std::string::npos && space > at) n = space - at + 1;
    }
    lines.push_back(text.substr(at, n));
    at += n;
  }
  return lines;
}

void DrawLines(PlayOverlay* o, uint32_t* pixels, int width, int height, int pitch, int top,
               const std::vector<std::string>& lines, bool error) {
  // Lines are a quarter taller than the text, and the box gets half a line extra. It is darkened
  // first, as it would otherwise dim the text too.
  int line = o->pixelHeight * 5 / 4;
  DarkenBox(pixels, width, height, pitch, 0, top, width,
            line * static_cast<int>(lines.size()) + line / 2, error);
  for (size_t i = 0; i < lines.size(); ++i)
    DrawLabel(o->labeller, pixels, width, height, pitch, o->pixelHeight / 2,
              top + line * static_cast<int>(i + 1), lines[i], error ? kErrorColour : kTextColour);
}

bool FitFont(PlayOverlay* o, int height) {
  int wanted = std::max(kSmallestText, height / 30);
  if (o->labeller != nullptr && o->pixelHeight == wanted) return true;
  CloseTextLabeller(o->labeller);
  o->labeller = OpenTextLabeller(wanted);
  o->pixelHeight = wanted;
  return o->labeller != nullptr;
}

}  // namespace

const std::vector<std::string>& LiveKeyLines() {
  static const std::vector<std::string> kLines = {
      "M / C / W / P    next move / color / waveform / particle script (Shift: previous)",
      "L, then M C W P   lock or unlock that kind's script",
      "B, then M C W P   ban that kind's script (never picked again)",
      "S, then M C W P   mark or unmark that kind's script as a favourite",
      "R   random cut of everything     F   full screen     click   script names",
      "I   next capture source     Space   pause     F12   screenshot",
      "F1 or H   this help     Esc   quit",
  };
  return kLines;
}

void DrawPlayOverlay(PlayOverlay* o, const LiveState& live, uint32_t* pixels, int width, int height,
                     int pitch) {
  bool message = !live.message.empty() && !SDL_TICKS_PASSED(SDL_GetTicks(), live.messageUntil);
  if (!live.helpShown && live.errorText.empty() && !message) return;
  if (!FitFont(o, height)) return;
  int line = o->pixelHeight * 5 / 4;
  const int columns = width - o->pixelHeight;  // the text's width, with a margin either side
  TextLabeller* t = o->labeller;
  int top = 0;
  if (!live.errorText.empty()) {
    std::vector<std::string> lines = Wrapped(t, live.errorText, columns);
    DrawLines(o, pixels, width, height, pitch, top, lines, true);
    top += line * static_cast<int>(lines.size()) + line;
  }
  if (live.helpShown) {
    std::vector<std::string> lines;
    for (const std::string& key : LiveKeyLines())
      for (const std::string& part : Wrapped(t, key, columns)) lines.push_back(part);
    lines.push_back("");
    for (int k = 0; k < kScriptKindCount; ++k)
      for (const std::string& part :
           Wrapped(t,
                   std::string(kKindLabels[k]) + "  " +
                       CurrentScriptLabel(live, static_cast<ScriptKind>(k), true),
                   columns))
        lines.push_back(part);
    if (live.watching) {
      std::string watched = "Watching for saved scripts:";
      for (const std::string& folder : live.watch.folders) watched += " " + folder;
      if (!live.watch.onlyName.empty()) watched += "/" + live.watch.onlyName;
      for (const std::string& part : Wrapped(t, watched, columns)) lines.push_back(part);
    }
    if (!live.retiredMarks.empty()) {
      std::string out = "Out of the rotation (out of work):";
      for (const std::string& mark : live.retiredMarks) out += " " + mark;
      for (const std::string& part : Wrapped(t, out, columns)) lines.push_back(part);
    }
    DrawLines(o, pixels, width, height, pitch, top, lines, false);
  }
  if (message) {
    std::vector<std::string> lines = Wrapped(t, live.message, columns);
    DrawLines(o, pixels, width, height, pitch,
              height - line * (static_cast<int>(lines.size()) + 1) + line / 2, lines, false);
  }
}

int ErrorTextPixels(const PlayOverlay& o, const std::vector<uint32_t>& frame, int width,
                    int height) {
  int rows = std::min(height, o.pixelHeight * 5 / 4);
  // Ensures that the pixel at (1, 1) exists. Before a font was fitted, pixelHeight may be 0, and
  // the result is then 0.
  if (rows <= 2 || width <= 2 || frame.size() < static_cast<size_t>(width) * height) return 0;
  auto channel = [](uint32_t p, int shift) { return static_cast<int>((p >> shift) & 0xFF); };
  uint32_t corner = frame[static_cast<size_t>(width) + 1];
  if (channel(corner, 16) < 0x60 || channel(corner, 8) >= 0x40) return 0;  // not the tinted box
  int light = 0;
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < width; ++x) {
      uint32_t p = frame[static_cast<size_t>(y) * width + x];
      // The darkened background never exceeds 0x7F in a channel, so only the light text can pass.
      if (channel(p, 16) > 0xC0 && channel(p, 8) > 0xA0 && channel(p, 0) > 0xA0) ++light;
    }
  return light;
}

int ErrorTextAtRightEdge(const PlayOverlay& o, const std::vector<uint32_t>& frame, int width,
                         int height) {
  if (width <= 2 || frame.size() < static_cast<size_t>(width) * height) return 0;
  auto channel = [](uint32_t p, int shift) { return static_cast<int>((p >> shift) & 0xFF); };
  int light = 0;
  // The box is the tinted rows from the top; the edge is the margin the text keeps from it.
  for (int y = 0; y < height; ++y) {
    uint32_t inside = frame[static_cast<size_t>(y) * width + 1];
    if (channel(inside, 16) < 0x60 || channel(inside, 8) >= 0x40) break;
    for (int x = std::max(0, width - o.pixelHeight / 2 + 1); x < width; ++x) {
      uint32_t p = frame[static_cast<size_t>(y) * width + x];
      if (channel(p, 8) > 0x70) ++light;  // the box's own pixels stay below 0x40 in green
    }
  }
  return light;
}

void ClosePlayOverlay(PlayOverlay* o) {
  // The reset clears the pointer along with the size, so a later draw opens a new labeller instead
  // of using the closed one.
  CloseTextLabeller(o->labeller);
  *o = PlayOverlay{};
}
