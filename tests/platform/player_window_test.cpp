// The real tidelune binary in a real SDL window on the tests' own X server,
// used as a person uses it: keys and clicks come through the server (XTEST),
// and the tests look at what the screen shows. Scripted runs take screenshots
// of the window's own frames; unscripted runs are driven by keys and the
// mouse and watched through their event log as it is written.
#include <set>

#include "engine/render/area_overlay.h"
#include "player_x11.h"

namespace {

using namespace player_test;

// openbox with a strip at the top of the screen left free (as for a panel),
// so the usable area is smaller than the screen.
const char* const kOpenbox = R"(<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <margins><top>60</top><bottom>0</bottom><left>0</left><right>0</right></margins>
</openbox_config>
)";

EnvChanges windowEnv(const XServer& x, EnvChanges extra = {}) {
  // No sound card is needed: SDL's silent audio driver.
  EnvChanges env{{"DISPLAY", x.name()},
                 {"SDL_AUDIODRIVER", "dummy"},
                 {"SDL_VIDEODRIVER", std::nullopt},
                 {"WAYLAND_DISPLAY", std::nullopt}};
  for (auto& [k, v] : extra) env[k] = v;
  return env;
}

/// The player in a window on `x`, writing its event log to dir/events.jsonl.
std::unique_ptr<Process> startPlayer(const RunDir& dir, const XServer& x, std::vector<std::string> args = {},
                                     EnvChanges extra = {}) {
  std::vector<std::string> all{"--data-dir", (dir / "data").string(), "--events", "events.jsonl"};
  all.insert(all.end(), args.begin(), args.end());
  return std::make_unique<Process>(playerBinary(), all, dir.path(), windowEnv(x, std::move(extra)), "player");
}

bool sawScene(const RunDir& dir, const std::string& name) {
  const auto names = scenes(eventsSoFar(dir / "events.jsonl"));
  return std::find(names.begin(), names.end(), name) != names.end();
}

/// The player's window once the game runs in it (drawing may make the window
/// anew before), or 0.
Window gameWindow(const RunDir& dir, XServer& x) {
  if (!eventually([&] { return sawScene(dir, "MainScreen"); }, 30)) return 0;
  return x.waitForWindow("tidelune");
}

/// The main screen's buttons and back key are on 2.5 s after it starts.
void waitForTheButtons() { sleepFor(3); }

/// An unscripted player in a window on `x`, up to its main screen, for a test
/// to drive with keys and the mouse.
struct Playing {
  Playing(const RunDir& dir, XServer& x, std::vector<std::string> args = {}, EnvChanges env = {}) : x(x) {
    args.insert(args.begin(), {"--seconds", "120"});  // a bound, should a test lose it
    player = startPlayer(dir, x, args, std::move(env));
    window = gameWindow(dir, x);
  }
  /// Ctrl+Q at the window; the run's result.
  Result quit() {
    x.focus(window);
    x.key("Control_L+q");
    return player->finish(20);
  }
  XServer& x;
  std::unique_ptr<Process> player;
  Window window = 0;
};

size_t countOf(const std::vector<nlohmann::json>& events, const std::string& type,
               const std::string& method = "") {
  size_t n = 0;
  for (const auto& e : ofType(events, type)) n += method.empty() || e.value("method", "") == method;
  return n;
}

size_t linesWith(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (const auto& l : lines(text)) n += l.find(part) != std::string::npos;
  return n;
}

size_t distinctColours(const reef::Image& image, int x0 = 0, int y0 = 0, int x1 = -1, int y1 = -1) {
  if (x1 < 0) x1 = image.width();
  if (y1 < 0) y1 = image.height();
  std::set<uint32_t> colours;
  for (int y = y0; y < y1; y += 4)
    for (int x = x0; x < x1; x += 4) {
      const reef::Color4B c = image.pixel(x, y);
      colours.insert(uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b);
    }
  return colours.size();
}

