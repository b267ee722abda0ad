#include "engine/base/workers.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <unistd.h>
#endif

namespace reef {

namespace {

std::atomic<unsigned> chosenThreads{0};

std::mutex cleanupsMutex;
std::vector<void (*)()> cleanups;

void endOfWorkerThread() {
  std::lock_guard<std::mutex> lock(cleanupsMutex);
  for (void (*cleanup)() : cleanups) cleanup();
}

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
        if (tasks_.empty()) break;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
    endOfWorkerThread();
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

void atWorkerThreadEnd(void (*cleanup)()) {
  std::lock_guard<std::mutex> lock(cleanupsMutex);
  if (std::find(cleanups.begin(), cleanups.end(), cleanup) == cleanups.end()) cleanups.push_back(cleanup);
}

void runBeside(std::function<void()> task) {
  if (!kHaveThreads) {
    task();
    return;
  }
  pool()->post(std::move(task));
}

}  // namespace reef
