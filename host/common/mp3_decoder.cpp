// MP3 decoding with libmpg123, set up as libsndfile sets it up (float samples at the stream's own
// rate, gapless), but quiet.
#include "host/common/mp3_decoder.h"

#include <mpg123.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kDecodeChunkBytes = 16384;

// An MPEG audio frame starts with eleven set bits.
bool IsFrameSync(const unsigned char* bytes) {
  return bytes[0] == 0xFF && (bytes[1] & 0xE0) == 0xE0;
}

// The text of an ID3v1 field: at most its width, without the padding of blanks or NULs, from
// Latin-1 to UTF-8.
std::string Id3v1Text(const char* field, size_t width) {
  size_t length = strnlen(field, width);
  while (length > 0 && field[length - 1] == ' ') --length;
  std::string text;
  for (size_t i = 0; i < length; ++i) {
    unsigned char c = static_cast<unsigned char>(field[i]);
    if (c < 0x80) {
      text += static_cast<char>(c);
    } else {
      text += static_cast<char>(0xC0 | (c >> 6));
      text += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return text;
}

std::string Id3v2Text(const mpg123_string* text) {
  return text != nullptr && text->fill > 0 ? std::string(text->p, strnlen(text->p, text->fill))
                                           : std::string();
}

// Title and artist from the tags: ID3v2 where it has them, else ID3v1.
void ReadTags(mpg123_handle* decoder, AudioSource* source) {
  mpg123_id3v1* v1 = nullptr;
  mpg123_id3v2* v2 = nullptr;
  if ((mpg123_meta_check(decoder) & MPG123_ID3) == 0 || mpg123_id3(decoder, &v1, &v2) != MPG123_OK)
    return;
  if (v2 != nullptr) {
    source->title = Id3v2Text(v2->title);
    source->artist = Id3v2Text(v2->artist);
  }
  if (v1 != nullptr && source->title.empty())
    source->title = Id3v1Text(v1->title, sizeof v1->title);
  if (v1 != nullptr && source->artist.empty())
    source->artist = Id3v1Text(v1->artist, sizeof v1->artist);
}

// Float output at every rate the decoder knows, in one or two channels, and nothing else.
bool SetUpDecoder(mpg123_handle* decoder) {
  const long flags = MPG123_QUIET | MPG123_GAPLESS | MPG123_FORCE_FLOAT;
  if (mpg123_param(decoder, MPG123_ADD_FLAGS, flags, 0) != MPG123_OK ||
      mpg123_param(decoder, MPG123_REMOVE_FLAGS, MPG123_AUTO_RESAMPLE, 0) != MPG123_OK ||
      mpg123_format_none(decoder) != MPG123_OK)
    return false;
  const long* rates = nullptr;
  size_t count = 0;
  mpg123_rates(&rates, &count);
  for (size_t i = 0; i < count; ++i)
    mpg123_format(decoder, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
  return true;
}

// Reads every sample, splitting the channels; the decoder's error code at the end.
int DecodeSamples(mpg123_handle* decoder, int channels, AudioSource* source) {
  std::vector<unsigned char> chunk(kDecodeChunkBytes);
  for (;;) {
    size_t got = 0;
    int result = mpg123_read(decoder, chunk.data(), chunk.size(), &got);
    const size_t frames = got / (sizeof(float) * static_cast<size_t>(channels));
    for (size_t i = 0; i < frames; ++i) {
      float frame[2];
      std::memcpy(frame, &chunk[i * sizeof(float) * channels], sizeof(float) * channels);
      source->left.push_back(frame[0]);
      source->right.push_back(channels > 1 ? frame[1] : frame[0]);
    }
    if (result != MPG123_OK && result != MPG123_NEW_FORMAT) return result;
  }
}

}  // namespace

bool HoldsMpegAudio(const char* path) {
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  unsigned char head[10] = {};
  long start = 0;
  bool mpeg = false;
  if (std::fread(head, 1, sizeof head, file) == sizeof head) {
    // An ID3v2 tag: its size in four 7-bit bytes, and a footer of ten more bytes when flagged.
    if (std::memcmp(head, "ID3", 3) == 0) {
      start = 10 + ((head[6] & 0x7F) << 21 | (head[7] & 0x7F) << 14 | (head[8] & 0x7F) << 7 |
                    (head[9] & 0x7F));
      if ((head[5] & 0x10) != 0) start += 10;
      mpeg = std::fseek(file, start, SEEK_SET) == 0 && std::fread(head, 1, 2, file) == 2 &&
             IsFrameSync(head);
    } else {
      mpeg = IsFrameSync(head);
    }
  }
  std::fclose(file);
  return mpeg;
}

bool DecodeMp3File(const char* path, AudioSource* source, std::string* error) {
  *source = AudioSource();
  mpg123_handle* decoder = mpg123_new(nullptr, nullptr);
  long rate = 0;
  int channels = 0, encoding = 0;
  bool opened = decoder != nullptr && SetUpDecoder(decoder) &&
                mpg123_open(decoder, path) == MPG123_OK &&
                mpg123_getformat(decoder, &rate, &channels, &encoding) == MPG123_OK &&
                (channels == 1 || channels == 2) && rate > 0;
  // The length is exact when the stream's info frame gives it (the decoder then says so, and
  // corrects it to what it found once it reaches the end); a stream that stops a frame or more
  // short was cut off. An info frame without the encoder's delay and padding (as sox writes
  // through LAME) is off by less than a frame: that file is whole.
  long accurate = 0;
  double unused = 0;
  off_t length = opened ? mpg123_length(decoder) : 0;
  const off_t frameSamples = opened ? std::max(1, mpg123_spf(decoder)) : 1;
  if (opened) mpg123_getstate(decoder, MPG123_ACCURATE, &accurate, &unused);
  int result = opened ? DecodeSamples(decoder, channels, source) : MPG123_ERR;
  if (opened) {
    source->sampleRate = static_cast<int>(rate);
    ReadTags(decoder, source);
    off_t decoded = static_cast<off_t>(source->left.size());
    if ((accurate != 0 && length - decoded >= frameSamples) ||
        (result != MPG123_DONE && decoded > 0))
      source->warning = EndsEarlyWarning(path, decoded, source->sampleRate);
  }
  if (decoder != nullptr) mpg123_delete(decoder);
  if (!opened || source->left.empty()) {
    *error = std::string("cannot read audio file ") + path + ": it holds no decodable audio";
    return false;
  }
  return true;
}
