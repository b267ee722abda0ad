// The window player: SDL2 window and events, real frame times.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <optional>
#include <vector>

#include "engine/runtime/director.h"
#include "platform/desktop/icon.h"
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

// The largest size of the requested aspect that fits in avail (never larger
// than asked).
SDL_Point fitInside(SDL_Point want, SDL_Point avail) {
  if (want.x <= avail.x && want.y <= avail.y) return want;
  const double scale = std::min(static_cast<double>(avail.x) / want.x, static_cast<double>(avail.y) / want.y);
  return {std::max(1, static_cast<int>(want.x * scale)), std::max(1, static_cast<int>(want.y * scale))};
}

struct Borders {
  int top = 0, left = 0, bottom = 0, right = 0;
};

// Where a window asked for at `want` goes: fitted with its aspect inside the
// display's usable area less the window manager's borders, centred there.
// Nothing when the usable area is unknown.
std::optional<SDL_Rect> placement(int display, SDL_Point want, Borders b) {
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(display, &usable) != 0) return std::nullopt;
  const SDL_Point avail{usable.w - b.left - b.right, usable.h - b.top - b.bottom};
  if (avail.x < 1 || avail.y < 1) return std::nullopt;
  const SDL_Point size = fitInside(want, avail);
  return SDL_Rect{usable.x + b.left + (avail.x - size.x) / 2, usable.y + b.top + (avail.y - size.y) / 2, size.x,
                  size.y};
}

// Once the window manager has framed the window: if the frame (title bar
// included) reaches outside the usable area, the window is fitted and centred
// again. False while the borders are not known yet.
bool refitWithBorders(SDL_Window* window, SDL_Point want) {
  Borders b;
  if (SDL_GetWindowBordersSize(window, &b.top, &b.left, &b.bottom, &b.right) != 0) return false;
  if (b.top == 0 && b.left == 0 && b.bottom == 0 && b.right == 0) return false;
  SDL_Rect usable;
  const int display = std::max(0, SDL_GetWindowDisplayIndex(window));
  if (SDL_GetDisplayUsableBounds(display, &usable) != 0) return true;
  int x = 0, y = 0, w = 0, h = 0;
  SDL_GetWindowPosition(window, &x, &y);
  SDL_GetWindowSize(window, &w, &h);
  const bool inside = x - b.left >= usable.x && y - b.top >= usable.y && x + w + b.right <= usable.x + usable.w &&
                      y + h + b.bottom <= usable.y + usable.h;
  if (inside) return true;
  if (const auto r = placement(display, want, b)) {
    SDL_SetWindowSize(window, r->w, r->h);
    SDL_SetWindowPosition(window, r->x, r->y);
  }
  return true;
}

void setIcon(SDL_Window* window) {
  constexpr int kSize = 64;
  std::vector<uint32_t> pixels = drawWindowIcon(kSize);
  if (SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), kSize, kSize, 32, kSize * 4,
                                                             SDL_PIXELFORMAT_ARGB8888)) {
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
  }
}

// Tracks the two ways the app goes to the background. The session hears of a
// change once the pending events are handled (settle), so a focus lost and
// won back within one batch (a message box over the window) is no change.
class Background {
 public:
  explicit Background(Session& session) : session_(session) {}
  void setMinimized(bool on) { minimized_ = on; }
  void setFocusLost(bool on) { focusLost_ = on; }
  bool active() const { return applied_; }
  void settle() {
    const bool now = minimized_ || focusLost_;
    if (now == applied_) return;
    applied_ = now;
    if (now)
      session_.pause();
    else
      session_.resume();
  }

 private:
  Session& session_;
  bool minimized_ = false, focusLost_ = false, applied_ = false;
};

// Hides the system arrow after a while without mouse movement while the game
// is played, and shows it again on movement (a touch game needs no pointer
// sitting over the picture).
class Cursor {
 public:
  static constexpr Uint64 kHideAfterMs = 3000;
  void moved() {
    lastMotion_ = SDL_GetTicks64();
    show(true);
  }
  /// Once a frame; `playing` false (in the background) keeps it shown.
  void tick(bool playing) {
    if (!playing)
      moved();
    else if (shown_ && SDL_GetTicks64() - lastMotion_ >= kHideAfterMs)
      show(false);
  }

 private:
  void show(bool on) {
    if (on == shown_) return;
    shown_ = on;
    SDL_ShowCursor(on ? SDL_ENABLE : SDL_DISABLE);
  }
  Uint64 lastMotion_ = SDL_GetTicks64();
  bool shown_ = true;
};

