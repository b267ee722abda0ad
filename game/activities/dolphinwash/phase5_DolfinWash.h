// Placeholder until the screen is built: an empty layer with the scaffold.
#pragma once

#include "app/scene_base.h"

class phase5_DolfinWash : public ActivityLayer {
 public:
  static reef::Scene* scene();
  static phase5_DolfinWash* create();
  bool init() override;
};
