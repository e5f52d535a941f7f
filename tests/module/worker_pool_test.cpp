// The worker pool's passes: every row of a pass done exactly once, by the pass's own work and
// context, when passes follow each other faster than the workers wake (a worker that wakes late
// must not run a band of a pass that has ended, nor take one of the next pass with the old one's
// fields), and a stop right after a pass finds every worker however late it is.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "module/worker_pool.h"

namespace {

constexpr int32_t kRows = 96;

// One pass's record, on the caller's stack as the real passes keep theirs.
struct PassRecord {
  int32_t pass;
  std::atomic<int32_t>* counts;  // per row: pass x kRows + times done
  std::atomic<int32_t>* strangers;
};

void CountRows(int32_t first, int32_t end, void* context) {
  const PassRecord& record = *static_cast<const PassRecord*>(context);
  for (int32_t row = first; row < end; ++row)
    if (record.counts[row].fetch_add(1) / kRows != record.pass) record.strangers->fetch_add(1);
}

TEST(WorkerPool, QuickPassesDoEveryRowOnceWithTheirOwnContext) {
  SetWorkerPoolLimit(kMaxPoolThreads);
  std::vector<std::atomic<int32_t>> counts(kRows);
  std::atomic<int32_t> strangers{0};
  for (int32_t pass = 0; pass < 3000; ++pass) {
    for (auto& count : counts) count.store(pass * kRows);
    PassRecord record{pass, counts.data(), &strangers};
    RunInBands(kRows, 1, CountRows, &record);
    for (int32_t row = 0; row < kRows; ++row)
      ASSERT_EQ(counts[static_cast<size_t>(row)].load(), pass * kRows + 1)
          << "pass " << pass << " row " << row;
  }
  EXPECT_EQ(strangers.load(), 0);
  SetWorkerPoolLimit(0);
}

TEST(WorkerPool, StopsRightAfterAPass) {
  std::vector<std::atomic<int32_t>> counts(kRows);
  std::atomic<int32_t> strangers{0};
  for (int32_t round = 0; round < 200; ++round) {
    SetWorkerPoolLimit(1 + round % kMaxPoolThreads);
    for (auto& count : counts) count.store(0);
    PassRecord record{0, counts.data(), &strangers};
    RunInBands(kRows, 1, CountRows, &record);
    StopWorkerPool();
    for (const auto& count : counts) ASSERT_EQ(count.load(), 1) << "round " << round;
  }
  EXPECT_EQ(strangers.load(), 0);
  SetWorkerPoolLimit(0);
}

}  // namespace
