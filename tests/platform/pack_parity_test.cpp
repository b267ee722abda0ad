// The game does the same with the illustrated pack as with the placeholder
// pack: the player's tour (main screen, level selection, the bath) gives the
// same event log, line for line, on both, and so does each activity's
// playthrough: scenes, sounds, music, host calls, settings and every
// character animation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/runtime/director.h"
#include "menus/activity_scenes.h"
#include "platform/headless/harness.h"
#include "platform/headless/playthroughs.h"
#include "player_run.h"

namespace {

using player_test::readText;
using player_test::RunDir;

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    out.push_back(text.substr(start, nl - start));
  if (start < text.size()) out.push_back(text.substr(start));
  return out;
}

// Reports the first line that differs (the logs are long).
void expectSameLog(const std::vector<std::string>& placeholder, const std::vector<std::string>& illustrated) {
  ASSERT_FALSE(placeholder.empty());
  for (size_t i = 0; i < std::min(placeholder.size(), illustrated.size()); ++i)
    ASSERT_EQ(illustrated[i], placeholder[i]) << "line " << i + 1 << " of the event log differs";
  EXPECT_EQ(illustrated.size(), placeholder.size());
}

TEST(PackParity, TourGivesTheSameEventLog) {
  RunDir dir;
  std::vector<std::string> logs[2];
  const std::string packs[2] = {TL_PLACEHOLDER_PACK_DIR, TL_PACK_DIR};
  for (int k = 0; k < 2; ++k) {
    const std::string events = "events-" + std::to_string(k) + ".jsonl";
    const auto r = player_test::runPlayer(
        dir, {"--headless", "--resources", packs[k], "--data-dir", (dir.path() / ("data" + std::to_string(k))).string(),
              "--script", std::string(TL_SOURCE_DIR) + "/platform/desktop/scripts/tour.txt", "--events", events});
    ASSERT_EQ(r.status, 0) << packs[k] << "\n" << r.err;
    logs[k] = lines(readText(dir.path() / events));
  }
  expectSameLog(logs[0], logs[1]);
}

class ActivityParity : public ::testing::TestWithParam<int> {};

TEST_P(ActivityParity, PlaythroughGivesTheSameEventLog) {
  std::vector<std::string> logs[2];
  const std::string packs[2] = {TL_PLACEHOLDER_PACK_DIR, TL_PACK_DIR};
  for (int k = 0; k < 2; ++k) {
    headless::Options o;
    o.resources = packs[k];
    headless::Harness h(o);
    h.advance(1);
    reef::Director::instance().replaceScene(activityScene(GetParam()));
    h.step();
    ASSERT_EQ(playActivity(h), "") << packs[k];
    for (const reef::Event& e : h.events()) logs[k].push_back(e.toJson());
  }
  expectSameLog(logs[0], logs[1]);
}

INSTANTIATE_TEST_SUITE_P(Activities, ActivityParity, ::testing::Range(1, 7),
                         [](const ::testing::TestParamInfo<int>& i) {
                           return std::string(headless::kActivityScreens[i.param]);
                         });

}  // namespace
