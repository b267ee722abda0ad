#include "phase4_CasttleView.h"

reef::Scene* phase4_CasttleView::scene() { return sceneWith<phase4_CasttleView>(); }
phase4_CasttleView* phase4_CasttleView::create() { return createLayer<phase4_CasttleView>(); }
bool phase4_CasttleView::init() {
  if (!ActivityLayer::init()) return false;
  return true;
}
