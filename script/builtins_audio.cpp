// The audio built-ins, which read this frame's raw arrays.
#include "audio/audio_features.h"
#include "script/builtin_operations.h"
#include "script/convert.h"
#include "script/evaluator.h"

namespace {

// Position p in 0..1 over an array of count entries (p beyond either end takes that end); the
// entry as a signed byte divided by 256. Before the first frame with audio there is no array and
// the value is 0.
double ReadAudio(const int8_t* values, int32_t count, double position) {
  const int32_t last = count - 1;
  int32_t i = DoubleToInt32(position * last);
  if (i < 0) i = 0;
  if (i > last) i = last;
  if (values == nullptr) return 0;
  return values[i] / 256.0;
}

}  // namespace

RAVLO_HANDLER HandlerValue builtin::LeftSpectrum::Evaluate(Script* script, CallNode* node) {
  return ReadAudio(audioFeatures.leftSpectrum, 256, Operand0(script, node));
}

RAVLO_HANDLER HandlerValue builtin::RightSpectrum::Evaluate(Script* script, CallNode* node) {
  return ReadAudio(audioFeatures.rightSpectrum, 256, Operand0(script, node));
}

RAVLO_HANDLER HandlerValue builtin::LeftWave::Evaluate(Script* script, CallNode* node) {
  return ReadAudio(audioFeatures.leftWave, 512, Operand0(script, node));
}

RAVLO_HANDLER HandlerValue builtin::RightWave::Evaluate(Script* script, CallNode* node) {
  return ReadAudio(audioFeatures.rightWave, 512, Operand0(script, node));
}
