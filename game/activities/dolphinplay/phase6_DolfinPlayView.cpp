#include "phase6_DolfinPlayView.h"

reef::Scene* phase6_DolfinPlayView::scene() { return sceneWith<phase6_DolfinPlayView>(); }
phase6_DolfinPlayView* phase6_DolfinPlayView::create() { return createLayer<phase6_DolfinPlayView>(); }
bool phase6_DolfinPlayView::init() {
  if (!ActivityLayer::init()) return false;
  return true;
}
