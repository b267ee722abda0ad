// The window player: SDL2 window and events, real frame times.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>

#include "engine/runtime/director.h"
#include "platform/desktop/pace.h"
#include "platform/desktop/player.h"
#include "platform/desktop/session.h"

#if defined(__SANITIZE_ADDRESS__)
// Leak-checked builds: D-Bus, which SDL's video opens, keeps a buffer until
// dbus_shutdown(), which this SDL never calls.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
#endif

namespace player {

namespace {

// A long stall (a dragged window, a debugger) counts as one short frame, so
// timers and actions do not jump ahead.
constexpr double kLongestFrame = 0.1;

// Tracks the two ways the app goes to the background and tells the session
// once per change.
class Background {
 public:
  explicit Background(Session& session) : session_(session) {}
  void setMinimized(bool on) { update(on, focusLost_); }
  void setFocusLost(bool on) { update(minimized_, on); }
  bool active() const { return minimized_ || focusLost_; }

 private:
  void update(bool minimized, bool focusLost) {
    const bool was = active();
    minimized_ = minimized;
    focusLost_ = focusLost;
    if (!was && active()) session_.pause();
    if (was && !active()) session_.resume();
  }
  Session& session_;
  bool minimized_ = false, focusLost_ = false;
};

class WindowLoop {
 public:
  WindowLoop(SDL_Window* window, Session& session)
      : window_(window), session_(session), background_(session) {}

  /// Handles one SDL event; false when the player should quit.
  bool handle(const SDL_Event& e) {
    reef::Director& director = reef::Director::instance();
    switch (e.type) {
      case SDL_QUIT:
        return false;
      case SDL_APP_WILLENTERBACKGROUND:
        background_.setMinimized(true);
        break;
      case SDL_APP_DIDENTERFOREGROUND:
        background_.setMinimized(false);
        break;
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
          case SDL_WINDOWEVENT_SIZE_CHANGED:
            director.setFrameSize(
                reef::Size(static_cast<float>(e.window.data1), static_cast<float>(e.window.data2)));
            break;
          case SDL_WINDOWEVENT_MINIMIZED:
            background_.setMinimized(true);
            break;
          case SDL_WINDOWEVENT_RESTORED:
          case SDL_WINDOWEVENT_MAXIMIZED:
            background_.setMinimized(false);
            break;
          case SDL_WINDOWEVENT_FOCUS_LOST:
            background_.setFocusLost(true);
            break;
          case SDL_WINDOWEVENT_FOCUS_GAINED:
            background_.setFocusLost(false);
            break;
          default:
            break;
        }
        break;
      // The mouse is one finger (id 0); SDL's mouse events made up from
      // touches are skipped, the touches come on their own. Input goes
      // through the session (in design units), which records it.
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID && !mouseDown_) {
          mouseDown_ = true;
          session_.touch(Session::Phase::Began, at(e.button.x, e.button.y));
        }
        break;
      case SDL_MOUSEMOTION:
        if (mouseDown_ && e.motion.which != SDL_TOUCH_MOUSEID)
          session_.touch(Session::Phase::Moved, at(e.motion.x, e.motion.y));
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID && mouseDown_) {
          mouseDown_ = false;
          session_.touch(Session::Phase::Ended, at(e.button.x, e.button.y));
        }
        break;
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP:
        finger(e.tfinger, e.type);
        break;
      case SDL_KEYDOWN:
        if (!e.key.repeat && (e.key.keysym.sym == SDLK_ESCAPE || e.key.keysym.sym == SDLK_BACKSPACE ||
                              e.key.keysym.sym == SDLK_AC_BACK))
          session_.back();
        break;
      default:
        break;
    }
    return true;
  }

  bool inBackground() const { return background_.active(); }

 private:
  // A window point in design units.
  static reef::Vec2 at(float x, float y) { return reef::Director::instance().convertToGL(reef::Vec2(x, y)); }

  // Touch coordinates come as fractions of the window.
  void finger(const SDL_TouchFingerEvent& f, Uint32 type) {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    const reef::Vec2 p = at(f.x * static_cast<float>(w), f.y * static_cast<float>(h));
    if (type == SDL_FINGERDOWN) {
      const int id = nextFinger_++;
      if (nextFinger_ <= 0) nextFinger_ = 1;  // ids stay clear of the mouse's 0
      fingers_[f.fingerId] = id;
      session_.touchFinger(Session::Phase::Began, p, id);
      return;
    }
    auto it = fingers_.find(f.fingerId);
    if (it == fingers_.end()) return;
    if (type == SDL_FINGERMOTION) {
      session_.touchFinger(Session::Phase::Moved, p, it->second);
    } else {
      session_.touchFinger(Session::Phase::Ended, p, it->second);
      fingers_.erase(it);
    }
  }

  SDL_Window* window_;
  Session& session_;
  Background background_;
  bool mouseDown_ = false;
  std::map<SDL_FingerID, int> fingers_;
  int nextFinger_ = 1;
};

