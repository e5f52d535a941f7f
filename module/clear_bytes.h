// Zeroing of the large blocks that frames clear (the letterbox bars of the host's frame, the
// splash picture, the waveform point store of a fade) with the processor's string store on 32-bit
// Windows, memset elsewhere. The Windows module calls the system's C runtime, whose memset is not
// the compiler's: Wine's builtin one clears about 35 GB/s on this machine, a fifth of glibc's,
// which made these blocks cost 15 us a frame at 640 x 480 under Wine. "rep stosb" is what fast
// memsets use for blocks of this size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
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

// A block of count x size bytes, all 0, or null when its size does not fit or no memory is left;
// freed with std::free. For the blocks a new frame size brings (the intensity buffers, the move
// maps, the text masks). calloc natively, where large blocks come as fresh pages that are 0
// already. In the browser Emscripten's calloc clears every block with its C library's loop of
// 8-byte stores, while memset in the module's own code is WebAssembly's memory.fill, which the
// engine does with its own memset: the first 3840 x 2160 frame's blocks took 100 ms that way.
inline void* AllocateCleared(size_t count, size_t size) {
#if defined(__EMSCRIPTEN__)
  if (size != 0 && count > SIZE_MAX / size) return nullptr;
  void* block = std::malloc(count * size);
  if (block != nullptr) std::memset(block, 0, count * size);
  return block;
#else
  return std::calloc(count, size);
#endif
}
