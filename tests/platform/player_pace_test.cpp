// The window's frame rate: --fps, the display's rate, or 30 frames a second
// for software drawing and for frames that miss the display's budget.
#include <gtest/gtest.h>

#include "platform/desktop/pace.h"

namespace {

using player::FramePace;

void frames(FramePace& pace, int n, double seconds) {
  for (int i = 0; i < n; ++i) pace.record(seconds);
}

TEST(FramePace, StartsFromTheChosenRateTheDisplayOrSoftware) {
  struct Case {
    std::optional<int> fixed;
    double refresh;
    bool software;
    double rate;
  };
  const Case cases[] = {{std::nullopt, 60, false, 60}, {std::nullopt, 144, false, 144},
                        {std::nullopt, 60, true, 30},  {std::nullopt, 24, true, 24},
                        {45, 60, false, 45},           {50, 60, true, 50}};
  for (const Case& c : cases) {
    const FramePace pace(c.fixed, c.refresh, c.software);
    EXPECT_DOUBLE_EQ(pace.rate(), c.rate) << c.refresh << (c.software ? " software" : "");
    EXPECT_DOUBLE_EQ(pace.frameTime(), 1.0 / c.rate);
  }
}

TEST(FramePace, SlowFramesDropTo30AndFastOnesComeBack) {
  FramePace pace(std::nullopt, 60, false);
  frames(pace, 200, 0.018);  // busy as a vsynced frame that waited for the refresh: stays
  EXPECT_DOUBLE_EQ(pace.rate(), 60);
  frames(pace, 20, 0.040);  // a few slow frames are not the typical one
  EXPECT_DOUBLE_EQ(pace.rate(), 60);
  frames(pace, 60, 0.025);
  EXPECT_DOUBLE_EQ(pace.rate(), 30);
  frames(pace, 200, 0.012);  // fits in the budget, not in half of it: stays down
  EXPECT_DOUBLE_EQ(pace.rate(), 30);
  frames(pace, 30, 0.004);
  EXPECT_DOUBLE_EQ(pace.rate(), 30) << "judged on the typical frame of the last two seconds";
  frames(pace, 1, 0.004);
  EXPECT_DOUBLE_EQ(pace.rate(), 60);
}

TEST(FramePace, FramesThatKeepSeveralThreadsBusyCountTheirProcessorTime) {
  FramePace pace(std::nullopt, 60, false);
  for (int i = 0; i < 60; ++i) pace.record(0.006, 0.012);  // two threads, within the budget
  EXPECT_DOUBLE_EQ(pace.rate(), 60);
  for (int i = 0; i < 60; ++i) pace.record(0.006, 0.026);  // 1.5 cores at 60 frames a second
  EXPECT_DOUBLE_EQ(pace.rate(), 30);
  for (int i = 0; i < 200; ++i) pace.record(0.004, 0.026);  // still that much a frame: stays
  EXPECT_DOUBLE_EQ(pace.rate(), 30);
}

TEST(FramePace, ChosenRateAndSoftwareDrawingStayWhateverTheFrames) {
  FramePace fixed(90, 60, false), software(std::nullopt, 60, true);
  frames(fixed, 300, 0.05);
  frames(software, 300, 0.001);
  EXPECT_DOUBLE_EQ(fixed.rate(), 90);
  EXPECT_DOUBLE_EQ(software.rate(), 30);
}

}  // namespace
