/*
 * Keeps two scenes alive and drawn while one replaces the other, passing life-cycle calls on to
 * them. initWithDuration() must succeed first, since the later steps use the incoming scene
 * without a null test, while the outgoing one may be null. finish() hands the incoming scene to
 * the director.
 */
#include "engine/runtime/transition.h"

#include "engine/runtime/director.h"

namespace reef {

bool TransitionScene::initWithDuration(float d, Scene* incoming) {
  if (!incoming || !Scene::init()) return false;
  duration_ = d;
  in_ = incoming;
  in_->retain();
  out_ = Director::instance().getRunningScene();
  // A transition to the scene already running holds it once, as the incoming one only; otherwise
  // visit() would draw it twice.
  if (out_ == in_) out_ = nullptr;
  if (out_) out_->retain();
  return true;
}

TransitionScene::~TransitionScene() {
  if (in_) in_->release();
  if (out_) out_->release();
}

void TransitionScene::onEnter() {
  Scene::onEnter();
  if (out_) out_->onExitTransitionDidStart();
  in_->onEnter();
}

void TransitionScene::onExit() {
  Scene::onExit();
  if (out_) out_->onExit();
  // Only a scene that takes over hears that it has arrived; one whose
  // transition was replaced before finishing has already left.
  if (in_->isRunning()) in_->onEnterTransitionDidFinish();
}

void TransitionScene::cleanup() {
  Scene::cleanup();
  // The incoming scene is left out because it goes on running after finish().
  if (out_) out_->cleanup();
}

void TransitionScene::visit(Renderer& renderer, const AffineTransform& parentWorld, float parentOpacity) {
  if (!isVisible()) return;
  if (out_) out_->visit(renderer, parentWorld, parentOpacity);
  in_->visit(renderer, parentWorld, parentOpacity);
  Scene::visit(renderer, parentWorld, parentOpacity);
}

void TransitionScene::hideOutShowIn() {
  in_->setVisible(true);
  if (out_) out_->setVisible(false);
}

void TransitionScene::finish() {
  in_->setVisible(true);
  in_->setPosition(Vec2(0, 0));
  in_->setScale(1);
  in_->setRotation(0);
  if (out_) {
    out_->setVisible(false);
    out_->setPosition(Vec2(0, 0));
    out_->setScale(1);
    out_->setRotation(0);
  }
  Director::instance().replaceScene(in_);
}

}  // namespace reef
