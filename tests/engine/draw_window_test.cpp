// The window renderer on a display without a GPU (Xvfb): where SDL's OpenGL
// renderer would draw through Mesa's software rasteriser, the window draws
// with SDL's own software renderer instead, and what it draws is the frame;
// a driver asked for by name is kept.
#include <SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "draw_fixtures.h"
#include "engine/render/sdl_renderer.h"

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
  bool software = false;
  std::string driver;
  Color4B left, right;
};

// A window with SDL's render driver `asked` ("" for the choice the renderer
// makes), drawing quadrants. (Video stays initialised until the process ends:
// shutting it down unloads the GL driver, whose allocations would then show
// up as leaks of a nameless module.)
Drawn drawInWindow(const char* asked) {
  Drawn d;
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, asked);
  SDL_Window* window = SDL_CreateWindow("draw", 0, 0, 64, 48, SDL_WINDOW_SHOWN);
  EXPECT_NE(window, nullptr) << SDL_GetError();
  if (window) {
    Sprite* s = Sprite::create("quad.png");
    s->setPosition(32, 24);
    auto renderer = SdlRenderer::createForWindow(window, Size(64, 48));
    EXPECT_NE(renderer, nullptr);
    if (renderer && s) {
      SDL_RendererInfo info{};
      SDL_GetRendererInfo(renderer->sdl(), &info);
      d.driver = info.name ? info.name : "";
      d.software = renderer->software();
      renderer->beginFrame(Color4B{0, 0, 0, 255});
      s->visit(*renderer, AffineTransform::identity(), 1);
      Image frame;
      EXPECT_TRUE(renderer->readPixels(frame));
      renderer->endFrame();
      d.left = frame.pixel(20, 14);
      d.right = frame.pixel(44, 34);
    }
    SDL_DestroyWindow(window);
  }
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "");
  return d;
}

}  // namespace

TEST_F(DrawTest, WindowOnADisplayWithoutAGpuDrawsWithSdlsSoftwareRenderer) {
  VirtualDisplay display;
  if (display.name().empty()) GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
  writePicture("quad.png", quadrants(32, 24));
  setenv("DISPLAY", display.name().c_str(), 1);
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();

  const Drawn chosen = drawInWindow("");
  EXPECT_TRUE(chosen.software) << "drew with " << chosen.driver;
  EXPECT_EQ(chosen.driver, "software");
  EXPECT_TRUE(near(chosen.left, kRed)) << str(chosen.left);
  EXPECT_TRUE(near(chosen.right, kWhite)) << str(chosen.right);

  // Asked for by name, OpenGL draws (where this machine has it at all).
  const Drawn asked = drawInWindow("opengl");
  if (asked.driver != "opengl") GTEST_SKIP() << "no OpenGL renderer here (" << asked.driver << ")";
  EXPECT_FALSE(asked.software);
  EXPECT_TRUE(near(asked.left, kRed)) << str(asked.left);
  EXPECT_TRUE(near(asked.right, kWhite)) << str(asked.right);
}
