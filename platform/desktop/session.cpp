#include "platform/desktop/session.h"

#include <cmath>
#include <filesystem>

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <dlfcn.h>
#endif

#include "app/host_bridge.h"
#include "engine/audio/audio.h"
#include "engine/base/event_log.h"
#include "engine/data/files.h"
#include "engine/data/texture.h"
#include "engine/render/png.h"
#include "engine/render/shot_painter.h"
#include "engine/runtime/director.h"
#include "engine/runtime/touch_areas.h"
#include "engine/storage/settings.h"
#include "platform/desktop/recorder.h"
#include "platform/desktop/window_drawing.h"

namespace player {

namespace {

constexpr double kStep = 1.0 / 60.0;
// The player does not read events back; keep only a short tail in memory.
constexpr size_t kEventsKept = 2000;

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
// ALSA prints its own lines to stderr when it finds no sound card (eight of
// them before the mixer's one). SDL loads the library at run time; loading it
// first and giving it a silent error handler keeps them quiet. The library
// stays loaded, so SDL gets the same instance with the handler in place.
void quietAlsaHandler(const char*, int, const char*, int, const char*, ...) {}

void silenceAlsaMessages() {
  using SetHandler = int (*)(void (*)(const char*, int, const char*, int, const char*, ...));
  void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (!alsa) return;
  if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
    set(quietAlsaHandler);
}
#else
void silenceAlsaMessages() {}
#endif

headless::Options harnessOptions(const Options& o) {
  headless::Options h;
  h.resources = o.resources;
  h.dataDir = o.dataDir.empty() ? defaultDataDir() : o.dataDir;
  h.seed = o.seed;
  h.frame = reef::Size(static_cast<float>(o.frameWidth), static_cast<float>(o.frameHeight));
  h.render = false;  // headless frames are drawn only for screenshots
  h.launch = false;
  return h;
}

// The top of a recording: what it is and how to replay it.
std::string recordingHeader(const Options& o) {
  std::string replay = "tidelune --headless --script FILE --seed " + std::to_string(o.seed) +
                       " --frame-size " + std::to_string(o.frameWidth) + "x" + std::to_string(o.frameHeight);
  if (o.lang) replay += " --lang " + std::to_string(*o.lang);
  return "# tidelune recording: the input of one run, as a player script.\n# Replay: " + replay +
         "\n# with the same resource pack, and a data dir holding what this run's held at its start.\n";
}

}  // namespace

// Passes a window renderer through and, when asked, saves the frame just
// before it is shown (the only moment a window's pixels can be read back).
class Session::FrameCapture : public reef::Renderer {
 public:
  explicit FrameCapture(reef::Renderer& inner) : inner_(inner) {}
  void beginFrame(reef::Color4B clear) override { inner_.beginFrame(clear); }
  void drawQuad(reef::Texture* texture, const reef::Quad& quad) override { inner_.drawQuad(texture, quad); }
  void endFrame() override {
    if (!pending_.empty()) {
      saved_ = reef::saveFramePng(inner_, pending_);
      pending_.clear();
    }
    inner_.endFrame();
  }
  bool readPixels(reef::Image& out) override { return inner_.readPixels(out); }
  reef::Size outputSize() const override { return inner_.outputSize(); }

  /// Draws the running scene now and saves that frame.
  bool capture(const std::string& path) {
    pending_ = path;
    saved_ = false;
    reef::Director::instance().drawScene();
    pending_.clear();
    return saved_;
  }

