#include "phase5_DolfinWash.h"

reef::Scene* phase5_DolfinWash::scene() { return sceneWith<phase5_DolfinWash>(); }
phase5_DolfinWash* phase5_DolfinWash::create() { return createLayer<phase5_DolfinWash>(); }
bool phase5_DolfinWash::init() {
  if (!ActivityLayer::init()) return false;
  return true;
}
