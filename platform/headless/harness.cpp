/*
 * Runs the game in the current process on the engine's shared singletons, so a new harness starts
 * by clearing what an earlier run left there, and two cannot usefully be alive at once.
 * Construction points the singletons at this run's resources, writable directory, seed and
 * optional renderer, then launches the app unless told to wait. Input calls convert design units
 * to view coordinates, hand the touch to the director and run a frame. The queries read results
 * back from the event log and the director's running scene.
 */
#include "platform/headless/harness.h"

#include <cxxabi.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <typeinfo>

#include "app/app_delegate.h"
#include "app/globals.h"
#include "app/host_bridge.h"
#include "engine/audio/audio.h"
#include "engine/base/random.h"
#include "engine/data/files.h"
#include "engine/data/texture.h"
#include "engine/render/renderer.h"
#include "engine/runtime/director.h"
#include "engine/runtime/transition.h"
#include "engine/storage/settings.h"

namespace headless {

namespace {

constexpr float kFrame = 1.0f / 60.0f;

// mkdtemp rewrites the X's in the string's own buffer, so `pattern` then holds the real path. An
// empty result means the directory could not be made.
std::string makeTempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tidelune-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return {};
  return pattern;
}

// Everything a previous run may have left in the engine's singletons.
void resetEngineState() {
  reef::Director& director = reef::Director::instance();
  director.reset();
  // The director gets only a raw pointer to the renderer Impl owns. The destructor relies on this
  // line to drop it before the renderer is destroyed.
  director.setRenderer(nullptr);
  director.startAnimation();
  reef::TextureCache::instance().removeAllTextures();
  reef::TextureCache::instance().setDeferredDecoding(false);
  // Fresh audio state: no music, volumes 1, effect ids from 1 again (so a
  // replay with the same seed gives the same ids).
  reef::Audio& audio = reef::Audio::instance();
  audio.reset();
  audio.setBackend(reef::makeSilentAudioBackend());
  reef::Settings::instance().clear();
  setHostBridge(std::make_unique<RecordingHostBridge>());
  resetGlobals();
  reef::EventLog::instance().clear();
  reef::clearLoggedMessages();
}

}  // namespace

struct Harness::Impl {
  Options options;
  std::string resources;
  std::string dataDir;
  bool ownsDataDir = false;
  std::unique_ptr<reef::Renderer> renderer;
  std::unique_ptr<AppDelegate> app;
};

Harness::Harness(Options options) : impl_(std::make_unique<Impl>()) {
  impl_->options = options;
  // This comes before all other set-up because it also clears the settings, the renderer and the
  // decoding mode set below.
  resetEngineState();
  // Without a renderer most pictures are never drawn: decode their pixels only
  // when something reads them (render targets, screenshots, tests).
  reef::TextureCache::instance().setDeferredDecoding(!options.render);

  impl_->resources = options.resources.empty() ? defaultResourceDir() : options.resources;
  reef::Files::instance().setResourceRoot(impl_->resources);

  if (options.dataDir.empty()) {
    impl_->dataDir = makeTempDir();
    // Only a directory made here is owned, and so deleted by the destructor; one named by the
    // caller stays, with its settings file.
    impl_->ownsDataDir = !impl_->dataDir.empty();
  } else {
    impl_->dataDir = options.dataDir;
    std::error_code ec;
    std::filesystem::create_directories(impl_->dataDir, ec);
  }
  reef::Files::instance().setWritablePath(impl_->dataDir);
  reef::Settings::instance().open(impl_->dataDir + "/settings.plist");

  // Seeded before launch, so random draws made during launch already follow the seed.
  reef::Random::instance().seed(options.seed);

  reef::Director& director = reef::Director::instance();
  director.setFrameSize(options.frame);
  if (options.render) {
    impl_->renderer = reef::makeSoftwareRenderer(
        static_cast<int>(options.frame.width), static_cast<int>(options.frame.height), reef::Size(1024, 768));
    director.setRenderer(impl_->renderer.get());
  }
  if (options.launch) launch();
}

Harness::~Harness() {
  // The singletons are reset while the app and renderer still exist, then those two go, and the
  // temporary directory last.
  resetEngineState();
  impl_->app.reset();
  impl_->renderer.reset();
  if (impl_->ownsDataDir) {
    std::error_code ec;
    std::filesystem::remove_all(impl_->dataDir, ec);
  }
}

void Harness::launch() {
  // A second launch does nothing; the same pointer tells pause and resume whether there is an app
  // to notify.
  if (impl_->app) return;
  impl_->app = std::make_unique<AppDelegate>();
  impl_->app->applicationDidFinishLaunching();
}

void Harness::step(int frames) {
  for (int i = 0; i < frames; ++i) reef::Director::instance().mainLoop(kFrame);
}

void Harness::advance(double seconds) {
  if (seconds <= 0) return;
  // For example, 0.025 s is 1.5 frames and runs 2, while 0.008 s is 0.48 and runs none.
  step(static_cast<int>(std::llround(seconds * 60.0)));
}

double Harness::now() const { return reef::Director::instance().getTotalTime(); }

namespace {
reef::Vec2 toView(float x, float y) { return reef::Director::instance().convertToUI(reef::Vec2(x, y)); }
}  // namespace

void Harness::down(float x, float y, int id) {
  reef::Director::instance().touchesBegan({{id, toView(x, y)}});
  step();
}

