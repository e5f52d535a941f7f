/*
 * Shrinks large pictures by a whole divisor: 1920x1080 fails at 960x540 and becomes 640x360.
 */
#include "host/common/render_size.h"

#include <algorithm>

RenderSize DefaultRenderSize(int width, int height) {
  int divisor = 1;
  while (static_cast<long long>(width / divisor) * (height / divisor) > kLargestDefaultRender)
    ++divisor;
  return {std::max(1, width / divisor), std::max(1, height / divisor)};
}
