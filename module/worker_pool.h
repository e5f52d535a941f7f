// A small pool of worker threads that splits the per-pixel passes of a frame (the move step and the
// frame output) into bands of rows. Each band reads only what every band may read and writes only
// its own rows, so any split gives the same bytes as one pass. The pool starts with the first pass
// large enough to be split, is sized from the machine, is stopped by StopModule, and never runs a
// script.
#pragma once

#include <cstdint>

// The most threads that share one pass, the calling thread included: more than this gains little
// once a pass runs at the speed of memory.
constexpr int32_t kMaxPoolThreads = 8;

// Passes over fewer pixels than this stay on the calling thread: below it the time to wake the
// workers and wait for them (tens of microseconds natively, several times that under Wine, whose
// semaphores go through its server) eats most of what the split saves. Measured at 640 x 480, where
// a pass takes about 0.3 ms, eight threads made the frame no faster natively and 40 % slower under
// Wine.
constexpr int32_t kPixelsForThreads = 1 << 19;
// The rows from which a pass over rows of this width goes to the pool (a pass may set its own
// number of pixels).
inline int32_t RowsForThreads(int32_t width, int32_t pixelsForThreads = kPixelsForThreads) {
  return width > 0 && width < pixelsForThreads ? pixelsForThreads / width : 1;
}

// The work of rows first .. end - 1.
using BandWork = void (*)(int32_t first, int32_t end, void* context);

// Starts the workers if they are not running yet. A limit of 1 (or a machine of one processor)
// means no threads at all.
void EnsureWorkerPool();
// Runs work over rows 0 .. rows - 1 in bands, on the pool and the calling thread, and returns when
// every band is done. Passes of fewer than minimumRowsForThreads rows stay on the calling thread;
// the first pass of more starts the pool (EnsureWorkerPool).
void RunInBands(int32_t rows, int32_t minimumRowsForThreads, BandWork work, void* context);
// Stops and joins the workers; the next large pass (or EnsureWorkerPool) starts them again.
void StopWorkerPool();

// The threads a pass uses, the caller included (1 before the pool is started or without threads).
int32_t WorkerPoolThreads();
// For tests and benchmarks: at most this many threads from the next start on (0: the machine's
// own count, capped at kMaxPoolThreads). Stops a running pool.
void SetWorkerPoolLimit(int32_t threads);
