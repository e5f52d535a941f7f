// "ECHO": a value on the platform's error stream, for script authors looking into their scripts.
#include <cstdio>

#include "platform/platform.h"
#include "script/builtin_operations.h"
#include "script/evaluator.h"
#include "script/kept_value.h"

// Room for "%lf" of the largest double (309 digits, six decimals) and the line end.
constexpr int kEchoBufferSize = 400;

RAVLO_HANDLER HandlerValue builtin::Echo::Evaluate(Script* script, CallNode* node) {
  const double value = Operand0(script, node);
  char text[kEchoBufferSize];
  std::snprintf(text, sizeof text, "%lf\n", KeptValue(value));
  PlatformEcho(text);
  return value;
}
