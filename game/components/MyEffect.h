// Jelly wobbles: each starts one scale sequence on the sprite and returns.
#pragma once

#include "engine/scene/node.h"

class MyEffect {
 public:
  static void BouncingJelly(reef::Node* sprite, float a, float b);
  static void SmartJelly(reef::Node* sprite, float a, float b);
  static void SimpleJelly(reef::Node* sprite, float a, float b);
  static void ShakingJelly(reef::Node* sprite, float a, float b);
};