/// Share of sampled pixels (every 8th) that differ clearly between a and b.
double differingShare(const reef::Image& a, const reef::Image& b) {
  int differing = 0, all = 0;
  for (int y = 0; y < std::min(a.height(), b.height()); y += 8)
    for (int x = 0; x < std::min(a.width(), b.width()); x += 8) {
      const reef::Color4B p = a.pixel(x, y), q = b.pixel(x, y);
      differing += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 30;
      ++all;
    }
  return all ? static_cast<double>(differing) / all : 1;
}

/// Where a design point (origin bottom-left, 1024 x 768) is on the screen for
/// a window at r (the canvas is stretched over the whole window).
std::pair<int, int> onScreen(const Rect& r, float x, float y) {
  return {r.x + static_cast<int>(x / 1024 * r.w), r.y + static_cast<int>((768 - y) / 768 * r.h)};
}

/// Each test has its folder and its own X server; PlayerWindowManaged's runs
/// openbox too.
class PlayerWindow : public ::testing::Test {
 protected:
  virtual bool managed() const { return false; }
  void SetUp() override {
    x = std::make_unique<XServer>(dir, managed() ? std::optional<std::string>(kOpenbox) : std::nullopt);
    if (x->ready()) return;
    if (x->why().find("not installed") != std::string::npos) GTEST_SKIP() << x->why();
    FAIL() << x->why();
  }
  RunDir dir;
  std::unique_ptr<XServer> x;
};

class PlayerWindowManaged : public PlayerWindow {
 protected:
  bool managed() const override { return true; }
};

// --- scripted window runs ----------------------------------------------------------

struct WindowCase {
  const char* frame;
  int width, height;
};
void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.frame; }

class PlayerWindowSizes : public PlayerWindow, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(PlayerWindowSizes, ScriptedWindowRunTakesScreenshotsThatAreNotBlank) {
  const WindowCase c = GetParam();
  writeText(dir / "script.txt",
            "wait 2.5\nscreenshot main.png\ntap 275 311   # play\nwait 4\nscreenshot level.png\n");
  const Result r = startPlayer(dir, *x, {"--frame-size", c.frame, "--script", "script.txt"})->finish(180);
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
  EXPECT_GT(differingShare(main, level), 0.1) << "the two screens look alike";

  // The scripted tap reached the play button through the window's frame.
  const auto names = scenes(readEvents(dir / "events.jsonl"));
  EXPECT_EQ(names, (std::vector<std::string>{"MainScreen", "LevelScreen"}));
}

INSTANTIATE_TEST_SUITE_P(Sizes, PlayerWindowSizes,
                         ::testing::Values(WindowCase{"1024x768", 1024, 768},
                                           WindowCase{"640x480", 640, 480}),
                         [](const auto& info) {
                           return info.index == 0 ? std::string("AtStart") : std::string("Small");
                         });

// A scripted run has nobody to answer a "Quit?" box: the main screen's back
// key ends it at once, in a window as headless; later lines never run.
class PlayerScriptedQuit : public PlayerWindow, public ::testing::WithParamInterface<bool> {};

TEST_P(PlayerScriptedQuit, BackKeyOnTheMainScreenEndsTheRun) {
  const bool headless = GetParam();
  writeText(dir / "script.txt", "wait 3\nback\nwait 30\nscreenshot never.png\n");
  std::vector<std::string> args{"--script", "script.txt"};
  if (headless) args.push_back("--headless");
  const Result r = startPlayer(dir, *x, args)->finish(60);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(fs::exists(dir / "never.png"));
  const auto events = readEvents(dir / "events.jsonl");
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().value("event", ""), "host");
  EXPECT_EQ(events.back().value("method", ""), "getInstance");
  EXPECT_LT(events.back()["t"].get<double>(), 3.5);
  EXPECT_EQ(linesWith(r.err, "back key on the main screen: quitting"), 1u) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Runs, PlayerScriptedQuit, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Headless" : "Window"; });

