// The illustrated pack's looping frame sequences run without a jump: no step
// between frames is much larger than the usual one, the step from the last
// frame back to the first is no larger than the steps inside the loop, and
// the frames do move. A sequence drawn to end
// elsewhere than it starts jumps once a loop, which the eye catches at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/data/texture.h"

namespace {

namespace fs = std::filesystem;

// How far two frames are apart: the mean difference per pixel of the
// premultiplied colour and the alpha (0..255), so what is see-through counts
// by how much it shows.
double apart(const reef::Image& a, const reef::Image& b) {
  const uint8_t* p = a.data();
  const uint8_t* q = b.data();
  const size_t n = size_t(a.width()) * size_t(a.height());
  double sum = 0;
  for (size_t i = 0; i < n; ++i, p += 4, q += 4) {
    int d = std::abs(int(p[3]) - int(q[3]));
    for (int c = 0; c < 3; ++c) d += std::abs(int(p[c]) * p[3] / 255 - int(q[c]) * q[3] / 255);
    sum += d / 4.0;
  }
  return sum / double(n);
}

struct Loop {
  const char* format;  ///< The manifest's name with %d for the frame's number.
  int first, last;
};

// The sequences the screens play over and over (RepeatForever of an Animate).
const Loop kLoops[] = {
    {"Phase1_nalAnim%d.png", 1, 10},            // the bath: the tap's jet
    {"Phase1_moveShowerAnim%d.png", 1, 10},     // the bath: the shower's water
    {"P2_WaterAnimation_IPAD%d.png", 1, 10},    // the coconut drink's sea
    {"MoveAnim_%d.png", 1, 6},                  // the coconut drink: she swims
    {"P3_WaterAnimation_IPAD%d.png", 1, 4},     // the baby bath's and the dolphin wash's water
    {"Phase3_Move_WaterBowlAnim%d.png", 1, 10}, // the bowl's pour (the wash's shower too)
    {"P4_WaterAnimation_IPAD%d.png", 1, 4},     // the castle's and the dolphin play's sea
    {"P5WaterFall_IPAD%d.png", 1, 46},          // the dolphin wash's waterfall
    {"phase6_swimAnim_%d.png", 1, 5},           // the ride on the dolphin
};

TEST(PackLoops, EachLoopReturnsToItsFirstFrameWithoutAJump) {
  if (!fs::is_directory(TL_PACK_DIR) || fs::equivalent(TL_PACK_DIR, TL_PLACEHOLDER_PACK_DIR))
    GTEST_SKIP() << "no illustrated pack at " << TL_PACK_DIR;
  for (const Loop& loop : kLoops) {
    SCOPED_TRACE(loop.format);
    std::vector<reef::Image> frames;
    for (int f = loop.first; f <= loop.last; ++f) {
      char name[128];
      std::snprintf(name, sizeof name, loop.format, f);
      reef::Image image;
      ASSERT_TRUE(reef::Image::loadPng(std::string(TL_PACK_DIR) + "/" + name, image)) << name;
      if (!frames.empty()) {
        ASSERT_EQ(image.width(), frames[0].width()) << name;
        ASSERT_EQ(image.height(), frames[0].height()) << name;
      }
      frames.push_back(std::move(image));
    }
    std::vector<double> steps;
    for (size_t i = 1; i < frames.size(); ++i) steps.push_back(apart(frames[i - 1], frames[i]));
    const double largest = *std::max_element(steps.begin(), steps.end());
    std::nth_element(steps.begin(), steps.begin() + steps.size() / 2, steps.end());
    const double median = steps[steps.size() / 2];
    const double seam = apart(frames.back(), frames.front());
    std::printf("%-34s steps: median %.3f, largest %.3f; last to first %.3f\n", loop.format, median, largest, seam);
    EXPECT_GT(largest, 0.0) << "the frames are all the same";
    // Inside the loop no frame leaps: a step twice the usual one is a frame
    // missing or drawn out of its place.
    EXPECT_LE(largest, 2.0 * median) << "a frame jumps inside the loop";
    EXPECT_LE(seam, 1.25 * largest) << "the loop jumps from its last frame to its first";
  }
}

}  // namespace
