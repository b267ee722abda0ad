// The worker threads: how many the process may use (its affinity mask, or
// the host's choice), work shared out and waited for, from any thread, the
// pool's own included, and failures carried back to the caller.
#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/base/workers.h"

using namespace reef;

namespace {

// The processors this thread may run on, as taskset would give them.
std::vector<int> allowed() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> cpus;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &set)) cpus.push_back(c);
  return cpus;
}

TEST(Workers, ProcessorsFollowTheAffinityMask) {
  const std::vector<int> cpus = allowed();
  ASSERT_FALSE(cpus.empty());
  EXPECT_LE(usableProcessors(), cpus.size());
  if (cpus.size() < 2) GTEST_SKIP() << "one processor only";
  cpu_set_t two, all;
  CPU_ZERO(&two);
  CPU_ZERO(&all);
  CPU_SET(cpus[0], &two);
  CPU_SET(cpus[1], &two);
  for (int c : cpus) CPU_SET(c, &all);
  ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
  const unsigned pinned = usableProcessors();
  sched_setaffinity(0, sizeof all, &all);
  EXPECT_EQ(pinned, 2u);
}

TEST(Workers, TheHostsChoiceHolds) {
  setWorkerThreads(3);
  EXPECT_EQ(workerThreads(), 3u);
  EXPECT_EQ(sideBySideThreads(2), 2u);
  EXPECT_EQ(sideBySideThreads(8), 3u);
  setWorkerThreads(0);
  EXPECT_EQ(workerThreads(), usableProcessors());
}

// Every job runs once, also when the work is handed out from a task on the
// pool itself with every thread busy (the caller does it then).
TEST(Workers, EveryJobRunsOnceFromAnyThread) {
  setWorkerThreads(3);
  const size_t count = 1000;
  std::vector<std::atomic<int>> runs(count);
  runSideBySide(count, 3, [&](size_t i) { ++runs[i]; });
  for (size_t i = 0; i < count; ++i) EXPECT_EQ(runs[i].load(), 1) << i;

  std::mutex m;
  std::condition_variable cv;
  int finished = 0;
  std::atomic<int> inner{0};
  for (int task = 0; task < 4; ++task)
    runBeside([&] {
      runSideBySide(50, 3, [&](size_t) { ++inner; });
      std::lock_guard<std::mutex> lock(m);
      ++finished;
      cv.notify_all();
    });
  std::unique_lock<std::mutex> lock(m);
  EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(20), [&] { return finished == 4; }));
  EXPECT_EQ(inner.load(), 200);
  setWorkerThreads(0);
}

// A job that throws: the others still run, and the failure reaches the caller
// once all have ended.
TEST(Workers, AJobsFailureReachesTheCallerAfterTheRest) {
  std::atomic<int> ran{0};
  EXPECT_THROW(runSideBySide(64, 4,
                             [&](size_t i) {
                               ++ran;
                               if (i == 5) throw std::runtime_error("job 5");
                             }),
               std::runtime_error);
  EXPECT_EQ(ran.load(), 64);
}

}  // namespace