void Harness::move(float x, float y, int id) {
  reef::Director::instance().touchesMoved({{id, toView(x, y)}});
  step();
}

void Harness::up(float x, float y, int id) {
  reef::Director::instance().touchesEnded({{id, toView(x, y)}});
  step();
}

void Harness::tap(float x, float y) {
  down(x, y);
  up(x, y);
}

// The drag takes `total` frames plus one each for the began and ended touches. With no moves the
// finger rests at a, then is lifted at b.
void Harness::drag(reef::Vec2 a, reef::Vec2 b, double seconds, int moves) {
  reef::Director& director = reef::Director::instance();
  director.touchesBegan({{0, toView(a.x, a.y)}});
  step();
  const long total = std::max(0L, static_cast<long>(std::llround(seconds * 60.0)));
  if (moves <= 0) {
    step(static_cast<int>(total));
  } else {
    // Moves are spread over the frames; several may share one frame when
    // there are more moves than frames (each is still its own event).
    long done = 0;
    for (int i = 1; i <= moves; ++i) {
      const float f = static_cast<float>(i) / static_cast<float>(moves);
      const reef::Vec2 p = a + (b - a) * f;
      director.touchesMoved({{0, toView(p.x, p.y)}});
      // Integer division spreads the frames without drift: 6 frames over 4 moves give due 1, 3, 4,
      // 6, so steps of 1, 2, 1, 2. With 2 frames over 5 moves, due is 0, 0, 1, 1, 2: three moves
      // share the first frame and two the second. The last move always brings due to `total`.
      const long due = total * i / moves;
      if (due > done) {
        step(static_cast<int>(due - done));
        done = due;
      }
    }
  }
  director.touchesEnded({{0, toView(b.x, b.y)}});
  step();
}

void Harness::back() {
  reef::Director::instance().keyBack();
  step();
}

void Harness::pause() {
  if (impl_->app) impl_->app->applicationDidEnterBackground();
}

void Harness::resume() {
  if (impl_->app) impl_->app->applicationWillEnterForeground();
}

void Harness::hostCallback(const std::string& name, const char* text) {
  // The posted function runs later, so it keeps its own copy of the text; an absent text stays
  // distinct from an empty one.
  std::optional<std::string> copy;
  if (text) copy = text;
  reef::Director::instance().post([name, copy] {
    if (!hostCallbackByName(name, copy ? copy->c_str() : nullptr))
      reef::logMessage("harness: unknown host callback \"" + name + "\"");
  });
  step();
}

reef::Scene* Harness::runningScene() const { return reef::Director::instance().getRunningScene(); }

reef::Node* Harness::topLayer() const {
  reef::Scene* scene = runningScene();
  // During a transition the running scene is the transition itself, so the layer is taken from the
  // scene coming in.
  if (auto* transition = dynamic_cast<reef::TransitionScene*>(scene)) scene = transition->getInScene();
  if (!scene || scene->getChildren().empty()) return nullptr;
  return scene->getChildren().front();
}

std::string Harness::sceneName() const { return screenName(topLayer()); }

bool Harness::waitForScene(const std::string& name, double timeout) {
  const long frames = std::llround(timeout * 60.0);
  // The check precedes each step, so a screen already showing costs no frame, and a timeout of 5
  // allows 300 steps with a last check after them. The transition test is needed because sceneName
  // already gives the incoming screen's name while the transition runs.
  for (long i = 0;; ++i) {
    if (!dynamic_cast<reef::TransitionScene*>(runningScene()) && sceneName() == name) return true;
    if (i >= frames) return false;
    step();
  }
}

const reef::EventLog::Events& Harness::events() const { return reef::EventLog::instance().events(); }

std::vector<reef::Event> Harness::eventsOf(const std::string& type) const {
  return reef::EventLog::instance().ofType(type);
}

std::vector<std::string> Harness::soundsPlayed(double since) const {
  std::vector<std::string> names;
  for (const reef::Event& e : reef::EventLog::instance().events()) {
    // The small tolerance keeps a sound whose time falls a rounding error short of `since`.
    if (e.event != "sound" || e.t + 1e-9 < since) continue;
    names.push_back(e.str("name"));
  }
  return names;
}

std::vector<HostCall> Harness::hostCalls() const {
  std::vector<HostCall> calls;
  for (const reef::Event& e : reef::EventLog::instance().events()) {
    if (e.event != "host") continue;
    HostCall call;
    call.method = e.str("method");
    // An event without the field leaves `arg` unset, which differs from an empty argument.
    if (e.field("arg")) call.arg = e.str("arg");
    call.t = e.t;
    calls.push_back(std::move(call));
  }
  return calls;
}

void Harness::clearEvents() { reef::EventLog::instance().clear(); }

const std::string& Harness::dataDir() const { return impl_->dataDir; }

const std::string& Harness::resources() const { return impl_->resources; }

std::string defaultResourceDir() { return TL_PACK_DIR; }

std::string screenName(const reef::Node* layer) {
  if (!layer) return {};
  // Dereferencing makes typeid report the object's actual class rather than Node. The name
  // includes any namespace, and stays mangled if demangling fails.
  const char* mangled = typeid(*layer).name();
  int status = 0;
  char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = status == 0 && demangled ? demangled : mangled;
  // __cxa_demangle allocates its result with malloc, so it is released with free, which accepts
  // null.
  std::free(demangled);
  return name;
}

}  // namespace headless
