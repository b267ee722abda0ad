// The per-screen component globals are weak: once their scene is gone they
// read empty instead of dangling.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/globals.h"
#include "app/scene_base.h"
#include "components/HintAnimation.h"
#include "components/ParticleSetup.h"
#include "components/SettingPanel.h"
#include "engine/runtime/director.h"
#include "platform/headless/harness.h"
#include "support/game_test_util.h"

namespace {

// A bare layer for components to hang from. scene() is public because the test needs a second,
// fresh scene of the same kind to push the first one out.
class HostLayer : public GameLayer {
 public:
  static HostLayer* create() { return createLayer<HostLayer>(); }
  static reef::Scene* scene() { return sceneWith<HostLayer>(); }
};

// Makes a component, parents it to `layer`, stores it in the global, and
// reads the global back.
struct HandleCase {
  const char* name;
  std::function<void(reef::Node* layer)> place;
  // Returns a plain Node pointer so that handles of different component types fit one table; null
  // means the handle is empty.
  std::function<reef::Node*()> read;
};

// T is deduced from the global, which picks the matching T::create(). The global is captured by
// reference, so both lambdas act on the real handle when the test runs, not on a copy taken while
// the table was built.
template <class T>
HandleCase handle(const char* name, reef::Weak<T>& global) {
  return HandleCase{name,
                    [&global](reef::Node* layer) {
                      T* component = T::create();
                      // A fatal assertion returns from its enclosing function, so this lambda has
                      // to return void. It ends only the lambda; the test body goes on to its own
                      // check of read().
                      ASSERT_NE(component, nullptr);
                      // The handle is weak and owns nothing, so it is the layer's child link that
                      // has to keep the component alive through the frames that follow.
                      layer->addChild(component);
                      global = component;
                    },
                    [&global]() -> reef::Node* { return global.get(); }};
}

void PrintTo(const HandleCase& c, std::ostream* os) { *os << c.name; }

class ComponentHandles : public ::testing::TestWithParam<HandleCase> {};

TEST_P(ComponentHandles, ReadEmptyOnceTheirSceneIsGone) {
  const HandleCase& c = GetParam();
  headless::Harness h(testutil::noLaunch());
  reef::Node* layer = testutil::runAlone<HostLayer>(h);
  ASSERT_NE(layer, nullptr);
  c.place(layer);
  EXPECT_NE(c.read(), nullptr);
  h.advance(0.2);
  EXPECT_NE(c.read(), nullptr);

  // The new scene is built before replaceScene lets go of the old one, so the two layers cannot
  // share an address. Two frames then give the switch time to happen.
  reef::Director::instance().replaceScene(HostLayer::scene());
  h.step(2);
  // The old layer may be destroyed by now, so its pointer is compared but not followed.
  ASSERT_NE(h.topLayer(), layer);
  EXPECT_EQ(c.read(), nullptr);

  // The next set-up writes the handle again.
  c.place(h.topLayer());
  EXPECT_NE(c.read(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Globals, ComponentHandles,
    ::testing::Values(handle("parOBJ", parOBJ), handle("ParticalOBJLvel", ParticalOBJLvel),
                      handle("settingObjPhase1", settingObjPhase1), handle("hintPhase1", hintPhase1),
                      handle("particalObjPhase1", particalObjPhase1), handle("Settingphase2", Settingphase2),
                      handle("Hintphase2", Hintphase2), handle("Particalphase2", Particalphase2),
                      handle("Settingphase4", Settingphase4), handle("Hintphase4", Hintphase4),
                      handle("Particalphase4", Particalphase4), handle("Settingphase5", Settingphase5),
                      handle("Hintphase5", Hintphase5), handle("Particalphase5", Particalphase5),
                      handle("Settingphase6", Settingphase6), handle("HintObjphase6", HintObjphase6),
                      handle("partObjphase6", partObjphase6)),
    [](const auto& info) { return std::string(info.param.name); });

// `kept` holds a strong reference across the reset. The handle can therefore read empty only
// because resetGlobals() cleared it, not because the component died.
TEST(ComponentHandles, ResetGlobalsEmptiesThem) {
  headless::Harness h(testutil::noLaunch());
  reef::RefPtr<ParticleSetup> kept = ParticleSetup::create();
  ASSERT_TRUE(kept);
  parOBJ = kept.get();
  ASSERT_EQ(parOBJ.get(), kept.get());
  resetGlobals();
  EXPECT_EQ(parOBJ.get(), nullptr);
}

}  // namespace
