// The web page's host (see web_host.h). Two clocks, as in the desktop player:
// played by a person, real frame times from the browser's animation frames;
// with a script, fixed steps of 1/60 s run as fast as the page allows, in
// batches that give the page its turn in between, the canvas drawn a few
// times a second. Played, the pack arrives screen by screen: the game stands
// still before opening a screen whose files are not there yet.
#include <SDL.h>
#include <emscripten.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "app/globals.h"
#include "app/host_bridge.h"
#include "engine/audio/audio.h"
#include "engine/base/event_log.h"
#include "engine/data/texture.h"
#include "engine/render/renderer.h"
#include "engine/runtime/director.h"
#include "menus/LevelScreen.h"
#include "menus/LoadingScreen.h"
#include "menus/MainScreen.h"
#include "platform/desktop/options.h"
#include "platform/desktop/player.h"
#include "platform/desktop/script.h"
#include "platform/desktop/session.h"
#include "platform/headless/playthroughs.h"
#include "platform/web/web_host.h"

namespace {

// A long stall (a hidden tab, a debugger) counts as one short frame, as in the
// desktop window.
constexpr double kLongestFrame = 0.1;
// Scripted runs step the game for this long per batch, and show
// where they have got to at most this often (drawing a busy frame on a
// machine without a GPU costs more than a hundred steps).
constexpr double kStepBudgetMs = 14;
constexpr double kScriptDrawEveryMs = 250;
// Where screenshots of a script go before the page offers them as downloads.
constexpr const char* kShotDir = "/shots";

// clang-format off
EM_JS(void, tl_page_error, (const char* text), {
  Module.tideluneHost.error(UTF8ToString(text));
});
EM_JS(void, tl_page_first_frame, (), {
  Module.tideluneHost.firstFrame();
});
EM_JS(void, tl_page_done, (int status), {
  Module.tideluneHost.done(status);
});
EM_JS(void, tl_page_persist, (), {
  Module.tideluneHost.persist();
});
EM_JS(void, tl_page_download, (const char* path, const char* name), {
  Module.tideluneHost.download(UTF8ToString(path), UTF8ToString(name));
});
EM_JS(void, tl_page_input, (), {
  Module.tideluneHost.input();
});
EM_JS(int, tl_page_ready, (const char* screen), {
  return Module.tideluneHost.ready(UTF8ToString(screen));
});
// clang-format on

class WebHost;

// What a script asks of the page: the session's own input, and screenshots
// that the page then offers as downloads.
class PageDriver : public player::Driver {
 public:
  explicit PageDriver(player::Session& session) : session_(session) {}
  void touch(Phase phase, reef::Vec2 designPoint) override { session_.touch(phase, designPoint); }
  void touchFinger(Phase phase, reef::Vec2 designPoint, int finger) override {
    session_.touchFinger(phase, designPoint, finger);
  }
  void back() override { session_.back(); }
  void pause() override { session_.pause(); }
  void resume() override { session_.resume(); }
  void host(const std::string& name, const std::optional<std::string>& text) override { session_.host(name, text); }
  bool screenshot(const std::string& file) override {
    // Offered at once: the file must be complete.
    if (!session_.screenshot(file) || session_.finishScreenshots() > 0) return false;
    const std::string path = session_.shotPath(file);
    const size_t slash = path.find_last_of('/');
    tl_page_download(path.c_str(), path.substr(slash + 1).c_str());
    return true;
  }

 private:
  player::Session& session_;
};

class WebHost {
 public:
  WebHost(const player::Options& options, std::optional<player::Script> script, bool keepEvents)
      : options_(options), session_(options, kShotDir), keepEvents_(keepEvents) {
    reef::EventLog& log = reef::EventLog::instance();
    listener_ = log.addListener([this](const reef::Event& e) {
      if (keepEvents_) events_ += e.toJson() + "\n";
      // The settings file and the saved picture live in the persisted folder.
      if (e.event == "setting" || e.event == "picture_saved") filesChanged_ = true;
    });
    if (script) {
      driver_ = std::make_unique<PageDriver>(session_);
      runner_.emplace(std::move(*script), *driver_);
    }
  }

