// Zeroing of the large blocks that frames clear (the letterbox bars of the host's frame, the
// splash picture, the waveform point store of a fade) with the processor's string store on 32-bit
// Windows, memset elsewhere. The Windows module calls the system's C runtime, whose memset is not
// the compiler's: Wine's builtin one clears about 35 GB/s on this machine, a fifth of glibc's,
// which made these blocks cost 15 us a frame at 640 x 480 under Wine. "rep stosb" is what fast
// memsets use for blocks of this size.
#pragma once

#include <cstddef>
#include <cstring>

#if defined(_WIN32) && (defined(__i386__) || defined(__x86_64__))
#include <intrin.h>
#endif

inline void ClearBytes(void* block, size_t count) {
#if defined(_WIN32) && (defined(__i386__) || defined(__x86_64__))
  __stosb(static_cast<unsigned char*>(block), 0, count);
#else
  std::memset(block, 0, count);
#endif
}
