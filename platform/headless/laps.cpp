/*
 * Drives the game through repeated laps and checks that object, texture and node counts do not
 * creep up. run() first gets to the level selection, then alternates oneLap(), which walks the
 * screens through the shared navigator, with sample(), which lets the game settle and reads the
 * counts. Failures travel back as text, an empty string meaning success, and end up in the
 * report's problems.
 */
#include "platform/headless/laps.h"

#include <sstream>

#include "app/globals.h"
#include "engine/base/ref.h"
#include "engine/data/texture.h"

namespace randomplay {

std::string LapReport::summary() const {
  std::ostringstream s;
  if (samples.empty()) return "no lap completed";
  s << "live objects / textures / scene nodes after each lap:";
  for (size_t i = 0; i < samples.size(); ++i) {
    // Long runs show the first four and last three samples: with 10, laps 1 to 4, then laps 8 to
    // 10.
    if (samples.size() > 8 && i == 4) {
      s << " ...";
      i = samples.size() - 3;
    }
    s << " " << samples[i].liveObjects << "/" << samples[i].textures << "/" << samples[i].nodes;
  }
  return s.str();
}

LapRunner::LapRunner(headless::Harness& h, bool play) : h_(h), nav_(h), play_(play) {
  // Hundreds of laps keep only the recent events in memory.
  reef::EventLog::instance().setCapacity(20000);
}

LapReport LapRunner::run(int laps) {
  LapReport report;
  if (!nav_.toLevelScreen()) {
    report.problems.push_back("cannot reach the level selection");
    return report;
  }
  for (int lap = 0; lap < laps; ++lap) {
    std::string failure = oneLap();
    if (!failure.empty()) {
      report.problems.push_back("lap " + std::to_string(lap + 1) + ": " + failure);
      return report;
    }
    report.samples.push_back(sample());
    const size_t n = report.samples.size();
    // Lap 3 is held against lap 1, lap 4 against lap 2. A mismatch is recorded and the run goes
    // on, whereas a failed lap ends it.
    if (n >= 3 && !(report.samples[n - 1] == report.samples[n - 3])) {
      const LapSample &a = report.samples[n - 3], &b = report.samples[n - 1];
      std::ostringstream s;
      s << "lap " << n << " ends with " << b.liveObjects << " live objects, " << b.textures << " textures, "
        << b.nodes << " nodes; lap " << n - 2 << " ended with " << a.liveObjects << ", " << a.textures << ", "
        << a.nodes;
      report.problems.push_back(s.str());
    }
  }
  return report;
}

std::string LapRunner::oneLap() {
  const std::string level = nav_.screen();
  if (level != "LevelScreen") return "lap starts on " + level;
  if (!nav_.openCard()) return "the card of activity " + std::to_string(whichLevel) + " did not open";
  // The direction is fixed once, from the activity the card opened: 6 walks down to 1, a lower one
  // up to 6.
  const bool up = activityNumber(nav_.screen()) < 6;
  for (;;) {
    const int at = activityNumber(nav_.screen());
    if (play_)
      if (const std::string why = headless::playActivity(h_); !why.empty()) return why;
    // Tested after playing, so the last activity is played too.
    if (at == (up ? 6 : 1)) break;
    if (!nav_.neighbour(up))
      return std::string(up ? "next" : "previous") + " from activity " + std::to_string(at) +
             " failed (now " + nav_.screen() + ")";
  }
  if (!nav_.backUntil("LevelScreen")) return "back key from " + nav_.screen() + " failed";
  if (!nav_.backUntil("MainScreen")) return "back key from the level selection failed";
  if (!nav_.playFromMain()) return "play on the main screen failed";
  return "";
}

LapSample LapRunner::sample() {
  // The level selection's entrance and its ad call are over by then.
  h_.advance(3);
  LapSample s;
  s.liveObjects = reef::Ref::liveCount();
  s.textures = reef::TextureCache::instance().size();
  s.nodes = countNodes(h_.runningScene()).all;
  return s;
}

}  // namespace randomplay
