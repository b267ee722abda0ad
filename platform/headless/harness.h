// Headless harness: runs the real game with simulated time in steps of 1/60 s,
// a recording host bridge, silent audio and a temporary writable directory.
// Tests and scripted runs drive it like a user: advance the clock, tap, drag,
// press back, pause and resume, deliver host callbacks; then assert on the
// event log, the running scene's nodes and the stored settings.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/event_log.h"
#include "engine/base/math.h"
#include "engine/scene/scene.h"

namespace headless {

struct HostCall {
  std::string method;  ///< Java method name ("hideMore", "openURL", ...).
  std::optional<std::string> arg;
  double t = 0;
};

struct Options {
  std::string resources;  ///< "" = the placeholder pack the build made.
  std::string dataDir;    ///< "" = a fresh temporary directory, removed at the end.
  uint64_t seed = 1;
  reef::Size frame{1024, 768};  ///< Device frame in pixels.
  bool render = false;          ///< Draw every frame with the software renderer.
  bool launch = true;           ///< Run the app's launch in the constructor.
};

class Harness {
 public:
  explicit Harness(Options options = {});
  ~Harness();
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  /// The app's launch (when Options::launch was false).
  void launch();

  // --- time ---
  void step(int frames = 1);
  void advance(double seconds);  ///< Whole frames of 1/60 s, rounded to nearest.
  double now() const;            ///< Simulated seconds since launch.

  // --- input, in design units (origin bottom-left) ---
  // Each call queues its event on the director and runs one frame, in which
  // the event is delivered.
  void tap(float x, float y);  ///< Began, one frame, ended, one frame.
  void down(float x, float y, int id = 0);
  void move(float x, float y, int id = 0);
  void up(float x, float y, int id = 0);
  /// Began at a, `moves` evenly spaced moves to b over `seconds`, ended at b.
  void drag(reef::Vec2 a, reef::Vec2 b, double seconds, int moves);
  void back();
  /// The app going to the background / coming back (no frame is run).
  void pause();
  void resume();
  /// Posts a host callback ("ScaleMyView", "saveShareCallback",
  /// "isAdColonyAdAvailable", "AdColonyVideoShown") and runs one frame.
  void hostCallback(const std::string& name, const char* text = nullptr);

  // --- what the game did ---
  reef::Scene* runningScene() const;
  /// The running scene's game layer (its first child), or the incoming scene's
  /// while a transition runs.
  template <class T>
  T* layer() const {
    return dynamic_cast<T*>(topLayer());
  }
  reef::Node* topLayer() const;
  /// Class name of the running screen ("MainScreen", "LevelScreen", ...).
  std::string sceneName() const;
  /// Advances until the running screen is `name` or `timeout` passes.
  bool waitForScene(const std::string& name, double timeout = 5);

  const reef::EventLog::Events& events() const;
  std::vector<reef::Event> eventsOf(const std::string& type) const;
  /// Names of sound effects started, in order (optionally since time t).
  std::vector<std::string> soundsPlayed(double since = 0) const;
  std::vector<HostCall> hostCalls() const;
  void clearEvents();

  const std::string& dataDir() const;
  const std::string& resources() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

/// The placeholder pack built with the project (absolute path).
std::string defaultResourceDir();
/// Screen class name for a layer (the demangled type name).
std::string screenName(const reef::Node* layer);

}  // namespace headless
