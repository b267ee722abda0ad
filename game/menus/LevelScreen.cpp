#include "LevelScreen.h"

reef::Scene* LevelScreen::scene() { return sceneWith<LevelScreen>(); }
LevelScreen* LevelScreen::create() { return createLayer<LevelScreen>(); }
bool LevelScreen::init() {
  if (!GameLayer::init()) return false;
  return true;
}
