// Placeholder until the screen is built: an empty layer with the scaffold.
#pragma once

#include "app/scene_base.h"

class LoadingScreen : public GameLayer {
 public:
  static reef::Scene* scene();
  static LoadingScreen* create();
  bool init() override;
};