// --- keys and the mouse at an unscripted window ------------------------------------------

TEST_F(PlayerWindowManaged, BackKeyOnTheMainScreenAsksQuitEscapeKeepsPlayingReturnQuits) {
  Playing game(dir, *x);
  const Window w = game.window;
  ASSERT_NE(w, 0u) << "no window";
  waitForTheButtons();

  for (const char* answer : {"Escape", "Return"}) {
    x->focus(w);
    x->key("Escape");
    const Window box = x->waitForWindow("Quit?", kPatience);
    ASSERT_NE(box, 0u) << "no \"Quit?\" box after the back key";
    x->focus(box);
    x->key(answer);
    ASSERT_TRUE(eventually([&] { return !x->hasWindow("Quit?"); }, kPatience))
        << answer << " left the box open";
    if (std::string(answer) == "Escape") {
      sleepFor(1);
      EXPECT_TRUE(game.player->running()) << "Escape in the box keeps playing";
    }
  }
  const Result r = game.player->finish(20);
  EXPECT_EQ(r.status, 0) << r.err;
  const auto events = readEvents(dir / "events.jsonl");
  EXPECT_EQ(countOf(events, "host", "getInstance"), 2u);
  // The box over the window does not send the game to the background (which
  // would restart the main track).
  EXPECT_EQ(countOf(events, "music_pause"), 0u);
  EXPECT_EQ(linesWith(r.err, "asking whether to quit"), 2u) << r.err;
}

TEST_F(PlayerWindow, CtrlQQuitsAPlainQDoesNot) {
  Playing game(dir, *x);
  const Window w = game.window;
  ASSERT_NE(w, 0u);
  x->focus(w);
  x->key("q");
  sleepFor(1);
  EXPECT_TRUE(game.player->running()) << "q alone quit";
  x->key("Control_L+q");
  EXPECT_TRUE(eventually([&] { return !game.player->running(); }, kPatience)) << "Ctrl+Q did not quit";
  const Result r = game.player->finish(10);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(readEvents(dir / "events.jsonl").empty());
}

// F11 and Alt+Enter each turn fullscreen on and off; the canvas fills the
// screen and a click lands where the stretched picture shows the button.
TEST_F(PlayerWindowManaged, F11AndAltEnterToggleFullscreen) {
  Playing game(dir, *x, {"--frame-size", "800x600"});
  const Window w = game.window;
  ASSERT_NE(w, 0u);
  waitForTheButtons();
  auto sized = [&](int width, int height) {
    return eventually(
        [&] {
          const Rect r = x->geometry(w);
          return r.w == width && r.h == height;
        },
        kPatience);
  };
  ASSERT_TRUE(sized(800, 600));
  for (const char* toggle : {"F11", "Alt_L+Return"}) {
    x->focus(w);
    x->key(toggle);
    ASSERT_TRUE(sized(1280, 1024)) << toggle << " did not go fullscreen";
    const Rect r = x->geometry(w);
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.y, 0);
    sleepFor(0.5);
    const reef::Image screen = x->grab(w);
    for (int q = 0; q < 4; ++q)
      EXPECT_GT(distinctColours(screen, q % 2 * 640, q / 2 * 512, q % 2 * 640 + 640, q / 2 * 512 + 512), 10u)
          << "quarter " << q << " of the fullscreen picture is plain";
    x->focus(w);
    x->key(toggle);
    ASSERT_TRUE(sized(800, 600)) << toggle << " did not leave fullscreen";
  }
  // Fullscreen once more: play is where the stretched canvas draws it.
  x->key("F11");
  ASSERT_TRUE(sized(1280, 1024));
  const auto [px, py] = onScreen(x->geometry(w), 275, 311);
  x->click(px, py);
  EXPECT_TRUE(eventually([&] { return sawScene(dir, "LevelScreen"); }, kPatience)) << "the click missed play";
  EXPECT_EQ(game.quit().status, 0);
}

