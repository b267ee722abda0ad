// Work shared out over one pool of threads, made once on first use and sized
// to the processors this process may use: its affinity mask (taskset), bounded
// by its control group's processor quota, or what the host chose (--threads).
// Callers that wait for their work (decoding a frame's pictures, compressing
// a frame's bands, drawing a frame in bands) do part of it themselves, so
// work started from inside the pool never waits for a free thread.
#pragma once

#include <cstddef>
#include <functional>

#include "engine/base/machine.h"

namespace reef {

/// Threads the engine's work uses side by side, the caller's among them:
/// the host's choice when it made one, else usableProcessors(); 1 where the
/// build has no threads.
unsigned workerThreads();
/// The host's choice (0: back to usableProcessors()). Takes effect for a pool
/// not made yet; the pool is made on the first work handed to it.
void setWorkerThreads(unsigned threads);

/// workerThreads(), at most `atMost`.
unsigned sideBySideThreads(unsigned atMost);

/// Runs job(i) for every i in [0, count) on up to `threads` threads, the
/// caller's among them, and returns when all are done. Jobs must not touch
/// what another job touches. An exception from a job is thrown again here
/// once every job has ended.
void runSideBySide(size_t count, unsigned threads, const std::function<void(size_t)>& job);

/// Has every thread of the pool call `cleanup` as it ends (once however
/// often it is given): what a library keeps per thread (SDL's error text of
/// a picture that failed to decode) goes with the thread.
void atWorkerThreadEnd(void (*cleanup)());

/// Runs `task` on a thread of the pool, later; at once on the caller's thread
/// where the build has no threads. The task must catch what it throws.
void runBeside(std::function<void()> task);

}  // namespace reef
