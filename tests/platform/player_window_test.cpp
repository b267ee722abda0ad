// The real tidelune binary in a real SDL window on a virtual X display
// (xvfb-run): a script plays to the level selection and takes screenshots of
// the window's own frames.
#include <set>

#include "engine/data/texture.h"
#include "player_run.h"

namespace {

using namespace player_test;

size_t distinctColours(const reef::Image& image) {
  std::set<uint32_t> colours;
  for (int y = 0; y < image.height(); y += 4)
    for (int x = 0; x < image.width(); x += 4) {
      const reef::Color4B c = image.pixel(x, y);
      colours.insert(uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b);
    }
  return colours.size();
}

struct WindowCase {
  const char* frame;
  int width, height;
};
void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.frame; }

class PlayerWindow : public ::testing::TestWithParam<WindowCase> {};

TEST_P(PlayerWindow, ScriptedWindowRunTakesScreenshotsThatAreNotBlank) {
  const std::string xvfb = findOnPath("xvfb-run");
  if (xvfb.empty()) GTEST_SKIP() << "xvfb-run is not installed (Debian package xvfb)";
  const WindowCase c = GetParam();
  RunDir dir;
  writeText(dir / "script.txt",
            "wait 2.5\nscreenshot main.png\ntap 275 311   # play\nwait 4\nscreenshot level.png\n");
  const Result r = runOnVirtualDisplay(xvfb, dir,
                                       {playerBinary(), "--data-dir", (dir / "data").string(), "--frame-size",
                                        c.frame, "--script", "script.txt", "--events", "events.jsonl"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("no display"), std::string::npos) << "it ran headless instead: " << r.err;

  reef::Image main, level;
  ASSERT_TRUE(reef::Image::loadPng((dir / "main.png").string(), main));
  ASSERT_TRUE(reef::Image::loadPng((dir / "level.png").string(), level));
  // The window's size: the frame the design canvas is stretched over.
  EXPECT_EQ(main.width(), c.width);
  EXPECT_EQ(main.height(), c.height);
  EXPECT_GT(distinctColours(main), 50u) << "the main screen's frame is blank";
  EXPECT_GT(distinctColours(level), 20u) << "the level selection's frame is blank";
  int differing = 0;
  for (int y = 0; y < main.height(); y += 8)
    for (int x = 0; x < main.width(); x += 8) {
      const reef::Color4B a = main.pixel(x, y), b = level.pixel(x, y);
      differing += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 30;
    }
  EXPECT_GT(differing, 500) << "the two screens look alike";

  // The scripted tap reached the play button through the window's frame.
  const auto names = scenes(readEvents(dir / "events.jsonl"));
  EXPECT_EQ(names, (std::vector<std::string>{"MainScreen", "LevelScreen"}));
}

INSTANTIATE_TEST_SUITE_P(Sizes, PlayerWindow,
                         ::testing::Values(WindowCase{"1024x768", 1024, 768},
                                           WindowCase{"640x480", 640, 480}),
                         [](const auto& info) {
                           return info.index == 0 ? std::string("AtStart") : std::string("Small");
                         });

}  // namespace
