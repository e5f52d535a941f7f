// The song-title overlay: the host is asked for the title and the artist every 52 frames; after a
// change both are painted over the picture for 151 frames and then burnt into it once.
#include <cstring>

#include "module/frame.h"
#include "module/intensity_buffers.h"
#include "module/settings.h"
#include "text/overlays.h"
#include "text/text_state.h"

namespace {

constexpr const char* kTitleKey = "currentsongtitle";
constexpr const char* kArtistKey = "currentsongauthor";

// The length of a text, counted no further than limit.
size_t BoundedLength(const char* text, size_t limit) {
  size_t length = 0;
  while (length < limit && text[length] != 0) ++length;
  return length;
}

// Copies at most capacity - 1 characters of source and terminates the copy.
void BoundedCopy(char* target, int capacity, const char* source, size_t length) {
  const size_t limit = static_cast<size_t>(capacity - 1);
  if (length > limit) length = limit;
  std::memcpy(target, source, length);
  target[length] = 0;
}

// Asks the host for one key. A text it hands out is copied, cut to the buffer, and given back at
// once; false when the host has no value (null), when nothing is there to be released.
bool AskHost(HostQuery* query, const char* key, char (&copy)[kHostTextCapacity]) {
  const char* text = query->table->LookupString(query, key);
  if (text == nullptr) return false;
  BoundedCopy(copy, kHostTextCapacity, text, BoundedLength(text, kHostTextCapacity - 1));
  if (query->table->ReleaseString != nullptr) query->table->ReleaseString(query, text);
  return true;
}

// One combined text for both keys (in both buffers) is split at the first " / ", else at the
// first "/"; without a slash artist and title both stay the whole text.
void SplitCombinedText(char (&artist)[kHostTextCapacity], char (&title)[kHostTextCapacity]) {
  char combined[kHostTextCapacity];
  BoundedCopy(combined, kHostTextCapacity, title, std::strlen(title));
  const char* separator = std::strstr(combined, " / ");
  size_t separatorLength = 3;
  if (separator == nullptr) {
    separator = std::strchr(combined, '/');
    separatorLength = 1;
  }
  if (separator == nullptr) return;
  const char* rest = separator + separatorLength;
  BoundedCopy(title, kHostTextCapacity, rest, std::strlen(rest));
  BoundedCopy(artist, kHostTextCapacity, combined, static_cast<size_t>(separator - combined));
}

// The artist in the first, larger line, the title below it, both from the top left corner.
void DrawTitleText() {
  const FrameGeometry& g = frameGeometry;
  const SongTitleState& s = textState.title;
  const int32_t u = g.visibleHeight / 12;
  SetSurfaceFont(kTitleSlot, kOverlayFace, u * 14 / 10, kOverlayWeight);
  DrawSurfaceText(kTitleSlot, 5, 5, s.songArtist, kTextAlignLeft);
  SetSurfaceFont(kTitleSlot, kOverlayFace, u * 11 / 10, kOverlayWeight);
  DrawSurfaceText(kTitleSlot, 5, 2 * u + 5, s.songTitle, kTextAlignLeft);
  CaptureTextMask(kTitleSlot);
}

}  // namespace

void StoreHostQuery(HostQuery* query) { textState.hostQuery = query; }

// The new texts are cut to the size they are kept in before they are compared, so that a text
// longer than the buffers counts as a change once and not on every poll.
void PollSongTitle() {
  HostQuery* query = textState.hostQuery;
  if (query == nullptr || query->table == nullptr || query->table->LookupString == nullptr) return;
  char title[kHostTextCapacity];
  char artist[kHostTextCapacity];
  if (!AskHost(query, kTitleKey, title)) return;
  if (!AskHost(query, kArtistKey, artist)) return;
  if (std::strcmp(title, artist) == 0) SplitCombinedText(artist, title);
  SongTitleState& s = textState.title;
  char newTitle[kSongTextCapacity];
  char newArtist[kSongTextCapacity];
  BoundedCopy(newTitle, kSongTextCapacity, title, std::strlen(title));
  BoundedCopy(newArtist, kSongTextCapacity, artist, std::strlen(artist));
  if (std::strcmp(newTitle, s.songTitle) == 0 && std::strcmp(newArtist, s.songArtist) == 0) return;
  std::memcpy(s.songTitle, newTitle, sizeof newTitle);
  std::memcpy(s.songArtist, newArtist, sizeof newArtist);
  s.titleFrames = 0;
}

void DrawSongTitle() {
  if (!settings.showTitles) return;
  SongTitleState& s = textState.title;
  const int32_t p = s.pollCounter;
  s.pollCounter += 1;
  if (p > kTitlePollAfter) {
    s.pollCounter = 0;
    PollSongTitle();
    if (s.titleFrames == 0) InvalidateTextSurface(kTitleSlot);
  }
  if (s.titleFrames > kTitleLastShownFrame && s.titleBurned) return;
  const FrameGeometry& g = frameGeometry;
  if (PrepareTextSurface(g.width, g.height, kTitleSlot)) DrawTitleText();
  if (s.titleFrames > kTitleLastShownFrame) {
    const IntensityBuffers& b = intensityBuffers;
    StampMaskToIntensity(kTitleSlot, b.front, b.bufferWidth, b.bufferHeight, 255);
    InvalidateTextSurface(kTitleSlot);
    s.titleBurned = 1;
    return;
  }
  StampMaskToFrame(kTitleSlot, g.frame, g.width, g.height, g.pitch, g.topRows,
                   currentPalette.entries[255]);
  s.titleBurned = 0;
  s.titleFrames += 1;
}