  /// The canvas's window and renderer, then the app's launch. False (with a
  /// message to the page) when nothing can be drawn.
  bool start() {
    SDL_SetHint(SDL_HINT_EMSCRIPTEN_KEYBOARD_ELEMENT, "#canvas");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
      tl_page_error((std::string("The game cannot start its display: ") + SDL_GetError()).c_str());
      return false;
    }
    window_ = SDL_CreateWindow("tidelune", 0, 0, options_.frameWidth, options_.frameHeight,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    reef::Director& director = reef::Director::instance();
    // SDL's WebGL renderer; without WebGL, the engine's software renderer
    // into a 2D canvas's pixels (no SDL renderer then).
    if (window_) renderer_ = reef::makeWindowRenderer(window_, director.getWinSize());
    if (!renderer_) {
      tl_page_error("This browser cannot draw the game: neither WebGL nor a 2D canvas works here.");
      return false;
    }
    SDL_RendererInfo info;
    if (SDL_Renderer* r = SDL_GetRenderer(window_); !r)
      std::printf("tidelune: no WebGL; drawing with the engine's software renderer into the canvas\n");
    else if (SDL_GetRendererInfo(r, &info) == 0 && !(info.flags & SDL_RENDERER_ACCELERATED))
      std::printf("tidelune: no WebGL; drawing with SDL's software renderer (%s)\n", info.name);
    setHostBridge(web::makeWebHostBridge(!scripted()));
    if (scripted()) {
      // The frame the script's touches are converted through stays the one
      // asked for (1024 x 768 by default), as in the headless player, so the
      // same script gives the same log whatever the window's size.
      director.setFrameSize(reef::Size(static_cast<float>(options_.frameWidth),
                                       static_cast<float>(options_.frameHeight)));
    } else {
      // Pictures are drawn as they load: decode them then, as a window does.
      reef::TextureCache::instance().setDeferredDecoding(false);
      // Sound through the audio context the play picture's tap started.
      if (auto mixer = reef::makeMixerAudioBackend()) reef::Audio::instance().setBackend(std::move(mixer));
      director.setRenderer(renderer_.get());
      fitFrame();
    }
    session_.launch();
    last_ = emscripten_get_now();
    return true;
  }

  bool scripted() const { return runner_.has_value(); }

  /// One browser frame (in a script, one batch of steps).
  void frame() {
    pumpWindowEvents();
    if (!done_ && scripted()) {
      stepScript();
    } else if (!done_) {
      tl_page_input();
      const std::string next = headingTo();
      held_ = !next.empty() && !tl_page_ready(next.c_str());
      if (held_) last_ = emscripten_get_now();
      else stepPlayed();
    }
    if (!firstFrameDrawn_) {
      firstFrameDrawn_ = true;
      tl_page_first_frame();
    }
    if (filesChanged_) {
      filesChanged_ = false;
      tl_page_persist();
    }
  }

  // --- the page's input (ignored while a script plays) -----------------------
  void touchPoint(int id, float x, float y) { pending_.emplace_back(id, reef::Vec2(x, y)); }
  void touchSet(int phase) {
    std::vector<std::pair<int, reef::Vec2>> set;
    set.swap(pending_);
    if (scripted() || set.empty()) return;
    reef::Director& director = reef::Director::instance();
    switch (phase) {
      case 0:
        director.touchesBegan(set);
        break;
      case 1:
        director.touchesMoved(set);
        break;
      case 2:
        director.touchesEnded(set);
        break;
      default:
        director.touchesCancelled(set);
        break;
    }
  }
  void back() {
    if (!scripted() && !held_) session_.back();
  }
  void setBackground(bool on) {
    if (scripted() || on == background_) return;
    background_ = on;
    if (on) {
      session_.pause();
      tl_page_persist();
    } else {
      session_.resume();
      last_ = emscripten_get_now();
    }
  }
  /// A host callback from the page around the game (as the Android host
  /// activity sends them): delivered at the start of the next frame.
  bool hostCallback(const std::string& name, const char* text) {
    if (scripted() || !player::isHostCallback(name)) return false;
    session_.host(name, text ? std::optional<std::string>(text) : std::nullopt);
    return true;
  }
  const std::string& events() const { return events_; }
  double now() const { return session_.now(); }