class WindowLoop {
 public:
  WindowLoop(SDL_Window* window, Session& session, SDL_Point asked)
      : window_(window),
        session_(session),
        background_(session),
        asked_(asked),
        placeUntil_(SDL_GetTicks64() + kPlacingMs) {}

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
            repaint_ = true;
            break;
          case SDL_WINDOWEVENT_EXPOSED:
          case SDL_WINDOWEVENT_SHOWN:
            repaint_ = true;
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
      // through the session in view pixels, as the window gives them; the
      // engine converts them to design units once.
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID && !mouseDown_) {
          mouseDown_ = true;
          session_.touchFingerInView(Session::Phase::Began, reef::Vec2(e.button.x, e.button.y), 0);
        }
        break;
      case SDL_MOUSEMOTION:
        if (e.motion.which != SDL_TOUCH_MOUSEID) cursor_.moved();
        if (mouseDown_ && e.motion.which != SDL_TOUCH_MOUSEID)
          session_.touchFingerInView(Session::Phase::Moved, reef::Vec2(e.motion.x, e.motion.y), 0);
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID && mouseDown_) {
          mouseDown_ = false;
          session_.touchFingerInView(Session::Phase::Ended, reef::Vec2(e.button.x, e.button.y), 0);
        }
        break;
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP:
        finger(e.tfinger, e.type);
        break;
      case SDL_KEYDOWN:
        return key(e.key);
      default:
        break;
    }
    return true;
  }

  /// After the pending events: tells the session of a change to or from the
  /// background, and while the game is paused there redraws its last frame
  /// when the window was uncovered or resized, so it always shows the game.
  void settle() {
    // The window manager gives its borders a little after the window shows
    // (a window without one has none).
    if (placeUntil_ && (refitWithBorders(window_, asked_) || SDL_GetTicks64() > placeUntil_)) placeUntil_ = 0;
    background_.settle();
    cursor_.tick(!background_.active());
    if (repaint_ && background_.active()) reef::Director::instance().drawScene();
    repaint_ = false;
  }

  bool inBackground() const { return background_.active(); }

 private:
  // Escape, Backspace and Android's back key are the back key; Ctrl+Q quits;
  // F11 and Alt+Enter toggle fullscreen. False when the player should quit.
  bool key(const SDL_KeyboardEvent& k) {
    if (k.repeat) return true;
    const SDL_Keycode sym = k.keysym.sym;
    const Uint16 mod = k.keysym.mod;
    if (sym == SDLK_q && (mod & KMOD_CTRL)) return false;
    if (sym == SDLK_F11 || ((sym == SDLK_RETURN || sym == SDLK_KP_ENTER) && (mod & KMOD_ALT))) {
      const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN;
      if (SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
        reef::logMessage(std::string("window: cannot toggle fullscreen: ") + SDL_GetError());
      return true;
    }
    if (sym == SDLK_ESCAPE || sym == SDLK_BACKSPACE || sym == SDLK_AC_BACK) session_.back();
    if (sym == SDLK_F2) session_.showAreas(!session_.areasShown());
    return true;
  }

  // Touch coordinates come as fractions of the window.
  void finger(const SDL_TouchFingerEvent& f, Uint32 type) {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    const reef::Vec2 p(f.x * static_cast<float>(w), f.y * static_cast<float>(h));
    if (type == SDL_FINGERDOWN) {
      const int id = nextFinger_++;
      if (nextFinger_ <= 0) nextFinger_ = 1;  // ids stay clear of the mouse's 0
      fingers_[f.fingerId] = id;
      session_.touchFingerInView(Session::Phase::Began, p, id);
      return;
    }
    auto it = fingers_.find(f.fingerId);
    if (it == fingers_.end()) return;
    if (type == SDL_FINGERMOTION) {
      session_.touchFingerInView(Session::Phase::Moved, p, it->second);
    } else {
      session_.touchFingerInView(Session::Phase::Ended, p, it->second);
      fingers_.erase(it);
    }
  }

  static constexpr Uint64 kPlacingMs = 2000;
  SDL_Window* window_;
  Session& session_;
  Background background_;
  Cursor cursor_;
  SDL_Point asked_;
  Uint64 placeUntil_;
  bool repaint_ = false;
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
  // Fitted inside the usable area at once; once the window manager has
  // framed it, the fit is checked again with its borders (WindowLoop).
  const SDL_Point want{options.frameWidth, options.frameHeight};
  const SDL_Rect at =
      placement(0, want, {}).value_or(SDL_Rect{SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, want.x, want.y});
  if (at.w != want.x || at.h != want.y)
    std::cerr << "tidelune: --frame-size " << want.x << "x" << want.y
              << " is larger than the screen; the window is fitted inside it\n";
  SDL_Window* window = SDL_CreateWindow("tidelune", at.x, at.y, at.w, at.h, SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN);
  if (!window) {
    whyNoWindow = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    return std::nullopt;
  }
  setIcon(window);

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
      WindowLoop loop(window, session, want);
      // Vsync paces the frames where the display offers it; the pace (the rate
      // chosen for this renderer and these frames) keeps an
      // unsynced window (or a virtual display) from spinning a core.
      FramePace pace(options.fps, refreshRate(window), session.windowDrawsInSoftware());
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
        loop.settle();
        if (options.seconds && reachedSeconds(session.now(), *options.seconds)) break;
        if (runner && !runner->tick(session.now())) break;
        // A script's `frames` give the frame its recorded length.
        session.stepReal(runner && runner->frameTime() ? *runner->frameTime() : dt);
        if (session.quitRequested()) break;

        const double busy = static_cast<double>(SDL_GetPerformanceCounter() - start) / frequency;
        pace.record(busy);
        if (busy < pace.frameTime() && !loop.inBackground())
          SDL_Delay(static_cast<Uint32>((pace.frameTime() - busy) * 1000.0));
        const Uint64 end = SDL_GetPerformanceCounter();
        dt = std::min(static_cast<double>(end - previous) / frequency, kLongestFrame);
        previous = end;
      }
      if (session.finishScreenshots() > 0) status = kExitFailed;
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
