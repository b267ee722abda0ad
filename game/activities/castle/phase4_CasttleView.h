// Placeholder until the screen is built: an empty layer with the scaffold.
#pragma once

#include "app/scene_base.h"

class phase4_CasttleView : public ActivityLayer {
 public:
  static reef::Scene* scene();
  static phase4_CasttleView* create();
  bool init() override;
};