  /// Draws the running scene `frames` times after one untimed draw (which
  /// uploads the pictures); milliseconds per frame, waiting for the drawing to
  /// complete (the frame read back) at the end.
  double timeDraws(int frames) {
    reef::Director& director = reef::Director::instance();
    reef::Renderer* previous = director.getRenderer();
    director.setRenderer(renderer_.get());
    director.drawScene();
    reef::Image pixels;
    renderer_->readPixels(pixels);
    const double start = emscripten_get_now();
    for (int i = 0; i < frames; ++i) director.drawScene();
    renderer_->readPixels(pixels);
    const double ms = (emscripten_get_now() - start) / std::max(frames, 1);
    director.setRenderer(previous);
    return ms;
  }

 private:
  // Real frame times. In the background the clock runs on while the game
  // stands still, as in the desktop window.
  void stepPlayed() {
    const double now = emscripten_get_now();
    const double dt = std::min((now - last_) / 1000.0, kLongestFrame);
    last_ = now;
    session_.stepReal(dt);
    if (options_.seconds && player::reachedSeconds(session_.now(), *options_.seconds)) finish();
  }

  void stepScript() {
    const double limit = options_.seconds ? *options_.seconds : std::numeric_limits<double>::infinity();
    const double start = emscripten_get_now();
    while (emscripten_get_now() - start < kStepBudgetMs) {
      if (!player::stepHeadless(session_, &*runner_, limit)) {
        finish();
        break;
      }
    }
    // The steps draw nothing; the canvas shows where the run has got to.
    const double now = emscripten_get_now();
    if (done_ || now - lastDraw_ >= kScriptDrawEveryMs || lastDraw_ == 0) {
      lastDraw_ = now;
      reef::Director& director = reef::Director::instance();
      director.setRenderer(renderer_.get());
      director.drawScene();
      director.setRenderer(nullptr);
    }
  }

  /// The screen the game has chosen to open next, "" for none: the level
  /// selection once play is pressed on the main screen; the activity of
  /// `whichLevel` once a card is chosen or the loading screen shows. The
  /// page holds the game while that screen's files are on their way.
  static std::string headingTo() {
    reef::Scene* scene = reef::Director::instance().getRunningScene();
    reef::Node* layer = scene && !scene->getChildren().empty() ? scene->getChildren().front() : nullptr;
    bool activityChosen = dynamic_cast<LoadingScreen*>(layer) != nullptr;
    if (auto* level = dynamic_cast<LevelScreen*>(layer)) activityChosen = level->nextAction == 2;
    if (activityChosen && whichLevel >= 1 && whichLevel <= 6) return headless::kActivityScreens[whichLevel];
    if (auto* main = dynamic_cast<MainScreen*>(layer); main && main->nextAction == 1) return "LevelScreen";
    return "";
  }

  void finish() {
    done_ = true;
    // Nothing more to run: back to one frame per display frame.
    if (scripted()) emscripten_set_main_loop_timing(EM_TIMING_RAF, 1);
    const bool shots = !runner_ || runner_->screenshotFailures() == 0;
    tl_page_done(shots ? 0 : 1);
  }

  void fitFrame() {
    const reef::Size size = renderer_->outputSize();
    if (size.width > 0 && size.height > 0) reef::Director::instance().setFrameSize(size);
  }