 private:
  reef::Renderer& inner_;
  std::string pending_;
  bool saved_ = false;
};

Session::Session(const Options& options, std::string shotDir)
    : options_(options), shotDir_(std::move(shotDir)), harness_(harnessOptions(options)) {
  setHostBridge(makeDesktopHostBridge(nullptr, [this] { return quitAsked(); }));
  reef::EventLog& log = reef::EventLog::instance();
  log.setClock([this] { return clock_; });
  log.setCapacity(kEventsKept);
  if (options_.showAreas) showAreas(true);
}

Session::~Session() {
  finishScreenshots();  // every file complete
  closeEvents();
  setHostBridge(makeDesktopHostBridge(nullptr));  // the quit callback points here
  reef::Director::instance().setOverlay(nullptr);
  reef::Director::instance().setRenderer(nullptr);
  reef::TextureCache::instance().setMaxTextureSize(0);
  reef::EventLog& log = reef::EventLog::instance();
  log.setCapacity(0);
  log.setClock([] { return reef::Director::instance().getTotalTime(); });
}

std::string Session::openEvents() {
  if (!options_.record.empty() && !recorder_) {
    recorder_ = std::make_unique<Recorder>();
    if (std::string error = recorder_->open(options_.record, recordingHeader(options_)); !error.empty()) {
      recorder_.reset();
      return error;
    }
  }
  if (options_.events.empty() || events_.isOpen()) return "";
  std::string why;
  if (!events_.open(options_.events, &why)) return "--events: \"" + options_.events + "\" " + why;
  return "";
}

bool Session::closeEvents() {
  bool recorded = true;
  if (recorder_ && recorder_->isOpen() && !recorder_->close()) {
    reef::logMessage("--record: the recording \"" + options_.record + "\" could not be written whole (" +
                     recorder_->failure() + ")");
    recorded = false;
  }
  if (options_.events.empty()) return recorded;
  const bool whole = events_.close();
  if (!whole && !eventsReported_) {
    eventsReported_ = true;
    reef::logMessage("--events: the event log \"" + options_.events + "\" could not be written whole (" +
                     events_.failure() + ")");
  }
  return whole && recorded;
}

bool Session::useWindow(void* sdlWindow, bool messageBoxes) {
  windowRenderer_ =
      reef::makeWindowRenderer(sdlWindow, reef::Director::instance().getWinSize(), windowDrawingFor(sdlWindow));
  if (!windowRenderer_) return false;
  // A window draws every picture it loads: decode them as they load, up to
  // the largest texture the renderer takes.
  reef::TextureCache::instance().setDeferredDecoding(false);
  reef::TextureCache::instance().setMaxTextureSize(windowRenderer_->maxTextureSize());
  capture_ = std::make_unique<FrameCapture>(*windowRenderer_);
  reef::Director::instance().setRenderer(capture_.get());
  // No device: the harness's silent backend stays (the mixer says why, in
  // one line; the sound library's own complaints are kept quiet).
  silenceAlsaMessages();
  if (auto mixer = reef::makeMixerAudioBackend()) reef::Audio::instance().setBackend(std::move(mixer));
  setHostBridge(makeDesktopHostBridge(messageBoxes ? sdlWindow : nullptr, [this] { return quitAsked(); }));
  return true;
}

void Session::launch() {
  if (options_.lang) {
    reef::Settings& settings = reef::Settings::instance();
    settings.setBool("IsLocalAppLanguage", true);
    settings.setInt("MyMultiLanguageID", *options_.lang);
    settings.flush();
  }
  harness_.launch();
}

void Session::stepFixed() {
  // Counted from where the fixed frames began, so that the clock is a whole
  // number of steps and does not drift as a sum would.
  ++fixedFrames_;
  clock_ = fixedFrom_ + static_cast<double>(fixedFrames_) * kStep;
  if (recorder_) recorder_->frame(kStep, true, clock_);
  harness_.step();
  events_.poll();
}

void Session::stepReal(double dt) {
  dt = dt < 0 ? 0 : std::round(dt * 1e6) / 1e6;
  clock_ += dt;
  fixedFrom_ = clock_;
  fixedFrames_ = 0;
  if (recorder_) recorder_->frame(dt, false, clock_);
  reef::Director::instance().mainLoop(static_cast<float>(dt));
  events_.poll();
}

void Session::touchFinger(Phase phase, reef::Vec2 designPoint, int finger) {
  if (recorder_) recorder_->touch(phase, designPoint, finger);
  queueTouch(phase, reef::Director::instance().convertToUI(designPoint), finger);
}

void Session::touchFingerInView(Phase phase, reef::Vec2 viewPoint, int finger) {
  if (recorder_) recorder_->touch(phase, reef::Director::instance().convertToGL(viewPoint), finger);
  queueTouch(phase, viewPoint, finger);
}

void Session::queueTouch(Phase phase, reef::Vec2 viewPoint, int finger) {
  reef::Director& director = reef::Director::instance();
  const std::vector<std::pair<int, reef::Vec2>> set{{finger, viewPoint}};
  switch (phase) {
    case Phase::Began:
      director.touchesBegan(set);
      break;
    case Phase::Moved:
      director.touchesMoved(set);
      break;
    case Phase::Ended:
      director.touchesEnded(set);
      break;
  }
}

bool Session::quitAsked() {
  if (quitAnswer_) quitRequested_ = true;
  return quitAnswer_;
}

void Session::answerQuit(bool quit) { quitAnswer_ = quit; }

void Session::back() {
  if (recorder_) recorder_->back();
  reef::Director::instance().keyBack();
}

void Session::pause() {
  if (recorder_) recorder_->pause();
  harness_.pause();
}

void Session::resume() {
  if (recorder_) recorder_->resume();
  harness_.resume();
}

void Session::host(const std::string& name, const std::optional<std::string>& text) {
  if (recorder_) recorder_->host(name, text);
  // Delivered at the start of the next frame, as the host's callbacks are.
  reef::Director::instance().post([name, text] { hostCallbackByName(name, text ? text->c_str() : nullptr); });
}

void Session::showAreas(bool on) {
  areasShown_ = on;
  if (!on) {
    reef::Director::instance().setOverlay(nullptr);
    return;
  }
  if (!areaOverlay_) areaOverlay_ = std::make_unique<reef::TouchAreaOverlay>();
  reef::Director::instance().setOverlay(
      [overlay = areaOverlay_.get()](reef::Renderer& r) { overlay->draw(r, reef::touchAreasOnScreen()); });
}

std::string Session::shotPath(const std::string& file) const {
  const std::filesystem::path path(file);
  return (path.is_relative() && !shotDir_.empty() ? std::filesystem::path(shotDir_) / path : path).string();
}

bool Session::screenshot(const std::string& file) {
  const std::filesystem::path path(shotPath(file));
  if (path.has_parent_path()) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
  }
  if (capture_) return capture_->capture(path.string());

  // Recorded now; drawn and written beside the run, several frames at once.
  reef::Director& director = reef::Director::instance();
  if (!painter_)
    painter_ = std::make_unique<reef::ShotPainter>(options_.frameWidth, options_.frameHeight, director.getWinSize());
  painter_->take(
      [&director](reef::Renderer& recording) {
        reef::Renderer* previous = director.getRenderer();
        director.setRenderer(&recording);
        director.drawScene();
        director.setRenderer(previous);
      },
      path.string());
  return true;  // a frame that cannot be painted counts when the run finishes
}

int Session::finishScreenshots() { return painter_ ? painter_->finish() : 0; }
}  // namespace player
