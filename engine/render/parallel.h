// Work shared out over a few threads for a caller that waits for all of it
// (decoding a frame's pictures, compressing a frame's bands).
#pragma once

#include <cstddef>
#include <functional>

namespace reef {

/// False where the build has no threads (WebAssembly without them).
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
inline constexpr bool kHaveThreads = false;
#else
inline constexpr bool kHaveThreads = true;
#endif

/// Threads worth using side by side here, at most `atMost` (1 where the
/// build has no threads).
unsigned sideBySideThreads(unsigned atMost);

/// Runs job(i) for every i in [0, count) on up to `threads` threads, the
/// caller's among them, and returns when all are done. Jobs must not touch
/// what another job touches.
void runSideBySide(size_t count, unsigned threads, const std::function<void(size_t)>& job);

}  // namespace reef