bool isSet(const char* variable) {
  const char* value = std::getenv(variable);
  return value && *value;
}

double refreshRate(SDL_Window* window) {
  SDL_DisplayMode mode;
  const int display = SDL_GetWindowDisplayIndex(window);
  if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate >= 24)
    return mode.refresh_rate;
  return 60;
}

bool softwareRenderer(SDL_Window* window) {
  SDL_RendererInfo info;
  SDL_Renderer* renderer = SDL_GetRenderer(window);
  return renderer && SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
}

}  // namespace

std::optional<int> runWindow(const Options& options, const std::optional<Script>& script,
                             std::string& whyNoWindow) {
  // SDL falls back to an invisible off-screen driver when there is no
  // display; that only counts when someone asked for it by name.
  const bool forced = isSet("SDL_VIDEODRIVER");
  if (!forced && !isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY")) {
    whyNoWindow = "DISPLAY and WAYLAND_DISPLAY are not set";
    return std::nullopt;
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    whyNoWindow = SDL_GetError();
    return std::nullopt;
  }
  const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  if (!forced && (driver == "offscreen" || driver == "dummy")) {
    whyNoWindow = "SDL found no display, only its " + driver + " driver";
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    return std::nullopt;
  }
  SDL_Window* window =
      SDL_CreateWindow("tidelune", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options.frameWidth,
                       options.frameHeight, SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN);
  if (!window) {
    whyNoWindow = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    return std::nullopt;
  }

  int status = kExitOk;
  {
    Session session(options, "");
    if (std::string error = session.openEvents(); !error.empty()) {
      std::cerr << "tidelune: " << error << "\n";
      status = kExitUsage;
    } else if (!session.useWindow(window, !script)) {
      std::cerr << "tidelune: cannot draw into the window: " << SDL_GetError() << "\n";
      status = kExitFailed;
    } else {
      int w = 0, h = 0;
      SDL_GetWindowSize(window, &w, &h);
      reef::Director::instance().setFrameSize(reef::Size(static_cast<float>(w), static_cast<float>(h)));
      session.launch();

      std::optional<ScriptRunner> runner;
      if (script) runner.emplace(*script, session);
      WindowLoop loop(window, session);
      // Vsync paces the frames where the display offers it; the pace (the rate
      // chosen for this renderer and these frames) keeps an
      // unsynced window (or a virtual display) from spinning a core.
      FramePace pace(options.fps, refreshRate(window), softwareRenderer(window));
      const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
      Uint64 previous = SDL_GetPerformanceCounter();
      double dt = pace.frameTime();
      bool running = true;
      while (running) {
        const Uint64 start = SDL_GetPerformanceCounter();
        SDL_Event e;
        // In the background nothing animates: sleep until something happens.
        if (loop.inBackground() && SDL_WaitEventTimeout(&e, 100)) running = loop.handle(e);
        while (running && SDL_PollEvent(&e)) running = loop.handle(e);
        if (!running) break;
        if (options.seconds && session.now() >= *options.seconds - 1.0 / 120.0) break;
        if (runner && !runner->tick(session.now())) break;
        // A script's `frames` give the frame its recorded length.
        session.stepReal(runner && runner->frameTime() ? *runner->frameTime() : dt);

        const double busy = static_cast<double>(SDL_GetPerformanceCounter() - start) / frequency;
        pace.record(busy);
        if (busy < pace.frameTime() && !loop.inBackground())
          SDL_Delay(static_cast<Uint32>((pace.frameTime() - busy) * 1000.0));
        const Uint64 end = SDL_GetPerformanceCounter();
        dt = std::min(static_cast<double>(end - previous) / frequency, kLongestFrame);
        previous = end;
      }
      if (!session.closeEvents()) status = kExitFailed;
      if (runner && runner->screenshotFailures() > 0) status = kExitFailed;
    }
  }
  SDL_DestroyWindow(window);
  // Video stays initialised until the process ends: shutting it down unloads
  // the GL driver, whose allocations then show up as leaks of a nameless module.
  return status;
}

}  // namespace player
