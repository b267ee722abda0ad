#include "app/transition_round_fade.h"

#include "engine/actions/action.h"
#include "engine/data/texture.h"
#include "engine/runtime/director.h"
#include "engine/scene/sprite.h"

namespace {
constexpr float kCoverScale = 17.0f;
}

TransitionRoundFade* TransitionRoundFade::create(float d, reef::Scene* scene) {
  return create(d, scene, reef::Color3B{0, 0, 0});
}

TransitionRoundFade* TransitionRoundFade::create(float d, reef::Scene* scene, reef::Color3B color) {
  if (!scene) return nullptr;
  auto* transition = new TransitionRoundFade();
  if (!transition->initWithDuration(d, scene)) {
    delete transition;
    return nullptr;
  }
  transition->color_ = color;  // kept, not drawn
  transition->autorelease();
  return transition;
}

void TransitionRoundFade::onEnter() {
  reef::TransitionScene::onEnter();
  const float half = duration_ / 2;
  const reef::Size win = reef::Director::instance().getWinSize();
  reef::Sprite* cover = reef::Sprite::create("CCTransitionRoundFade.png");
  if (in_) in_->setVisible(false);
  auto swap = reef::CallFunc::create([this] { hideOutShowIn(); });
  auto done = reef::CallFunc::create([this] { finish(); });
  if (!cover) {
    // Without the cover picture the scenes still swap and the transition still
    // ends on time; otherwise the game would stay on this scene for ever.
    runAction(reef::Sequence::create(
        {reef::DelayTime::create(half), swap, reef::DelayTime::create(half), done}));
    return;
  }
  // Shown up to 17 times its size: sampled smoothly, its round edge stays
  // round. Every menu change shows it: it stays loaded and uploaded, so no
  // first frame of a transition pays for that.
  if (reef::Texture* picture = cover->getTexture()) picture->setSmoothSampling(true);
  reef::TextureCache::instance().keep("CCTransitionRoundFade.png");
  cover->setPosition(win.width / 2, win.height / 2);
  cover->setScale(kCoverScale);
  addChild(cover, 2, kCoverTag);
  cover->runAction(reef::Sequence::create({reef::ScaleTo::create(half, 1.0f), swap,
                                           reef::ScaleTo::create(half, kCoverScale), done}));
}

void TransitionRoundFade::onExit() {
  reef::TransitionScene::onExit();
  removeChildByTag(kCoverTag, false);
}

void replaceWithRoundFade(reef::Scene* scene) {
  if (TransitionRoundFade* transition = TransitionRoundFade::create(1.5f, scene))
    reef::Director::instance().replaceScene(transition);
}
