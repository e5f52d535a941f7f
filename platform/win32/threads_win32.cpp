// Win32 side of the worker threads: CreateThread and kernel semaphores. Each thread holds a
// reference on the module that contains this code and drops it as its very last act
// (FreeLibraryAndExitThread), so that a host that unloads the module without stopping it first
// leaves the module mapped instead of leaving a worker blocked inside unmapped code. Nothing here
// ever runs in, or waits from, the DLL's entry point.
#include <windows.h>

#include <climits>
#include <cstdlib>

#include "platform/platform.h"

struct PlatformThread {
  HANDLE handle;
  HMODULE module;  // the reference the thread drops on its way out
  void (*body)(void*);
  void* context;
};

struct PlatformSemaphore {
  HANDLE handle;
};

namespace {

DWORD WINAPI RunThread(LPVOID argument) {
  auto* t = static_cast<PlatformThread*>(argument);
  t->body(t->context);
  if (t->module != nullptr) FreeLibraryAndExitThread(t->module, 0);
  return 0;
}

}  // namespace

int32_t PlatformProcessorCount() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  const DWORD count = info.dwNumberOfProcessors;
  return count < 1 ? 1 : (count > 1024 ? 1024 : static_cast<int32_t>(count));
}

PlatformThread* PlatformStartThread(void (*body)(void* context), void* context) {
  auto* t = static_cast<PlatformThread*>(std::calloc(1, sizeof(PlatformThread)));
  if (t == nullptr) return nullptr;
  t->body = body;
  t->context = context;
  // The module holding this function, with its load count raised by one.
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                          reinterpret_cast<LPCWSTR>(&RunThread), &t->module))
    t->module = nullptr;
  t->handle = CreateThread(nullptr, 0, RunThread, t, 0, nullptr);
  if (t->handle == nullptr) {
    if (t->module != nullptr) FreeLibrary(t->module);
    std::free(t);
    return nullptr;
  }
  return t;
}

void PlatformJoinThread(PlatformThread* thread) {
  if (thread == nullptr) return;
  WaitForSingleObject(thread->handle, INFINITE);
  CloseHandle(thread->handle);
  std::free(thread);
}

PlatformSemaphore* PlatformCreateSemaphore() {
  auto* s = static_cast<PlatformSemaphore*>(std::malloc(sizeof(PlatformSemaphore)));
  if (s == nullptr) return nullptr;
  s->handle = CreateSemaphoreW(nullptr, 0, LONG_MAX, nullptr);
  if (s->handle == nullptr) {
    std::free(s);
    return nullptr;
  }
  return s;
}

void PlatformPostSemaphore(PlatformSemaphore* semaphore, int32_t count) {
  if (count > 0) ReleaseSemaphore(semaphore->handle, count, nullptr);
}

void PlatformWaitSemaphore(PlatformSemaphore* semaphore) {
  WaitForSingleObject(semaphore->handle, INFINITE);
}

void PlatformDestroySemaphore(PlatformSemaphore* semaphore) {
  if (semaphore == nullptr) return;
  CloseHandle(semaphore->handle);
  std::free(semaphore);
}
