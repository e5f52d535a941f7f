// Mixing a multichannel file down to two channels.
#include "host/common/down_mix.h"

#include <sndfile.h>

#include <algorithm>

namespace {

// -3 dB, the gain of the centre and of each surround channel.
constexpr float kMinus3dB = 0.70710678f;

// Only the LFE gets two zeros, and only the default case gets kMinus3dB on both sides. DownMixOf
// tells the kinds of channel apart by these exact pairs, so a changed gain here needs its tests
// changed too.
ChannelGains GainsOf(int position) {
  switch (position) {
    case SF_CHANNEL_MAP_LEFT:
    case SF_CHANNEL_MAP_FRONT_LEFT:
    case SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER:
      return {1.0f, 0.0f};
    case SF_CHANNEL_MAP_RIGHT:
    case SF_CHANNEL_MAP_FRONT_RIGHT:
    case SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER:
      return {0.0f, 1.0f};
    case SF_CHANNEL_MAP_REAR_LEFT:
    case SF_CHANNEL_MAP_SIDE_LEFT:
    case SF_CHANNEL_MAP_TOP_FRONT_LEFT:
    case SF_CHANNEL_MAP_TOP_REAR_LEFT:
      return {kMinus3dB, 0.0f};
    case SF_CHANNEL_MAP_REAR_RIGHT:
    case SF_CHANNEL_MAP_SIDE_RIGHT:
    case SF_CHANNEL_MAP_TOP_FRONT_RIGHT:
    case SF_CHANNEL_MAP_TOP_REAR_RIGHT:
      return {0.0f, kMinus3dB};
    case SF_CHANNEL_MAP_LFE:
      return {0.0f, 0.0f};
    default:  // centres, mono, and positions without a side
      return {kMinus3dB, kMinus3dB};
  }
}

// The usual names of the layouts in the WAV order.
std::string LayoutName(const std::vector<int>& map) {
  // Order and positions must both match: six channels with side instead of rear surrounds are
  // reported as "6 channels", not "5.1".
  if (map == DefaultChannelMap(6)) return "5.1";
  if (map == DefaultChannelMap(8)) return "7.1";
  if (map == DefaultChannelMap(4)) return "quad";
  if (map == DefaultChannelMap(5)) return "5.0";
  return std::to_string(map.size()) + " channels";
}

}  // namespace

std::vector<int> DefaultChannelMap(int channels) {
  // The first eight positions of the WAV order; channels past them have no position.
  static const int kWavOrder[8] = {SF_CHANNEL_MAP_FRONT_LEFT,   SF_CHANNEL_MAP_FRONT_RIGHT,
                                   SF_CHANNEL_MAP_FRONT_CENTER, SF_CHANNEL_MAP_LFE,
                                   SF_CHANNEL_MAP_REAR_LEFT,    SF_CHANNEL_MAP_REAR_RIGHT,
                                   SF_CHANNEL_MAP_SIDE_LEFT,    SF_CHANNEL_MAP_SIDE_RIGHT};
  // These counts are not simply the first entries of the table: four channels would otherwise
  // become left, right, centre and LFE, and the last would be dropped from the mix.
  switch (channels) {
    case 3:
      return {kWavOrder[0], kWavOrder[1], kWavOrder[2]};
    case 4:  // quad: no centre, no LFE
      return {kWavOrder[0], kWavOrder[1], kWavOrder[4], kWavOrder[5]};
    case 5:  // 5.0
      return {kWavOrder[0], kWavOrder[1], kWavOrder[2], kWavOrder[4], kWavOrder[5]};
    case 7:  // 6.1: a back centre before the sides
      return {kWavOrder[0], kWavOrder[1], kWavOrder[2], kWavOrder[3], SF_CHANNEL_MAP_REAR_CENTER,
              kWavOrder[6], kWavOrder[7]};
    default:
      break;
  }
  // Ten channels take all eight table entries, then two SF_CHANNEL_MAP_INVALID, which GainsOf
  // sends to both sides.
  std::vector<int> map(kWavOrder, kWavOrder + std::min(channels, 8));
  map.resize(static_cast<size_t>(std::max(channels, 0)), SF_CHANNEL_MAP_INVALID);
  return map;
}

DownMix DownMixOf(const std::vector<int>& map) {
  DownMix mix;
  for (int position : map) {
    const ChannelGains gains = GainsOf(position);
    mix.gains.push_back(gains);
    // Exact float comparison works because the gains are returned constants, never computed.
    mix.lfe = mix.lfe || (gains.left == 0.0f && gains.right == 0.0f);
    mix.centre = mix.centre || (gains.left == kMinus3dB && gains.right == kMinus3dB);
    // The inequality is an exclusive or: {0.7071, 0} counts as a surround, {0.7071, 0.7071} does
    // not.
    mix.surrounds = mix.surrounds || ((gains.left == kMinus3dB) != (gains.right == kMinus3dB));
  }
  mix.layout = LayoutName(map);
  return mix;
}

void MixFrame(const DownMix& mix, const float* frame, float* left, float* right) {
  float l = 0.0f, r = 0.0f;
  // The frame must hold one sample per gain. Only the finished sums are clamped, so channels of
  // opposite sign can still cancel; a 5.1 frame with every sample at 1.0 sums to about 2.41 on
  // each side and comes out as 1.0.
  for (size_t c = 0; c < mix.gains.size(); ++c) {
    l += mix.gains[c].left * frame[c];
    r += mix.gains[c].right * frame[c];
  }
  *left = std::clamp(l, -1.0f, 1.0f);
  *right = std::clamp(r, -1.0f, 1.0f);
}

std::string DownMixNote(const char* path, int channels, const DownMix& mix) {
  std::string note =
      std::string("audio file ") + path + " has " + std::to_string(channels) + " channels";
  // The fallback name from LayoutName contains "channels" and would only repeat the count already
  // written.
  if (mix.layout.find("channels") == std::string::npos) note += " (" + mix.layout + ")";
  note += ": every channel is mixed down to two";
  // For 5.1 the note ends "centre and surrounds at -3 dB, the LFE left out"; with neither kind
  // present, the -3 dB part is omitted.
  if (mix.centre || mix.surrounds)
    note += std::string(", ") +
            (mix.centre && mix.surrounds ? "centre and surrounds"
             : mix.centre                ? "centre"
                                         : "surrounds") +
            " at -3 dB";
  return mix.lfe ? note + ", the LFE left out" : note;
}
