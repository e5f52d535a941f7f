// The worker pool: threads that wait on a semaphore for a pass and claim its bands one at a time
// until none is left. The calling thread claims bands too, and a pass ends when its last band is
// done, not when every worker has been round: a worker that wakes late (in the browser a worker
// takes a tenth of a millisecond and more to wake, as long as several bands of a pass at 1280 x
// 720) finds no band left and waits again, and the caller does not wait for it.
#include "module/worker_pool.h"

#include <atomic>

#include "platform/platform.h"

namespace {

// Bands per thread: a few, so that a thread that starts late or runs on a busy core leaves its
// share to the others.
constexpr int32_t kBandsPerThread = 4;
// A pass's band count and its next band share one 32-bit word, 16 bits each.
static_assert(kMaxPoolThreads * kBandsPerThread < (1 << 15), "bands must fit 16 bits");

struct WorkerPool {
  int32_t threads;  // threads that share a pass, the caller included; 0 until started
  int32_t limit;    // 0: from the machine
  PlatformThread* workers[kMaxPoolThreads - 1];
  PlatformSemaphore* start;  // posted once per worker and pass; a post may wake a worker late
  PlatformSemaphore* done;   // posted by a worker that finishes the last band of a pass
  // The current pass: written by the caller before it publishes the pass in claims, read by a
  // thread only once it has claimed one of its bands, and kept until every band is done.
  BandWork work;
  void* context;
  int32_t rows;
  int32_t bandRows;
  std::atomic<uint32_t> claims;    // bands of the pass << 16 | the next band to claim
  std::atomic<int32_t> bandsLeft;  // bands not yet done
  std::atomic<int32_t> quit;
};

WorkerPool pool{0, 0, {}, nullptr, nullptr, nullptr, nullptr, 0, 0, {0}, {0}, {0}};

// The next band of the published pass, or -1 when every band has been claimed. A thread that read
// the word of a pass that has ended finds no band left in it, or fails the exchange because the
// word has changed since: a claim that succeeds is always of the current pass, whose fields the
// thread reads only after it.
int32_t ClaimBand() {
  uint32_t word = pool.claims.load(std::memory_order_acquire);
  for (;;) {
    const uint32_t next = word & 0xFFFF;
    if (next >= word >> 16) return -1;
    if (pool.claims.compare_exchange_weak(word, word + 1, std::memory_order_acq_rel,
                                          std::memory_order_acquire))
      return static_cast<int32_t>(next);
  }
}

// Runs bands until none is left to claim; true when this thread finished the pass's last band.
// A worker that does so tells the caller at once.
bool RunBandsOfPass(bool worker) {
  bool last = false;
  for (int32_t band = ClaimBand(); band >= 0; band = ClaimBand()) {
    const int32_t first = band * pool.bandRows;
    const int32_t end = first + pool.bandRows < pool.rows ? first + pool.bandRows : pool.rows;
    pool.work(first, end, pool.context);
    if (pool.bandsLeft.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      last = true;
      if (worker) PlatformPostSemaphore(pool.done, 1);
    }
  }
  return last;
}

void WorkerLoop(void*) {
  for (;;) {
    PlatformWaitSemaphore(pool.start);
    if (pool.quit.load(std::memory_order_acquire)) return;
    RunBandsOfPass(true);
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
  const int32_t bands = (rows + pool.bandRows - 1) / pool.bandRows;
  pool.bandsLeft.store(bands, std::memory_order_relaxed);
  pool.claims.store(static_cast<uint32_t>(bands) << 16, std::memory_order_release);
  PlatformPostSemaphore(pool.start, pool.threads - 1);
  if (!RunBandsOfPass(false)) PlatformWaitSemaphore(pool.done);
}

// Called between passes only (every call into the module comes from the host's one thread): every
// worker is waiting on the start semaphore or on its way there with no band left, and the next post
// it takes, one of these if not one left over from a pass, shows it the quit flag.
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
