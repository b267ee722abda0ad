// How often the window draws. --fps fixes the rate; otherwise the display's
// refresh rate, or 30 frames a second where drawing is done in software or
// the frames take longer than the display's budget, in time or in processor
// time summed over all threads (a software rasteriser behind an
// accelerated-looking renderer draws with several). Game time follows the
// real frame time either way; only the number of frames drawn changes.
#pragma once

#include <deque>
#include <optional>

namespace player {

class FramePace {
 public:
  static constexpr int kSlowRate = 30;
  /// `fixed`: --fps. `refresh`: the display's rate (frames a second).
  /// `software`: the window renderer rasterises in software.
  FramePace(std::optional<int> fixed, double refresh, bool software);
  /// Seconds a frame is given (the loop sleeps what a frame leaves of it).
  double frameTime() const { return 1.0 / rate_; }
  double rate() const { return rate_; }
  /// The time a frame took to update and draw, sleep left out; the process's
  /// processor time since the last call is measured here.
  void record(double busySeconds);
  /// The same with the processor time given (seconds, all threads).
  void record(double busySeconds, double cpuSeconds);

 private:
  double fast_, rate_;
  bool adapts_;
  double lastCpu_ = -1;
  std::deque<double> recent_;
};

}  // namespace player
