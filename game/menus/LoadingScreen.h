// The short interlude between two activities: a filling bar, a swimming fish
// and a caption; opens activity whichLevel after 1 s.
#pragma once

#include "app/scene_base.h"
#include "engine/scene/label.h"
#include "engine/scene/progress_timer.h"
#include "engine/scene/sprite.h"

class LoadingScreen : public GameLayer {
 public:
  static reef::Scene* scene();
  static LoadingScreen* create();
  bool init() override;

  void FullAdsShow(float dt);
  void moveToNextView(float dt);

  void onTouchesBegan(const reef::TouchSet& touches) override;
  void onTouchesMoved(const reef::TouchSet& touches) override;
  void onTouchesEnded(const reef::TouchSet& touches) override;

  /// Shrinks the label's font so its text fits `width` (never grows it).
  static void fitLabelToWidth(reef::Label* label, float width);

  reef::ProgressTimer* progressBar = nullptr;
  reef::Sprite* loadingImage = nullptr;
  reef::Label* loadingLabel = nullptr;
  reef::Sprite* loadingDots[3] = {};
};
