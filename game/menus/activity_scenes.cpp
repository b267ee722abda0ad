/*
 * Turns an activity number into a new scene by calling that activity's static scene function from
 * a table.
 */
#include "menus/activity_scenes.h"

#include "activities/babybath/Phase3_BabyBath.h"
#include "activities/bath/Phase1_SwinmingView.h"
#include "activities/castle/phase4_CasttleView.h"
#include "activities/coconut/phase2_CoconutView.h"
#include "activities/dolphinplay/phase6_DolfinPlayView.h"
#include "activities/dolphinwash/phase5_DolfinWash.h"

reef::Scene* activityScene(int level) {
  using MakeScene = reef::Scene* (*)();
  // The order is the numbering: level 3 takes entry 2. Keep the array size and the range check
  // below in step.
  static constexpr MakeScene kScenes[6] = {&Phase1_SwinmingView::scene, &phase2_CoconutView::scene,
                                           &Phase3_BabyBath::scene,     &phase4_CasttleView::scene,
                                           &phase5_DolfinWash::scene,   &phase6_DolfinPlayView::scene};
  if (level < 1 || level > 6) return nullptr;
  return kScenes[level - 1]();
}
