// Placeholder until the screen is built: an empty layer with the scaffold.
#pragma once

#include "app/scene_base.h"

class phase6_DolfinPlayView : public ActivityLayer {
 public:
  static reef::Scene* scene();
  static phase6_DolfinPlayView* create();
  bool init() override;
};
