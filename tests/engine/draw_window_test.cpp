// The window renderers on a virtual display (Xvfb): ours in software, drawing
// the design canvas one to one straight into the window's pixels, or
// stretching the finished frame once to a window of another size; SDL's
// hint naming "software" gets ours, another driver named is kept.
#include <SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "draw_fixtures.h"

extern char** environ;

#if defined(__SANITIZE_ADDRESS__)
// D-Bus, which SDL's video opens, keeps a buffer until dbus_shutdown(), which
// this SDL never calls.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
#endif

using namespace reef;
using drawtest::DrawTest;
using drawtest::near;
using drawtest::str;

namespace {

// Xvfb on a free display for the test's lifetime (DISPLAY set to it).
class VirtualDisplay {
 public:
  VirtualDisplay() {
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const char* argv[] = {"Xvfb", "-displayfd", "3", "-screen", "0", "640x480x24", "-nolisten", "tcp", nullptr};
    const int rc = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
      pid_ = -1;
      close(fds[0]);
      return;
    }
    // Xvfb writes its display number once it takes connections.
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) name_ = ":" + number;
  }
  ~VirtualDisplay() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  /// "" when Xvfb could not start (not installed).
  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

struct Drawn {
  std::string driver;
  int width = 0, height = 0;
  Color4B left, right;
};

// A window of w x h with SDL's render driver `asked` ("" for none), drawing
// quadrants over a design canvas of 64 x 48 as `how` says. (Video stays
// initialised until the process ends: shutting it down unloads the GL
// driver, whose allocations would then show up as leaks of a nameless module.)
Drawn drawInWindow(const char* asked, WindowDrawing how, int w = 64, int h = 48) {
  Drawn d;
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, asked);
  SDL_Window* window = SDL_CreateWindow("draw", 0, 0, w, h, SDL_WINDOW_SHOWN);
  EXPECT_NE(window, nullptr) << SDL_GetError();
  if (window) {
    Sprite* s = Sprite::create("quad.png");
    s->setPosition(32, 24);
    auto renderer = makeWindowRenderer(window, Size(64, 48), how);
    EXPECT_NE(renderer, nullptr);
    if (renderer && s) {
      d.driver = renderer->name();
      renderer->beginFrame(Color4B{0, 0, 0, 255});
      s->visit(*renderer, AffineTransform::identity(), 1);
      Image frame;
      EXPECT_TRUE(renderer->readPixels(frame));
      renderer->endFrame();
      d.width = frame.width();
      d.height = frame.height();
      // Where design (20, 34) and (44, 14) are on the window.
      d.left = frame.pixel(20 * w / 64, 14 * h / 48);
      d.right = frame.pixel(44 * w / 64, 34 * h / 48);
    }
    SDL_DestroyWindow(window);
  }
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "");
  return d;
}

}  // namespace

TEST_F(DrawTest, WindowsDrawWithOurSoftwareRendererOrTheDriverNamed) {
  VirtualDisplay display;
  if (display.name().empty()) GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
  writePicture("quad.png", quadrants(32, 24));
  setenv("DISPLAY", display.name().c_str(), 1);
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();

  struct Case {
    const char* asked;
    WindowDrawing how;
    int w, h;
  };
  // One to one, stretched larger and smaller, and SDL's hint naming software.
  for (const Case& c : {Case{"", WindowDrawing::kSoftware, 64, 48}, Case{"", WindowDrawing::kSoftware, 160, 100},
                        Case{"", WindowDrawing::kSoftware, 40, 30}, Case{"software", WindowDrawing::kAutomatic, 64, 48}}) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " " + c.asked);
    const Drawn d = drawInWindow(c.asked, c.how, c.w, c.h);
    EXPECT_EQ(d.driver, "software");
    EXPECT_EQ(d.width, c.w) << "the frame is the window's";
    EXPECT_EQ(d.height, c.h);
    EXPECT_TRUE(near(d.left, kRed, 8)) << str(d.left);
    EXPECT_TRUE(near(d.right, kWhite, 8)) << str(d.right);
  }

  // Asked for by name, OpenGL draws (where this machine has it at all).
  const Drawn asked = drawInWindow("opengl", WindowDrawing::kAutomatic);
  if (asked.driver != "opengl") GTEST_SKIP() << "no OpenGL renderer here (" << asked.driver << ")";
  EXPECT_TRUE(near(asked.left, kRed)) << str(asked.left);
  EXPECT_TRUE(near(asked.right, kWhite)) << str(asked.right);
}
