// Transition scene: holds the outgoing and the incoming scene while it runs.
// On entry both scenes are entered (the incoming one gets onEnter; the outgoing
// one gets onExitTransitionDidStart) and drawn by the transition in the order
// out then in; hideOutShowIn() swaps their visibility; finish() makes the
// director run the incoming scene (the outgoing one exits and is released;
// the incoming one gets onEnterTransitionDidFinish). Input is not dispatched
// while a transition runs.
#pragma once

#include "engine/scene/scene.h"

namespace reef {

class TransitionScene : public Scene {
 public:
  bool initWithDuration(float d, Scene* incoming);
  ~TransitionScene() override;
  void onEnter() override;
  void onExit() override;
  void cleanup() override;
  void visit(Renderer& renderer, const AffineTransform& parentWorld, float parentOpacity) override;

  void hideOutShowIn();
  void finish();
  float getDuration() const { return duration_; }
  Scene* getInScene() const { return in_; }
  Scene* getOutScene() const { return out_; }

 protected:
  float duration_ = 0;
  Scene* in_ = nullptr;   ///< Retained.
  Scene* out_ = nullptr;  ///< Retained.
};

}  // namespace reef
