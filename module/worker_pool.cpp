// The worker pool: threads that wait on a semaphore for a pass, take bands of it by an atomic
// counter until none is left, and report back on a second semaphore. The calling thread takes
// bands too, so a pass never waits for a worker that is slow to wake to do all the work.
#include "module/worker_pool.h"

#include <atomic>

#include "platform/platform.h"

namespace {

// Bands per thread: a few, so that a thread that starts late or runs on a busy core leaves its
// share to the others.
constexpr int32_t kBandsPerThread = 4;

struct WorkerPool {
  int32_t threads;  // threads that share a pass, the caller included; 0 until started
  int32_t limit;    // 0: from the machine
  PlatformThread* workers[kMaxPoolThreads - 1];
  PlatformSemaphore* start;  // one post per worker and pass
  PlatformSemaphore* done;   // posted by the last worker to finish a pass
  // The current pass.
  BandWork work;
  void* context;
  int32_t rows;
  int32_t bandRows;
  int32_t bands;
  std::atomic<int32_t> nextBand;
  std::atomic<int32_t> workersLeft;
  std::atomic<int32_t> quit;
};

WorkerPool pool{0, 0, {}, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, {0}, {0}, {0}};

void RunBandsOfPass() {
  for (;;) {
    const int32_t band = pool.nextBand.fetch_add(1, std::memory_order_relaxed);
    if (band >= pool.bands) return;
    const int32_t first = band * pool.bandRows;
    const int32_t end = first + pool.bandRows < pool.rows ? first + pool.bandRows : pool.rows;
    pool.work(first, end, pool.context);
  }
}

void WorkerLoop(void*) {
  for (;;) {
    PlatformWaitSemaphore(pool.start);
    if (pool.quit.load(std::memory_order_acquire)) return;
    RunBandsOfPass();
    if (pool.workersLeft.fetch_sub(1, std::memory_order_acq_rel) == 1)
      PlatformPostSemaphore(pool.done, 1);
  }
}

int32_t WantedThreads() {
  int32_t wanted = pool.limit > 0 ? pool.limit : PlatformProcessorCount();
  return wanted > kMaxPoolThreads ? kMaxPoolThreads : (wanted < 1 ? 1 : wanted);
}

void ReleaseSemaphores() {
  PlatformDestroySemaphore(pool.start);
  PlatformDestroySemaphore(pool.done);
  pool.start = nullptr;
  pool.done = nullptr;
}

}  // namespace

// Threads that cannot be started leave the pool smaller; with none at all it runs on the caller.
void EnsureWorkerPool() {
  if (pool.threads != 0) return;
  pool.threads = 1;
  const int32_t wanted = WantedThreads();
  if (wanted == 1) return;
  pool.start = PlatformCreateSemaphore();
  pool.done = PlatformCreateSemaphore();
  if (pool.start == nullptr || pool.done == nullptr) {
    ReleaseSemaphores();
    return;
  }
  pool.quit.store(0);
  for (int32_t i = 0; i + 1 < wanted; ++i) {
    pool.workers[i] = PlatformStartThread(WorkerLoop, nullptr);
    if (pool.workers[i] == nullptr) break;
    ++pool.threads;
  }
  if (pool.threads == 1) ReleaseSemaphores();
}

// The workers start with the first pass large enough for them, so that a host whose pictures
// never are starts none (under Wine each thread takes a millisecond or more to start). That pass
// comes in the first frame of a large picture (the frame output covers every picture row) or of
// the first frame after the picture grew, which reallocates every buffer anyway.
void RunInBands(int32_t rows, int32_t minimumRowsForThreads, BandWork work, void* context) {
  if (rows <= 0) return;
  if (rows >= minimumRowsForThreads) EnsureWorkerPool();
  if (pool.threads <= 1 || rows < minimumRowsForThreads) {
    work(0, rows, context);
    return;
  }
  const int32_t wantedBands = pool.threads * kBandsPerThread;
  pool.work = work;
  pool.context = context;
  pool.rows = rows;
  pool.bandRows = (rows + wantedBands - 1) / wantedBands;
  pool.bands = (rows + pool.bandRows - 1) / pool.bandRows;
  pool.nextBand.store(0, std::memory_order_relaxed);
  pool.workersLeft.store(pool.threads - 1, std::memory_order_relaxed);
  PlatformPostSemaphore(pool.start, pool.threads - 1);
  RunBandsOfPass();
  PlatformWaitSemaphore(pool.done);
}

// Called between passes only (every call into the module comes from the host's one thread), so
// every worker is waiting on the start semaphore and wakes to see the quit flag.
void StopWorkerPool() {
  if (pool.threads > 1) {
    pool.quit.store(1, std::memory_order_release);
    PlatformPostSemaphore(pool.start, pool.threads - 1);
    for (int32_t i = 0; i + 1 < pool.threads; ++i) {
      PlatformJoinThread(pool.workers[i]);
      pool.workers[i] = nullptr;
    }
    ReleaseSemaphores();
  }
  pool.threads = 0;
}

int32_t WorkerPoolThreads() { return pool.threads > 0 ? pool.threads : 1; }

void SetWorkerPoolLimit(int32_t threads) {
  StopWorkerPool();
  pool.limit = threads < 0 ? 0 : threads;
}