// --- the window's place, icon and cursor -------------------------------------------------

struct FitCase {
  const char* frame;
  int width, height;
  bool fitted;
};
void PrintTo(const FitCase& c, std::ostream* os) { *os << c.frame; }

class PlayerWindowFit : public PlayerWindowManaged, public ::testing::WithParamInterface<FitCase> {};

// The usable area is the screen less openbox's 60-pixel strip at the top; the
// window and its title bar stay inside it, with the aspect asked for.
TEST_P(PlayerWindowFit, FrameSizeLargerThanTheUsableAreaIsFittedInsideIt) {
  const FitCase c = GetParam();
  Playing game(dir, *x, {"--frame-size", c.frame});
  const Window w = game.window;
  ASSERT_NE(w, 0u);
  const auto area = x->cardinals(x->root(), "_NET_WORKAREA");
  ASSERT_GE(area.size(), 4u);
  const Rect usable{static_cast<int>(area[0]), static_cast<int>(area[1]), static_cast<int>(area[2]),
                    static_cast<int>(area[3])};
  ASSERT_EQ(usable.y, 60) << "openbox's margin";
  auto inside = [&] {
    const Rect f = x->frame(w);
    return f.x >= usable.x && f.y >= usable.y && f.x + f.w <= usable.x + usable.w &&
           f.y + f.h <= usable.y + usable.h;
  };
  EXPECT_TRUE(eventually(inside, kPatience));
  sleepFor(1);  // and stays there
  const Rect f = x->frame(w), r = x->geometry(w);
  EXPECT_TRUE(inside()) << "frame " << f.x << "," << f.y << " " << f.w << "x" << f.h;
  EXPECT_GT(f.h, r.h) << "the window has a title bar";
  if (c.fitted) {
    EXPECT_LT(r.w, c.width);
    EXPECT_NEAR(static_cast<double>(r.w) / r.h, static_cast<double>(c.width) / c.height, 0.01);
    // It uses the room there is: one side meets the usable area.
    EXPECT_TRUE(f.w >= usable.w - 2 || f.h >= usable.h - 2) << f.w << "x" << f.h;
  } else {
    EXPECT_EQ(r.w, c.width);
    EXPECT_EQ(r.h, c.height);
  }
  const Result result = game.quit();
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(linesWith(result.err, "is larger than the screen"), c.fitted ? 1u : 0u) << result.err;
}

INSTANTIATE_TEST_SUITE_P(Frames, PlayerWindowFit,
                         ::testing::Values(FitCase{"3000x2000", 3000, 2000, true},
                                           FitCase{"1500x500", 1500, 500, true},
                                           FitCase{"1024x768", 1024, 768, false}),
                         [](const auto& info) { return std::string("Frame") + std::to_string(info.index); });

TEST_F(PlayerWindow, HasItsIcon) {
  Playing game(dir, *x);
  const Window w = game.window;
  ASSERT_NE(w, 0u);
  // _NET_WM_ICON: width, height, then one ARGB pixel per item.
  const auto icon = x->cardinals(w, "_NET_WM_ICON");
  ASSERT_GE(icon.size(), 2u) << "no icon";
  const unsigned long iw = icon[0], ih = icon[1];
  ASSERT_EQ(icon.size(), 2 + iw * ih);
  EXPECT_GE(iw, 32u);
  auto at = [&](unsigned long px, unsigned long py) { return icon[2 + py * iw + px] & 0xffffffffu; };
  EXPECT_EQ(at(0, 0) >> 24, 0u) << "the corners are rounded off";
  EXPECT_EQ(at(iw / 2, ih / 2) >> 24, 0xffu) << "the middle is opaque";
  std::set<unsigned long> colours;
  for (unsigned long i = 2; i < icon.size(); ++i) colours.insert(icon[i] & 0xffffff);
  EXPECT_GT(colours.size(), 20u) << "a plain square";
  EXPECT_EQ(game.quit().status, 0);
}

