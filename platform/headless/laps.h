// Leak laps: round trips through every screen by the game's own buttons.
// A lap opens the level selection's card, walks previous or next through all
// six activities (each time through the loading screen), leaves with the back
// key to the level selection and the main screen, and presses play again.
// Played laps also play each activity to its end before moving on. At the
// same point of every lap (the level selection, settled) it samples the live
// engine objects, the texture cache and the scene's nodes.
#pragma once

#include <string>
#include <vector>

#include "platform/headless/random_play.h"

namespace randomplay {

struct LapSample {
  int liveObjects = 0;
  size_t textures = 0;
  size_t nodes = 0;
  bool operator==(const LapSample&) const = default;
};

struct LapReport {
  std::vector<LapSample> samples;  ///< One per lap, in order.
  std::vector<std::string> problems;
  std::string summary() const;
};

class LapRunner {
 public:
  /// `play`: play every activity to its end on the way (the shared playthroughs).
  explicit LapRunner(headless::Harness& h, bool play = false);

  /// Runs `laps` laps. Laps alternate direction (next from 1 up to 6, then
  /// previous from 6 down to 1); from the third lap on, each sample must equal
  /// the sample two laps before (same direction, same screens loaded).
  LapReport run(int laps);

 private:
  std::string oneLap();

  LapSample sample();

  headless::Harness& h_;
  Navigator nav_;
  bool play_;
};

}  // namespace randomplay
