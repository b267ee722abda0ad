// What of the machine this process may use: processors (its affinity mask,
// bounded by its control group's quota) and memory (what the system has
// free, bounded by the control group's limit and the process's own limits).
#pragma once

#include <cstddef>

namespace reef {

/// False where the build has no threads (WebAssembly without them).
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
inline constexpr bool kHaveThreads = false;
#else
inline constexpr bool kHaveThreads = true;
#endif

/// Processors this process may run on: the affinity mask (taskset), bounded
/// by the control group's quota (rounded up); at least 1.
unsigned usableProcessors();

/// Bytes this process may still allocate, as far as the system tells: the
/// memory available (free, and caches it can drop), bounded by the control
/// group's limit less what the group uses, and by the process's address
/// space and data limits less what it uses. SIZE_MAX when nothing is known.
size_t usableMemory();

}  // namespace reef
