// The window tests' own X server (Xvfb on a free display, with the openbox
// window manager when a test needs title bars, a usable area and fullscreen)
// and what a person does at it: keys and the mouse through the XTEST
// extension, so the player gets them from the server like any input, and
// looking at the screen: a window's pixels, its place, the pointer's image.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <sstream>

#include "engine/data/texture.h"
#include "player_run.h"

// Xlib's macros (None, Bool, Status...) come after every other header.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#undef None

namespace player_test {

/// How long a test waits for the window to answer: generous, as a loaded
/// machine (the sanitizer build, tests side by side) can take many seconds;
/// a window that answers ends the wait at once.
inline constexpr double kPatience = 30;

/// Polls `done` every 20 ms until it holds or `seconds` pass.
inline bool eventually(const std::function<bool()>& done, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

inline void sleepFor(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

/// The whole lines of an event log being written (a line still being written
/// is left out).
inline std::vector<nlohmann::json> eventsSoFar(const fs::path& file) {
  std::vector<nlohmann::json> events;
  const std::string text = readText(file);
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    nlohmann::json j = nlohmann::json::parse(text.substr(start, end - start), nullptr, false);
    if (j.is_object()) events.push_back(std::move(j));
  }
  return events;
}

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
};

class XServer {
 public:
  /// Xvfb with one screen of `screen` ("WxHxDEPTH"); with `openboxConfig`
  /// (the text of an rc.xml), openbox runs on it with that configuration.
  XServer(const RunDir& dir, std::optional<std::string> openboxConfig = std::nullopt,
          const std::string& screen = "1280x1024x24") {
    const std::string xvfb = findOnPath("Xvfb");
    if (xvfb.empty()) {
      why_ = "Xvfb is not installed (Debian package xvfb)";
      return;
    }
    // Xvfb picks a free display and writes its number to stdout.
    server_ = std::make_unique<Process>(
        xvfb,
        std::vector<std::string>{"-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"},
        dir.path(), EnvChanges{}, "xvfb");
    std::string number;
    eventually(
        [&] {
          const std::string out = readText(dir / ".stdout.xvfb");
          if (out.find('\n') == std::string::npos) return false;
          number = out.substr(0, out.find('\n'));
          return true;
        },
        20);
    if (number.empty()) {
      why_ = "Xvfb did not start: " + readText(dir / ".stderr.xvfb");
      return;
    }
    name_ = ":" + number;
    eventually([&] { return (display_ = XOpenDisplay(name_.c_str())) != nullptr; }, 10);
    if (!display_) {
      why_ = "cannot connect to Xvfb on " + name_;
      return;
    }
    // A window may go away between finding and asking about it: not an error.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    root_ = DefaultRootWindow(display_);
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display_, &event, &error, &major, &minor) ||
        !XFixesQueryExtension(display_, &event, &error)) {
      why_ = "the X server lacks XTEST or XFIXES";
      return;
    }
    if (openboxConfig) {
      const std::string openbox = findOnPath("openbox");
      if (openbox.empty()) {
        why_ = "openbox is not installed (Debian package openbox)";
        return;
      }
      writeText(dir / "openbox-rc.xml", *openboxConfig);
      wm_ = std::make_unique<Process>(
          openbox, std::vector<std::string>{"--config-file", (dir / "openbox-rc.xml").string()}, dir.path(),
          EnvChanges{{"DISPLAY", name_}}, "openbox");
      if (!eventually([&] { return cardinals(root_, "_NET_SUPPORTING_WM_CHECK").size() == 1; }, 20)) {
        why_ = "openbox did not start: " + readText(dir / ".stderr.openbox");
        return;
      }
    }
    ready_ = true;
  }

  ~XServer() {
    if (display_) XCloseDisplay(display_);
    wm_.reset();
    server_.reset();
  }

  bool ready() const { return ready_; }
  const std::string& why() const { return why_; }
  /// The DISPLAY value (":N").
  const std::string& name() const { return name_; }
  Display* display() const { return display_; }
  Window root() const { return root_; }

  /// A viewable window titled `title` (the client window, inside any frame
  /// of the window manager), once it shows; 0 after `seconds`.
  Window waitForWindow(const std::string& title, double seconds = 20) {
    Window found = 0;
    eventually([&] { return (found = findWindow(root_, title)) != 0; }, seconds);
    return found;
  }
  bool hasWindow(const std::string& title) { return findWindow(root_, title) != 0; }

  /// Presses keys given by their keysym names joined by '+' ("Control_L+q",
  /// "Alt_L+Return", "F11"), then releases them in the reverse order.
  void key(const std::string& combination) {
    std::vector<KeyCode> codes;
    std::istringstream names(combination);
    for (std::string n; std::getline(names, n, '+');) {
      const KeyCode code = XKeysymToKeycode(display_, XStringToKeysym(n.c_str()));
      EXPECT_NE(code, 0) << "no key for " << n;
      codes.push_back(code);
    }
    for (KeyCode c : codes) XTestFakeKeyEvent(display_, c, True, CurrentTime);
    for (auto c = codes.rbegin(); c != codes.rend(); ++c) XTestFakeKeyEvent(display_, *c, False, CurrentTime);
    XSync(display_, False);
  }
  /// Moves the pointer to (x, y) on the screen.
  void moveMouse(int x, int y) {
    XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
    XSync(display_, False);
  }
  /// The left button pressed (true) or released, where the pointer is.
  void button(bool down) {
    XTestFakeButtonEvent(display_, 1, down ? True : False, CurrentTime);
    XSync(display_, False);
  }
  /// A left click at (x, y) on the screen.
  void click(int x, int y) {
    moveMouse(x, y);
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    XSync(display_, False);
    sleepFor(0.1);
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    XSync(display_, False);
  }
  void focus(Window w) {
    XSetInputFocus(display_, w, RevertToPointerRoot, CurrentTime);
    XSync(display_, False);
  }
  Window focused() {
    Window w = 0;
    int revert = 0;
    XGetInputFocus(display_, &w, &revert);
    return w;
  }

  /// The window's place on the screen (its inside, without the frame).
  Rect geometry(Window w) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(display_, w, &a)) return {};
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display_, w, root_, 0, 0, &x, &y, &child);
    return {x, y, a.width, a.height};
  }
  /// The window manager's frame around `w` (w itself without one).
  Rect frame(Window w) {
    for (;;) {
      Window rootOut = 0, parent = 0, *children = nullptr;
      unsigned count = 0;
      if (!XQueryTree(display_, w, &rootOut, &parent, &children, &count)) return {};
      if (children) XFree(children);
      if (parent == root_ || parent == 0) return geometry(w);
      w = parent;
    }
  }

  /// What the screen shows where the window is (its inside).
  reef::Image grab(Window w) {
    const Rect r = geometry(w);
    reef::Image out;
    if (r.w <= 0 || r.h <= 0) return out;
    XImage* image = XGetImage(display_, w, 0, 0, r.w, r.h, AllPlanes, ZPixmap);
    if (!image) return out;
    out = reef::Image(r.w, r.h);
    for (int y = 0; y < r.h; ++y)
      for (int x = 0; x < r.w; ++x) {
        const unsigned long p = XGetPixel(image, x, y);
        out.setPixel(x, y,
                     reef::Color4B{static_cast<uint8_t>((p & image->red_mask) >> 16),
                                   static_cast<uint8_t>((p & image->green_mask) >> 8),
                                   static_cast<uint8_t>(p & image->blue_mask), 255});
      }
    XDestroyImage(image);
    return out;
  }

  /// The pointer shows no pixel (a blank cursor).
  bool cursorHidden() {
    XFixesCursorImage* c = XFixesGetCursorImage(display_);
    if (!c) return false;
    bool blank = true;
    for (int i = 0; i < c->width * c->height; ++i) blank &= (c->pixels[i] >> 24) == 0;
    XFree(c);
    return blank;
  }

  /// A plain window of one colour that no window manager handles, shown at r.
  Window cover(Rect r, unsigned long rgb) {
    XSetWindowAttributes a;
    a.override_redirect = True;
    a.background_pixel = rgb;
    const Window w = XCreateWindow(display_, root_, r.x, r.y, r.w, r.h, 0, CopyFromParent, InputOutput,
                                   CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
    XMapRaised(display_, w);
    XSync(display_, False);
    return w;
  }

  /// A property of 32-bit items (CARDINAL, WINDOW...): the items, empty when absent.
  std::vector<unsigned long> cardinals(Window w, const char* property) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> items;
    const Atom atom = XInternAtom(display_, property, False);
    if (XGetWindowProperty(display_, w, atom, 0, 1 << 22, False, AnyPropertyType, &type, &format, &count,
                           &after, &data) == Success &&
        data) {
      if (format == 32) {
        const auto* longs = reinterpret_cast<const unsigned long*>(data);
        items.assign(longs, longs + count);
      }
      XFree(data);
    }
    return items;
  }

 private:
  Window findWindow(Window w, const std::string& title) {
    // WM_NAME as its bytes, whether Latin-1 or UTF-8 (SDL's message box
    // names its window in UTF-8).
    bool match = false;
    XTextProperty name;
    if (XGetWMName(display_, w, &name) && name.value) {
      match = title == std::string(reinterpret_cast<const char*>(name.value), name.nitems);
      XFree(name.value);
    }
    XWindowAttributes a;
    if (match && XGetWindowAttributes(display_, w, &a) && a.map_state == IsViewable) return w;
    Window rootOut = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display_, w, &rootOut, &parent, &children, &count)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i) found = findWindow(children[i], title);
    if (children) XFree(children);
    return found;
  }

  std::unique_ptr<Process> server_, wm_;
  std::string name_, why_;
  Display* display_ = nullptr;
  Window root_ = 0;
  bool ready_ = false;
};

}  // namespace player_test
