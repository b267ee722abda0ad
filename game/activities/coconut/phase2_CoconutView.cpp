#include "phase2_CoconutView.h"

reef::Scene* phase2_CoconutView::scene() { return sceneWith<phase2_CoconutView>(); }
phase2_CoconutView* phase2_CoconutView::create() { return createLayer<phase2_CoconutView>(); }
bool phase2_CoconutView::init() {
  if (!ActivityLayer::init()) return false;
  return true;
}