  // SDL's own copy of the page's input is not used (page.js sends it); only
  // a change of the canvas's size matters here.
  void pumpWindowEvents() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED && !scripted()) fitFrame();
    }
  }

  player::Options options_;
  player::Session session_;
  std::unique_ptr<PageDriver> driver_;
  std::optional<player::ScriptRunner> runner_;
  SDL_Window* window_ = nullptr;
  std::unique_ptr<reef::Renderer> renderer_;
  std::vector<std::pair<int, reef::Vec2>> pending_;
  std::string events_;
  bool keepEvents_;
  int listener_ = 0;
  bool filesChanged_ = false;
  bool firstFrameDrawn_ = false;
  bool background_ = false;
  bool held_ = false;  ///< Standing still until the next screen's files are there.
  bool done_ = false;
  double last_ = 0;
  double lastDraw_ = 0;
};

WebHost* host = nullptr;  // lives as long as the page

void frame() { host->frame(); }

}  // namespace

// The page's calls (page.js); all on the page's one thread, between frames.
extern "C" {
EMSCRIPTEN_KEEPALIVE void tl_touch_point(int id, float x, float y) {
  if (host) host->touchPoint(id, x, y);
}
/// Sends the points given since the last set: 0 began, 1 moved, 2 ended, 3 cancelled.
EMSCRIPTEN_KEEPALIVE void tl_touch_set(int phase) {
  if (host) host->touchSet(phase);
}
EMSCRIPTEN_KEEPALIVE void tl_back() {
  if (host) host->back();
}
EMSCRIPTEN_KEEPALIVE void tl_background(int on) {
  if (host) host->setBackground(on != 0);
}
/// A host callback ("ScaleMyView" with its text, "saveShareCallback",
/// "isAdColonyAdAvailable", "AdColonyVideoShown"); 0 for an unknown name.
EMSCRIPTEN_KEEPALIVE int tl_host_callback(const char* name, const char* text) {
  return host && host->hostCallback(name, text) ? 1 : 0;
}
/// The event log so far as JSON lines (kept when the page asked for it).
EMSCRIPTEN_KEEPALIVE const char* tl_events() { return host ? host->events().c_str() : ""; }
/// The player's clock, simulated seconds since launch.
EMSCRIPTEN_KEEPALIVE double tl_now() { return host ? host->now() : 0; }
EMSCRIPTEN_KEEPALIVE double tl_time_draws(int frames) { return host ? host->timeDraws(frames) : 0; }
}

/// Arguments as the desktop player's (page.js turns the address's query into
/// them), plus `--keep-events`.
int main(int argc, char** argv) {
  std::vector<std::string> args;
  bool keepEvents = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--keep-events") keepEvents = true;
    else args.emplace_back(argv[i]);
  }
  const player::ParseResult parsed = player::parseOptions(args);
  if (!parsed.error.empty()) {
    tl_page_error(("tidelune: " + parsed.error).c_str());
    return 2;
  }
  std::optional<player::Script> script;
  if (!parsed.options.script.empty()) {
    const std::optional<std::string> text = player::readFile(parsed.options.script);
    player::ScriptParse p = text ? player::parseScript(*text) : player::ScriptParse{};
    if (!text || !p.error.empty()) {
      tl_page_error(("tidelune: " + parsed.options.script + ":" + (text ? p.error : " cannot read")).c_str());
      return 2;
    }
    script = std::move(p.script);
  }
  host = new WebHost(parsed.options, std::move(script), keepEvents);
  // The loop first: the renderer's vsync setting needs it.
  emscripten_set_main_loop(frame, 0, 0);
  if (!host->start()) {
    emscripten_cancel_main_loop();
    return 1;
  }
  // A script runs as fast as it can: the next batch of steps comes as soon as
  // the page has had its turn, not at the next display frame.
  if (host->scripted()) emscripten_set_main_loop_timing(EM_TIMING_SETIMMEDIATE, 0);
  return 0;
}
