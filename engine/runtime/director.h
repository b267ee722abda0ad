// The director: owns the running scene, the clock, the scheduler and the input
// queue, and runs one frame at a time (mainLoop). The host feeds it dt: real
// frame time in a window, fixed 1/60 s steps headless.
//
// Canvas: the design resolution (1024 x 768 for this game) is stretched over the
// frame (device pixels) with the exact-fit policy, each axis independently.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/math.h"
#include "engine/base/ref.h"

namespace reef {

class Scene;
class Scheduler;
class Renderer;
class Layer;
class Touch;

enum class ResolutionPolicy { ExactFit };

class Director {
 public:
  static Director& instance();

  // --- canvas -----------------------------------------------------------
  void setFrameSize(Size pixels);     ///< The device frame (window) size.
  Size getFrameSize() const { return frameSize_; }
  void setDesignResolutionSize(float w, float h, ResolutionPolicy policy);
  Size getWinSize() const { return designSize_; }  ///< Design units.
  Size getVisibleSize() const { return designSize_; }
  Vec2 getVisibleOrigin() const { return {0, 0}; }
  /// View (frame pixels, origin top-left, y down) to GL (design units, origin
  /// bottom-left, y up).
  Vec2 convertToGL(Vec2 viewPoint) const;
  Vec2 convertToUI(Vec2 glPoint) const;  ///< The inverse.
  bool hasView() const { return hasView_; }
  void setViewAttached(bool v) { hasView_ = v; }

  // --- scenes -----------------------------------------------------------
  /// First scene: it becomes the running scene at once (entered).
  void runWithScene(Scene* scene);
  /// Replaces the running scene at the start of the next frame: the old scene
  /// exits and is released after the new one has entered.
  void replaceScene(Scene* scene);
  Scene* getRunningScene() const { return running_; }
  /// The scene waiting to replace the running one, if any.
  Scene* getNextScene() const { return next_; }
  /// Set by transitions while they run; input is not dispatched then.
  void setSendCleanupToScene(bool cleanup) { sendCleanup_ = cleanup; }

  // --- loop -------------------------------------------------------------
  /// One frame: scene switch, queued input and host callbacks, the scheduler's
  /// phases, drawing (when a renderer is attached), autorelease drain.
  void mainLoop(float dt);
  void startAnimation();
  void stopAnimation();  ///< While stopped, mainLoop only drains queued work.
  bool isAnimating() const { return animating_; }
  void setAnimationInterval(double seconds) { animationInterval_ = seconds; }
  double getAnimationInterval() const { return animationInterval_; }
  void setDisplayStats(bool on) { displayStats_ = on; }
  bool isDisplayStats() const { return displayStats_; }
  double getTotalTime() const { return totalTime_; }  ///< Simulated seconds.
  unsigned long getTotalFrames() const { return frames_; }
  Scheduler& getScheduler();

  // --- input (queued; delivered at the start of the next frame) ---------
  void touchesBegan(const std::vector<std::pair<int, Vec2>>& idAndViewPoint);
  void touchesMoved(const std::vector<std::pair<int, Vec2>>& idAndViewPoint);
  void touchesEnded(const std::vector<std::pair<int, Vec2>>& idAndViewPoint);
  void touchesCancelled(const std::vector<std::pair<int, Vec2>>& idAndViewPoint);
  void keyBack();
  /// Runs fn on the main thread at the start of the next frame (host callbacks).
  void post(std::function<void()> fn);

  // --- drawing ----------------------------------------------------------
  void setRenderer(Renderer* renderer);  ///< Not owned; null = no drawing.
  Renderer* getRenderer() const { return renderer_; }
  void drawScene();  ///< Draws the running scene now (screenshots).
  /// Drawn over every frame, after the scene and before the frame ends (a
  /// host's debug view); null for none.
  void setOverlay(std::function<void(Renderer&)> overlay) { overlay_ = std::move(overlay); }

  /// Ends the running scene and drops all state (tests, process exit).
  void reset();

  /// Names the screen of a scene for the "scene" event. Default: the
  /// demangled dynamic type of the scene's first child (or of the scene).
  void setSceneNamer(std::function<std::string(Scene*)> namer);
  std::string sceneName(Scene* scene) const;
  /// Demangled dynamic type name of an object.
  static std::string typeName(const Ref* object);

 private:
  Director();
  ~Director();
  void setNextScene();
  void dispatchInput();

  Size frameSize_{1024, 768};
  Size designSize_{1024, 768};
  bool hasView_ = false;
  Scene* running_ = nullptr;  ///< Retained.
  Scene* next_ = nullptr;     ///< Retained.
  bool sendCleanup_ = true;
  bool animating_ = true;
  double animationInterval_ = 1.0 / 60;
  bool displayStats_ = false;
  double totalTime_ = 0;
  unsigned long frames_ = 0;
  Renderer* renderer_ = nullptr;
  std::function<void(Renderer&)> overlay_;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace reef
