#include "engine/render/parallel.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace reef {

unsigned sideBySideThreads(unsigned atMost) {
  if (!kHaveThreads) return 1;
  return std::clamp(std::thread::hardware_concurrency(), 1u, std::max(1u, atMost));
}

namespace {

struct Shared {
  std::atomic<size_t> next{0};
  size_t count = 0;
  const std::function<void(size_t)>* job = nullptr;

  void work() {
    for (size_t i = next++; i < count; i = next++) (*job)(i);
  }
};

}  // namespace

void runSideBySide(size_t count, unsigned threads, const std::function<void(size_t)>& job) {
  Shared shared;
  shared.count = count;
  shared.job = &job;
  const size_t helpers = std::min<size_t>(std::max(1u, threads), count) - (count ? 1 : 0);
  // SDL's threads: what SDL keeps per thread (an error message from a
  // picture that fails to decode) goes with the thread.
  std::vector<SDL_Thread*> running;
  for (size_t i = 0; i < helpers; ++i) {
    SDL_Thread* t = SDL_CreateThread(
        [](void* data) {
          static_cast<Shared*>(data)->work();
          return 0;
        },
        "side-by-side", &shared);
    if (t) running.push_back(t);
  }
  shared.work();
  for (SDL_Thread* t : running) SDL_WaitThread(t, nullptr);
}

}  // namespace reef
