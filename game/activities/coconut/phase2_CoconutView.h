// Placeholder until the screen is built: an empty layer with the scaffold.
#pragma once

#include "app/scene_base.h"

class phase2_CoconutView : public ActivityLayer {
 public:
  static reef::Scene* scene();
  static phase2_CoconutView* create();
  bool init() override;
};
