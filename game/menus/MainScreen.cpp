#include "MainScreen.h"

reef::Scene* MainScreen::scene() { return sceneWith<MainScreen>(); }
MainScreen* MainScreen::create() { return createLayer<MainScreen>(); }
bool MainScreen::init() {
  if (!GameLayer::init()) return false;
  return true;
}
