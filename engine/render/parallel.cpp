#include "engine/render/parallel.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace reef {

unsigned sideBySideThreads(unsigned atMost) {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
  (void)atMost;
  return 1;
#else
  return std::clamp(std::thread::hardware_concurrency(), 1u, std::max(1u, atMost));
#endif
}

void runSideBySide(size_t count, unsigned threads, const std::function<void(size_t)>& job) {
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i = next++; i < count; i = next++) job(i);
  };
  const size_t helpers = std::min<size_t>(std::max(1u, threads), count) - (count ? 1 : 0);
  std::vector<std::thread> running;
  running.reserve(helpers);
  for (size_t i = 0; i < helpers; ++i) running.emplace_back(work);
  work();
  for (std::thread& t : running) t.join();
}

}  // namespace reef
