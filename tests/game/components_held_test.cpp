// Each activity holds its settings panel, hint layer and particle layer the
// same way: weak handles (the activity's globals, or the baby bath's own
// members) naming the layer's own children, empty once the activity is gone.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "activities/babybath/Phase3_BabyBath.h"
#include "activities/bath/Phase1_SwinmingView.h"
#include "activities/castle/phase4_CasttleView.h"
#include "activities/coconut/phase2_CoconutView.h"
#include "activities/dolphinplay/phase6_DolfinPlayView.h"
#include "activities/dolphinwash/phase5_DolfinWash.h"
#include "app/globals.h"
#include "components/HintAnimation.h"
#include "components/ParticleSetup.h"
#include "components/SettingPanel.h"
#include "support/game_test_util.h"

namespace {

// Filled by a case's enter callback. These are the test's own copies, so they can still be asked
// after the activity, and for the baby bath the members they came from, is gone.
struct Held {
  reef::Weak<SettingPanel> panel;
  reef::Weak<HintAnimation> hint;
  reef::Weak<ParticleSetup> particles;
};

struct ActivityCase {
  const char* name;
  /// Enters the activity; its layer and the three handles as it holds them.
  std::function<reef::Layer*(headless::Harness&, Held&)> enter;
  // Expected local z orders, compared with the handles in the order panel, hint, particles.
  int panelZ, hintZ, particlesZ;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ActivityCase; failures then print the case name instead of raw bytes.
void PrintTo(const ActivityCase& c, std::ostream* os) { *os << c.name; }

template <class View>
View* enter(headless::Harness& h) {
  return testutil::enterScene<View>(h);
}

class ComponentsHeld : public ::testing::TestWithParam<ActivityCase> {};

TEST_P(ComponentsHeld, HandlesNameTheLayersOwnComponentsUntilItGoes) {
  const ActivityCase& c = GetParam();
  headless::Harness h;
  Held held;
  // Fills held as a side effect; the returned layer is the parent that all three components must
  // have.
  reef::Layer* layer = c.enter(h, held);
  ASSERT_NE(layer, nullptr);
  // Raw pointers, good only while the activity lives: nothing below the loop may use them, and the
  // later checks go through the weak handles instead.
  const reef::Node* parts[3] = {held.panel.get(), held.hint.get(), held.particles.get()};
  const int z[3] = {c.panelZ, c.hintZ, c.particlesZ};
  for (int i = 0; i < 3; ++i) {
    // The index in a failure tells which part it was: 0 panel, 1 hint, 2 particles. For the bath,
    // index 1 expects z 150.
    SCOPED_TRACE(i);
    // Fatal, because the next two lines dereference the pointer.
    ASSERT_NE(parts[i], nullptr);
    EXPECT_EQ(parts[i]->getParent(), layer);
    EXPECT_EQ(parts[i]->getLocalZOrder(), z[i]);
  }
  h.advance(2.5);  // the back key is on after the opening
  h.back();
  ASSERT_TRUE(h.waitForScene("LevelScreen", 3));
  // Two more steps after the new scene is seen, before the handles are required to be empty.
  h.step(2);
  EXPECT_FALSE(held.panel) << "a handle outlives its activity";
  EXPECT_FALSE(held.hint);
  EXPECT_FALSE(held.particles);
}

// The last argument turns each case name into the test's suffix, as in
// Activities/ComponentsHeld.HandlesNameTheLayersOwnComponentsUntilItGoes/bath, so names must be
// unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Activities, ComponentsHeld,
    ::testing::Values(
        ActivityCase{"bath",
                     [](headless::Harness& h, Held& held) -> reef::Layer* {
                       auto* v = enter<Phase1_SwinmingView>(h);
                       // Braces fill Held by position: panel, hint, particles. The globals are
                       // read only after entering, so they are this run's handles.
                       held = {settingObjPhase1, hintPhase1, particalObjPhase1};
                       return v;
                     },
                     100, 150, 100},
        ActivityCase{"coconut",
                     [](headless::Harness& h, Held& held) -> reef::Layer* {
                       auto* v = enter<phase2_CoconutView>(h);
                       held = {Settingphase2, Hintphase2, Particalphase2};
                       return v;
                     },
                     100, 200, 100000},
        ActivityCase{"babybath",
                     [](headless::Harness& h, Held& held) -> reef::Layer* {
                       auto* v = enter<Phase3_BabyBath>(h);
                       // These handles are read through v, so a null v must skip the copy; the
                       // test then stops at its null check on the layer.
                       if (v) held = {v->settingPanel, v->hintLayer, v->particleLayer};
                       return v;
                     },
                     110, 100, 100},
        ActivityCase{"castle",
                     [](headless::Harness& h, Held& held) -> reef::Layer* {
                       auto* v = enter<phase4_CasttleView>(h);
                       held = {Settingphase4, Hintphase4, Particalphase4};
                       return v;
                     },
                     100, 200, 10000},
        ActivityCase{"dolphinwash",
                     [](headless::Harness& h, Held& held) -> reef::Layer* {
                       auto* v = enter<phase5_DolfinWash>(h);
                       held = {Settingphase5, Hintphase5, Particalphase5};
                       return v;
                     },
                     100, 200, 10000},
        ActivityCase{"dolphinplay",
                     [](headless::Harness& h, Held& held) -> reef::Layer* {
                       auto* v = enter<phase6_DolfinPlayView>(h);
                       held = {Settingphase6, HintObjphase6, partObjphase6};
                       return v;
                     },
                     100, 200, 300}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
