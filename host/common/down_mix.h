// Audio files with more than two channels, mixed down to the two the module hears, by the usual
// rule (ITU-R BS.775): front left and right as they are, the centre and the surrounds at -3 dB
// (0.7071) into their side or both, the low-frequency channel left out.
#pragma once

#include <string>
#include <vector>

// What one channel adds to the left and right of the mix.
struct ChannelGains {
  float left;
  float right;
};

struct DownMix {
  std::vector<ChannelGains> gains;  // one per channel of the file
  std::string layout;               // "5.1", "quad", ... or "6 channels"
  // What the note tells of: channels into both sides (a centre, or a channel with no position),
  // surrounds into their side, and an LFE left out.
  bool centre = false;
  bool surrounds = false;
  bool lfe = false;
};

// The channel positions a file with this many channels has when it names none: the WAV order
// (front left, front right, centre, LFE, back left, back right, ...), in libsndfile's
// SF_CHANNEL_MAP_ values.
std::vector<int> DefaultChannelMap(int channels);

// The down-mix of channels in the given positions (SF_CHANNEL_MAP_ values; a position it does not
// know is mixed into both sides at -3 dB, so that no channel is lost).
DownMix DownMixOf(const std::vector<int>& map);

// One mixed frame: the file's interleaved samples through the gains, held within full scale.
void MixFrame(const DownMix& mix, const float* frame, float* left, float* right);

// The line the tools say once about it, naming only the kinds of channel the file has.
std::string DownMixNote(const char* path, int channels, const DownMix& mix);
