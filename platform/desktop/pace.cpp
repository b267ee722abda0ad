#include "platform/desktop/pace.h"

#include <time.h>

#include <algorithm>
#include <vector>

namespace player {

namespace {
// Frames judged together: two seconds at 30 frames a second.
constexpr size_t kWindow = 60;
}  // namespace

FramePace::FramePace(std::optional<int> fixed, double refresh, bool software)
    : fast_(refresh > 0 ? refresh : 60), rate_(fast_), adapts_(!fixed) {
  if (fixed) rate_ = *fixed;
  else if (software) rate_ = std::min<double>(fast_, kSlowRate);
  if (software) adapts_ = false;  // stays slow: it does not get faster
}

void FramePace::record(double busySeconds) {
  if (!adapts_) return;
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  const double cpu = double(now.tv_sec) + double(now.tv_nsec) / 1e9;
  const double spent = lastCpu_ < 0 ? 0 : cpu - lastCpu_;
  lastCpu_ = cpu;
  record(busySeconds, spent);
}

void FramePace::record(double busySeconds, double cpuSeconds) {
  if (!adapts_) return;
  // What the frame cost: its own time, or the processor time of every thread
  // over it, whichever is more.
  recent_.push_back(std::max(busySeconds, cpuSeconds));
  if (recent_.size() < kWindow) return;
  if (recent_.size() > kWindow) recent_.pop_front();
  std::vector<double> sorted(recent_.begin(), recent_.end());
  std::nth_element(sorted.begin(), sorted.begin() + kWindow / 2, sorted.end());
  const double median = sorted[kWindow / 2];
  // Down when the typical frame misses the display's budget (with room for a
  // frame that waited for the display's refresh); back up only when it would
  // fit in half of it, so the rate does not flap.
  const double budget = 1.0 / fast_;
  const double before = rate_;
  if (median > 1.2 * budget) rate_ = std::min<double>(fast_, kSlowRate);
  else if (median < budget / 2) rate_ = fast_;
  if (rate_ != before) recent_.clear();
}

}  // namespace player
