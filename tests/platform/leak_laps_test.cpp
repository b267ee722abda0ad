// Round trips through every screen leave nothing behind: the main screen, the
// level selection, all six activities walked with next and previous through
// the loading screen (or each played to its end on the way), and out again by
// the back key. At the same point of each lap the live engine objects, the
// texture cache and the scene's nodes are back at the same level, and when
// the game is torn down every object it made is gone. Under the address sanitizer the leak checker also runs
// at exit. TL_LEAK_LAPS sets the number of laps (200 for the full check; see docs/reliability.md).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/base/event_log.h"
#include "engine/base/ref.h"
#include "engine/data/texture.h"
#include "platform/headless/harness.h"
#include "platform/headless/laps.h"

namespace {

int lapsWanted() {
  const char* v = std::getenv("TL_LEAK_LAPS");
  const int n = v ? std::atoi(v) : 0;
  return n >= 4 ? n : 4;  // two of each direction at least
}

// Laps that walk through the activities, and laps that play each one to its end.
class LeakLaps : public ::testing::TestWithParam<bool> {};

TEST_P(LeakLaps, EveryLapEndsWithTheSameObjectsTexturesAndNodes) {
  const int before = reef::Ref::liveCount();
  {
    headless::Harness h;
    randomplay::LapRunner runner(h, GetParam());
    const randomplay::LapReport report = runner.run(lapsWanted());
    std::string problems;
    for (const std::string& p : report.problems) problems += "\n  " + p;
    EXPECT_TRUE(report.problems.empty()) << problems << "\n" << report.summary();
    ASSERT_EQ(report.samples.size(), static_cast<size_t>(lapsWanted())) << report.summary();
    // Laps of the same direction end alike (the runner checks each one; the
    // first two are compared here too, so a runner that checked nothing fails).
    EXPECT_EQ(report.samples[2], report.samples[0]) << report.summary();
    EXPECT_EQ(report.samples[3], report.samples[1]) << report.summary();
    EXPECT_GT(report.samples[0].textures, 0u);
    RecordProperty("figures", report.summary());
  }
  // The harness tears the game down: every scene, node, action and texture goes.
  EXPECT_EQ(reef::Ref::liveCount(), before);
  EXPECT_EQ(reef::TextureCache::instance().size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Laps, LeakLaps, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "played" : "walked"); });

// The lap check itself: a sprite of the bath kept alive on every visit (as a
// forgotten retain would) makes the lap counts grow, and the runner says so.
TEST(LeakLapsCheck, ANodeKeptAliveEachLapIsReported) {
  headless::Harness h;
  std::vector<reef::RefPtr<reef::Node>> kept;
  const int listener = reef::EventLog::instance().addListener([&](const reef::Event& e) {
    if (e.event != "scene" || e.str("name") != "Phase1_SwinmingView") return;
    reef::Node* layer = h.topLayer();
    if (layer && !layer->getChildren().empty()) kept.emplace_back(layer->getChildren().front());
  });
  randomplay::LapRunner runner(h);
  const randomplay::LapReport report = runner.run(4);
  reef::EventLog::instance().removeListener(listener);
  ASSERT_GE(kept.size(), 3u);
  ASSERT_FALSE(report.problems.empty()) << report.summary();
  EXPECT_NE(report.problems.front().find("live objects"), std::string::npos) << report.problems.front();
}

}  // namespace
