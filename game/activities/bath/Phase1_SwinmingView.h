// Placeholder until the screen is built: an empty layer with the scaffold.
#pragma once

#include "app/scene_base.h"

class Phase1_SwinmingView : public ActivityLayer {
 public:
  static reef::Scene* scene();
  static Phase1_SwinmingView* create();
  bool init() override;
};
