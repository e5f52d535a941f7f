#include "host/common/renderer_choice.h"

#include <strings.h>

#include <cstring>

namespace {

// Words in GL_RENDERER of the GLs that draw on the CPU: "llvmpipe (LLVM 15.0.6, 256 bits)",
// "softpipe", "Software Rasterizer" (swrast), "zink (llvmpipe ...)". A graphics card's driver may
// name LLVM too ("AMD Radeon ... LLVM 15.0.6"), so llvmpipe is matched whole.
const char* const kCpuGlWords[] = {"llvmpipe", "softpipe", "swrast", "software rasterizer"};

bool ContainsCaseBlind(const char* text, const char* word) {
  const size_t n = std::strlen(word);
  for (const char* at = text; *at != 0; ++at)
    if (strncasecmp(at, word, n) == 0) return true;
  return false;
}

}  // namespace

bool DrawOnCpu(const char* rendererName, bool softwareRenderer, const char* glRenderer) {
  if (softwareRenderer || (rendererName != nullptr && std::strcmp(rendererName, "software") == 0))
    return true;
  if (glRenderer == nullptr) return false;
  for (const char* word : kCpuGlWords)
    if (ContainsCaseBlind(glRenderer, word)) return true;
  return false;
}
