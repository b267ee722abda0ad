// Placeholder until the screen is built: an empty layer with the scaffold.
#pragma once

#include "app/scene_base.h"

class Phase3_BabyBath : public ActivityLayer {
 public:
  static reef::Scene* scene();
  static Phase3_BabyBath* create();
  bool init() override;
};
