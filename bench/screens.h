// The game's real screens for the benchmarks, how each is brought up the way
// the game does it, and the process's memory.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "app/globals.h"
#include "engine/reef.h"
#include "menus/LevelScreen.h"
#include "menus/LoadingScreen.h"
#include "menus/MainScreen.h"
#include "platform/headless/harness.h"
#include "platform/headless/random_play.h"

namespace benchscreens {

using Clock = std::chrono::steady_clock;
inline double msSince(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

/// Brings up a screen the way the game does; false when it does not come.
/// `setupMs` gets the cost of building it: for an activity, the loading
/// screen's most expensive frame (the one whose timer builds the activity);
/// for a menu, its scene() and first frame.
inline bool enter(headless::Harness& h, const std::string& screen, double* setupMs = nullptr) {
  reef::Director& d = reef::Director::instance();
  const int activity = randomplay::activityNumber(screen);
  if (activity > 0) {
    // Through the loading screen, as previous and next do.
    whichLevel = activity;
    d.replaceScene(LoadingScreen::scene());
    h.step();
    double worst = 0;
    for (int f = 0; f < 12 * 60 && h.sceneName() != screen; ++f) {
      const auto t0 = Clock::now();
      h.step();
      worst = std::max(worst, msSince(t0));
    }
    if (setupMs) *setupMs = worst;
    return h.sceneName() == screen;
  }
  const auto t0 = Clock::now();
  if (screen == "MainScreen") {
    d.replaceScene(MainScreen::scene());
  } else if (screen == "LevelScreen") {
    d.replaceScene(LevelScreen::scene());
  } else {
    whichLevel = 3;
    d.replaceScene(LoadingScreen::scene());
  }
  h.step();
  if (setupMs) *setupMs = msSince(t0);
  return h.sceneName() == screen;
}

inline const std::vector<std::string>& screens() {
  static const std::vector<std::string> s = {
      "MainScreen",          "LevelScreen",        "LoadingScreen",
      "Phase1_SwinmingView", "phase2_CoconutView", "Phase3_BabyBath",
      "phase4_CasttleView",  "phase5_DolfinWash",  "phase6_DolfinPlayView"};
  return s;
}

/// A line of /proc/self/status in kB ("VmRSS:" resident now, "VmHWM:" the peak).
inline long statusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const size_t n = std::strlen(field);
  while (std::getline(in, line))
    if (line.compare(0, n, field) == 0) return std::atol(line.c_str() + n + 1);
  return 0;
}

}  // namespace benchscreens
