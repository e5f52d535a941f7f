// POSIX side of the worker threads: pthreads and unnamed semaphores.
#include <pthread.h>
#include <semaphore.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <new>

#include "platform/platform.h"

// Starts and joins worker threads and gives them counting semaphores to sleep on. A heap record
// carries the body and its context into the new thread, and the join frees it once the thread has
// ended. Failure to start a thread or make a semaphore yields null, which join and destroy accept
// but post and wait do not.
struct PlatformThread {
  pthread_t thread;
  void (*body)(void*);
  void* context;
};

struct PlatformSemaphore {
  sem_t semaphore;
};

namespace {

void* RunThread(void* argument) {
  auto* t = static_cast<PlatformThread*>(argument);
  t->body(t->context);
  return nullptr;
}

}  // namespace

int32_t PlatformProcessorCount() {
  const long count = sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf returns -1 when it cannot tell, which becomes 1; 2000 becomes 1024.
  return count < 1 ? 1 : (count > 1024 ? 1024 : static_cast<int32_t>(count));
}

PlatformThread* PlatformStartThread(void (*body)(void* context), void* context) {
  auto* t = static_cast<PlatformThread*>(std::malloc(sizeof(PlatformThread)));
  if (t == nullptr) return nullptr;
  // Filled in before pthread_create, since the new thread may read both fields at once.
  t->body = body;
  t->context = context;
  if (pthread_create(&t->thread, nullptr, RunThread, t) != 0) {
    std::free(t);
    return nullptr;
  }
  return t;
}

void PlatformJoinThread(PlatformThread* thread) {
  if (thread == nullptr) return;
  pthread_join(thread->thread, nullptr);
  std::free(thread);
}

PlatformSemaphore* PlatformCreateSemaphore() {
  auto* s = static_cast<PlatformSemaphore*>(std::malloc(sizeof(PlatformSemaphore)));
  // Private to this process and starting at 0, so a wait blocks until a post.
  if (s != nullptr && sem_init(&s->semaphore, 0, 0) != 0) {
    std::free(s);
    return nullptr;
  }
  return s;
}

void PlatformPostSemaphore(PlatformSemaphore* semaphore, int32_t count) {
  // A count of 3 lets three waits through; zero or less posts nothing.
  for (int32_t i = 0; i < count; ++i) sem_post(&semaphore->semaphore);
}

// A wait that a signal interrupts is resumed.
void PlatformWaitSemaphore(PlatformSemaphore* semaphore) {
  while (sem_wait(&semaphore->semaphore) != 0 && errno == EINTR) {
  }
}

void PlatformDestroySemaphore(PlatformSemaphore* semaphore) {
  if (semaphore == nullptr) return;
  // No thread may still be waiting here.
  sem_destroy(&semaphore->semaphore);
  std::free(semaphore);
}
