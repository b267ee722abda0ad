// Placeholder until the screen is built: an empty layer with the scaffold.
#pragma once

#include "app/scene_base.h"

class MainScreen : public GameLayer {
 public:
  static reef::Scene* scene();
  static MainScreen* create();
  bool init() override;
};