TEST_F(PlayerWindow, CursorHidesAfterThreeSecondsWithoutMotionAndShowsOnMotion) {
  Playing game(dir, *x);
  const Window w = game.window;
  ASSERT_NE(w, 0u);
  const Rect r = x->geometry(w);
  x->focus(w);
  x->moveMouse(r.x + 100, r.y + 100);
  sleepFor(1);
  EXPECT_FALSE(x->cursorHidden()) << "hidden within a second of moving";
  EXPECT_TRUE(eventually([&] { return x->cursorHidden(); }, 4)) << "still shown after 3 s without motion";
  x->moveMouse(r.x + 140, r.y + 120);
  EXPECT_TRUE(eventually([&] { return !x->cursorHidden(); }, 1)) << "not shown again on motion";
  EXPECT_EQ(game.quit().status, 0);
}

// --- in the background -------------------------------------------------------------------

// Focus elsewhere pauses the game; a window moved across it, or a resize,
// still shows the game's last frame rather than a ghost or black.
TEST_F(PlayerWindow, InTheBackgroundRedrawsTheLastFrameWhenUncoveredOrResized) {
  Playing game(dir, *x);
  const Window w = game.window;
  ASSERT_NE(w, 0u);
  waitForTheButtons();
  x->focus(w);
  const Rect r = x->geometry(w);

  // A white window takes the focus: the game pauses behind it.
  const Window other = x->cover(r, 0xffffff);
  x->focus(other);
  ASSERT_TRUE(
      eventually([&] { return countOf(eventsSoFar(dir / "events.jsonl"), "music_pause") == 1; }, kPatience))
      << "the game did not go to the background";
  sleepFor(0.3);
  const reef::Image paused = x->grab(w);  // the cover, where the game is
  // Moved away, still focused: the game window is uncovered while paused.
  XMoveWindow(x->display(), other, r.x + r.w + 10, r.y);
  XSync(x->display(), False);
  reef::Image uncovered;
  EXPECT_TRUE(eventually(
      [&] {
        uncovered = x->grab(w);
        return distinctColours(uncovered) > 50;
      },
      5))
      << "the uncovered window does not show the game";
  EXPECT_GT(differingShare(paused, uncovered), 0.5) << "the cover's ghost stays";
  sleepFor(0.5);
  EXPECT_LT(differingShare(uncovered, x->grab(w)), 0.02) << "the paused game moved on";

  XResizeWindow(x->display(), w, 700, 500);
  XSync(x->display(), False);
  reef::Image resized;
  EXPECT_TRUE(eventually(
      [&] {
        resized = x->grab(w);
        return resized.width() == 700 && distinctColours(resized, 350, 250, 700, 500) > 30;
      },
      5))
      << "the resized window does not show the game in its new part";
  EXPECT_EQ(countOf(eventsSoFar(dir / "events.jsonl"), "music_pause"), 1u) << "still in the background";
  if (::testing::Test::HasFailure()) {
    paused.savePng((dir / "paused.png").string());
    uncovered.savePng((dir / "uncovered.png").string());
    resized.savePng((dir / "resized.png").string());
  }

  // Focus back: the game comes back (the main track starts again).
  x->focus(w);
  EXPECT_TRUE(
      eventually([&] { return countOf(eventsSoFar(dir / "events.jsonl"), "music_resume") == 1; }, kPatience));
  EXPECT_EQ(game.quit().status, 0);
}

