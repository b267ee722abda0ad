#include "Phase1_SwinmingView.h"

reef::Scene* Phase1_SwinmingView::scene() { return sceneWith<Phase1_SwinmingView>(); }
Phase1_SwinmingView* Phase1_SwinmingView::create() { return createLayer<Phase1_SwinmingView>(); }
bool Phase1_SwinmingView::init() {
  if (!ActivityLayer::init()) return false;
  return true;
}
