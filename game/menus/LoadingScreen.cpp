#include "LoadingScreen.h"

reef::Scene* LoadingScreen::scene() { return sceneWith<LoadingScreen>(); }
LoadingScreen* LoadingScreen::create() { return createLayer<LoadingScreen>(); }
bool LoadingScreen::init() {
  if (!GameLayer::init()) return false;
  return true;
}