// F2 at the window draws the screen's touch areas over the game, outlined in
// the overlay's colours, and takes them away again.
TEST_F(PlayerWindow, F2ShowsAndHidesTheTouchAreas) {
  Playing game(dir, *x);
  const Window w = game.window;
  ASSERT_NE(w, 0u);
  waitForTheButtons();
  x->focus(w);
  const reef::Color4B green = reef::TouchAreaOverlay::colourOf(reef::TouchArea::Kind::Touch);
  auto outlined = [&] {
    const reef::Image shown = x->grab(w);
    size_t n = 0;
    for (int py = 0; py < shown.height(); ++py)
      for (int px = 0; px < shown.width(); ++px) {
        const reef::Color4B c = shown.pixel(px, py);
        n += std::abs(c.r - green.r) + std::abs(c.g - green.g) + std::abs(c.b - green.b) < 12;
      }
    return n;
  };
  const size_t before = outlined();
  x->key("F2");
  EXPECT_TRUE(eventually([&] { return outlined() > before + 1000; }, 5)) << "no outlines after F2";
  x->key("F2");
  EXPECT_TRUE(eventually([&] { return outlined() < before + 200; }, 5)) << "the outlines stay after F2 again";
  EXPECT_EQ(game.quit().status, 0);
}

// --- drawing ---------------------------------------------------------------------------------

// On a display without a GPU (Xvfb) the window draws with our software
// renderer, chosen before any OpenGL driver is loaded: none is in the
// player's memory and no software rasteriser's threads run; the same when
// SDL's hint names the software renderer. The window shows the game.
class PlayerWindowSoftware : public PlayerWindow, public ::testing::WithParamInterface<bool> {};

TEST_P(PlayerWindowSoftware, DrawsWithoutLoadingAnOpenGlDriver) {
  EnvChanges env;
  if (GetParam()) env["SDL_RENDER_DRIVER"] = "software";
  Playing game(dir, *x, {}, env);
  ASSERT_NE(game.window, 0u);
  waitForTheButtons();
  const std::string proc = "/proc/" + std::to_string(game.player->pid());
  const std::string maps = readText(fs::path(proc) / "maps");
  ASSERT_FALSE(maps.empty());
  for (const char* driver : {"libGLX_mesa", "libEGL_mesa", "swrast_dri", "libgallium", "libLLVM"})
    EXPECT_EQ(maps.find(driver), std::string::npos) << driver << " is loaded";
  size_t threads = 0;
  for ([[maybe_unused]] const auto& t : fs::directory_iterator(fs::path(proc) / "task")) ++threads;
  EXPECT_LE(threads, 8u) << "a rasteriser's threads run";
  EXPECT_GT(distinctColours(x->grab(game.window)), 50u) << "the window does not show the game";
  EXPECT_EQ(game.quit().status, 0);
}

INSTANTIATE_TEST_SUITE_P(Choice, PlayerWindowSoftware, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? std::string("Named") : std::string("Chosen"); });

// --- messages at start ---------------------------------------------------------------------

TEST_F(PlayerWindow, WithoutASoundDeviceOneLineOfOurs) {
  writeText(dir / "script.txt", "wait 1\n");
  // ALSA pointed at a card that does not exist, on any machine.
  const Result r =
      startPlayer(dir, *x, {"--script", "script.txt"}, {{"SDL_AUDIODRIVER", "alsa"}, {"ALSA_CARD", "99"}})
          ->finish(60);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(linesWith(r.err, "ALSA lib"), 0u) << r.err;
  EXPECT_EQ(linesWith(r.err, "audio"), 1u) << r.err;
}

TEST_F(PlayerWindow, AFolderThatIsNotAPackIsRefusedBeforeAWindowOpens) {
  fs::create_directories(dir / "photos");
  writeText(dir / "photos" / "beach.png", "not a pack");
  const Result r = startPlayer(dir, *x, {"--resources", (dir / "photos").string()})->finish(30);
  EXPECT_EQ(r.status, 2);
  const auto errLines = lines(r.err);
  ASSERT_EQ(errLines.size(), 1u) << r.err;
  EXPECT_NE(errLines[0].find("MultiLanguage.plist"), std::string::npos) << errLines[0];
  EXPECT_FALSE(x->hasWindow("tidelune"));
  EXPECT_FALSE(fs::exists(dir / "events.jsonl"));
}

}  // namespace
