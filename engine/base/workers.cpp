#include "engine/base/workers.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#include <unistd.h>
#endif

namespace reef {

namespace {

#if defined(__linux__)

// The quota of a cgroup v2 folder ("cpu.max": "QUOTA PERIOD" or "max ..."),
// or of v1's cpu controller; 0 when none.
double quotaIn(const std::string& dir, bool v2) {
  double quota = -1, period = 0;
  if (v2) {
    std::ifstream in(dir + "/cpu.max");
    std::string q;
    if (!(in >> q >> period) || q == "max") return 0;
    quota = std::atof(q.c_str());
  } else {
    std::ifstream q(dir + "/cpu.cfs_quota_us"), p(dir + "/cpu.cfs_period_us");
    if (!(q >> quota) || !(p >> period)) return 0;
  }
  return quota > 0 && period > 0 ? quota / period : 0;
}

// Processors' worth of time the control groups above this process allow
// (the smallest quota on the way up); 0 when none is set.
double cgroupQuota() {
  std::ifstream in("/proc/self/cgroup");
  std::string line;
  double least = 0;
  auto take = [&](double q) {
    if (q > 0 && (least == 0 || q < least)) least = q;
  };
  while (std::getline(in, line)) {
    // "ID:CONTROLLERS:PATH"; v2 has no controllers, v1's "cpu" is ours.
    const size_t a = line.find(':'), b = line.find(':', a + 1);
    if (a == std::string::npos || b == std::string::npos) continue;
    const std::string controllers = line.substr(a + 1, b - a - 1);
    std::string path = line.substr(b + 1);
    bool v2 = controllers.empty(), v1 = false;
    std::stringstream list(controllers);
    for (std::string c; std::getline(list, c, ',');) v1 = v1 || c == "cpu";
    if (!v2 && !v1) continue;
    const std::string root = v2 ? "/sys/fs/cgroup" : "/sys/fs/cgroup/cpu";
    for (;;) {
      take(quotaIn(root + path, v2));
      if (path.empty() || path == "/") break;
      path = path.substr(0, path.find_last_of('/'));
    }
  }
  return least;
}

unsigned affinityProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 0;
  return unsigned(CPU_COUNT(&set));
}

#else

double cgroupQuota() { return 0; }
unsigned affinityProcessors() { return 0; }

#endif

std::atomic<unsigned> chosenThreads{0};

// Threads made once; a process forked from this one makes its own.
class Pool {
 public:
  explicit Pool(unsigned threads) {
    for (unsigned i = 0; i < threads; ++i) {
      try {
        threads_.emplace_back([this] { work(); });
      } catch (const std::exception&) {
        break;  // fewer threads; the callers do the rest
      }
    }
  }
  ~Pool() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  size_t size() const { return threads_.size(); }
  void post(std::function<void()> task) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
  }

 private:
  void work() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
        if (tasks_.empty()) return;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
  }
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  std::vector<std::thread> threads_;
  bool stopping_ = false;
};

// The pool: the caller's thread and this many more make workerThreads(), at
// least one so that work handed off runs beside its caller.
Pool* pool() {
  static std::mutex made;
  static std::unique_ptr<Pool> current;
  static long owner = 0;
  std::lock_guard<std::mutex> lock(made);
#if defined(__linux__)
  const long self = long(getpid());
#else
  const long self = 1;
#endif
  if (!current || owner != self) {
    // A forked child has none of its parent's threads: the old pool is left as
    // it is (joining threads that do not exist would hang).
    if (current && owner != self) (void)current.release();
    current = std::make_unique<Pool>(std::max(1u, workerThreads() - 1));
    owner = self;
  }
  return current.get();
}

struct Batch {
  std::atomic<size_t> next{0}, done{0};
  size_t count = 0;
  const std::function<void(size_t)>* job = nullptr;
  std::mutex mutex;
  std::condition_variable finished;
  std::exception_ptr failure;

  void work() {
    for (size_t i = next++; i < count; i = next++) {
      try {
        (*job)(i);
      } catch (...) {
        std::lock_guard<std::mutex> lock(mutex);
        if (!failure) failure = std::current_exception();
      }
      if (++done == count) {
        std::lock_guard<std::mutex> lock(mutex);
        finished.notify_all();
      }
    }
  }
};

}  // namespace

unsigned usableProcessors() {
  if (!kHaveThreads) return 1;
  unsigned n = affinityProcessors();
  if (n == 0) n = std::max(1u, std::thread::hardware_concurrency());
  if (const double quota = cgroupQuota(); quota > 0) n = std::min(n, unsigned(std::ceil(quota)));
  return std::max(1u, n);
}

unsigned workerThreads() {
  if (!kHaveThreads) return 1;
  static const unsigned usable = usableProcessors();
  const unsigned chosen = chosenThreads.load();
  return chosen ? chosen : usable;
}

void setWorkerThreads(unsigned threads) { chosenThreads = threads; }

unsigned sideBySideThreads(unsigned atMost) { return std::clamp(workerThreads(), 1u, std::max(1u, atMost)); }

void runSideBySide(size_t count, unsigned threads, const std::function<void(size_t)>& job) {
  if (count == 0) return;
  auto batch = std::make_shared<Batch>();
  batch->count = count;
  batch->job = &job;
  const size_t helpers = kHaveThreads ? std::min<size_t>(std::max(1u, threads), count) - 1 : 0;
  if (helpers > 0) {
    Pool* p = pool();
    // Helpers that start after every job is taken find nothing to do; the
    // batch lives on with them.
    for (size_t i = 0; i < std::min(helpers, p->size()); ++i) p->post([batch] { batch->work(); });
  }
  batch->work();
  {
    std::unique_lock<std::mutex> lock(batch->mutex);
    batch->finished.wait(lock, [&] { return batch->done.load() == count; });
  }
  if (batch->failure) std::rethrow_exception(batch->failure);
}

void runBeside(std::function<void()> task) {
  if (!kHaveThreads) {
    task();
    return;
  }
  pool()->post(std::move(task));
}

}  // namespace reef
