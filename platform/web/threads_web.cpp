// Web side of the threads: none. The page runs the module on its one thread (a threaded
// WebAssembly build would need shared memory and a page served with cross-origin isolation), so
// the side reports one processor and the worker pool runs every band on the caller.
#include "platform/platform.h"

int32_t PlatformProcessorCount() { return 1; }

PlatformThread* PlatformStartThread(void (*)(void*), void*) { return nullptr; }

void PlatformJoinThread(PlatformThread*) {}

PlatformSemaphore* PlatformCreateSemaphore() { return nullptr; }

void PlatformPostSemaphore(PlatformSemaphore*, int32_t) {}

void PlatformWaitSemaphore(PlatformSemaphore*) {}

void PlatformDestroySemaphore(PlatformSemaphore*) {}
