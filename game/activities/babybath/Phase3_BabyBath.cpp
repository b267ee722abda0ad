#include "Phase3_BabyBath.h"

reef::Scene* Phase3_BabyBath::scene() { return sceneWith<Phase3_BabyBath>(); }
Phase3_BabyBath* Phase3_BabyBath::create() { return createLayer<Phase3_BabyBath>(); }
bool Phase3_BabyBath::init() {
  if (!ActivityLayer::init()) return false;
  return true;
}
