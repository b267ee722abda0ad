// The baby bath, the dolphin wash and the dolphin play on the illustrated pack:
// where the scene takes a touch or a carried tool, the thing it stands for is
// drawn. Each case draws one drawing alone (a character, a tool, a hand) where
// the scene shows it and asks that it covers the middle of the area it answers
// for and a good part of it, so a drawing that slid beside its area, or a box
// much larger than what is drawn in it, fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "activities/babybath/Phase3_BabyBath.h"
#include "activities/babybath/babybath_tools.h"
#include "activities/dolphinplay/phase6_DolfinPlayView.h"
#include "activities/dolphinwash/phase5_DolfinWash.h"
#include "app/globals.h"
#include "components/HintAnimation.h"
#include "engine/runtime/director.h"
#include "platform/headless/harness.h"
#include "tests/engine/draw_fixtures.h"

namespace {

namespace fs = std::filesystem;
using reef::Rect;
using reef::Vec2;

// One area and the drawing that must lie under it, both in world space.
struct Target {
  std::string what;
  std::vector<reef::Node*> drawings;  ///< Drawn together, each where the scene shows it.
  Rect area;                          ///< In the space of the layer that owns the area.
  // Share of the area the drawing must cover (a hand's small drop box is
  // covered whole; a character's drop area holds its outline too).
  float share = 1.0f / 3.0f;
  // Whether the area's middle must be drawn: not for a ring (a hoop, a rattle
  // ring), whose middle is its hole, nor for a mark beside what it points at.
  bool middle = true;
};

struct Screen {
  const char* name;
  std::function<reef::Scene*()> scene;
  double settle;  ///< Seconds played before looking: the set-up's moves done.
  std::function<std::vector<Target>(reef::Node* layer)> targets;
};

Rect areaRect(const ActivityLayer* layer, int id) { return layer->areaTable().area(id).rect; }

std::vector<Target> babyBathTargets(reef::Node* layer) {
  auto* v = static_cast<Phase3_BabyBath*>(layer);
  std::vector<Target> t;
  // Every tool is brought to the baby: its drop area lies on her drawn head.
  for (int i = 1; i <= babybath::kToolCount; ++i)
    t.push_back({"baby under the drop area of tool " + std::to_string(i), {v->baby}, babybath::kTools[i].bathTarget,
                 0.6f});
  struct Button {
    const char* what;
    int area;
    reef::Sprite* drawing;
  };
  std::vector<Button> buttons = {{"bubble bath button", Phase3_BabyBath::kBubbleBath, v->bubbleBathButton},
                                 {"flower button", Phase3_BabyBath::kFlower, v->flowerButton},
                                 {"water button", Phase3_BabyBath::kWater, v->waterButton}};
  for (int i = 1; i <= 3; ++i) {
    buttons.push_back({"shampoo button", Phase3_BabyBath::kShampoo + i - 1, v->shampooButtons[i]});
    buttons.push_back({"soap button", Phase3_BabyBath::kSoap + i - 1, v->soapButtons[i]});
    buttons.push_back({"rattle button", Phase3_BabyBath::kToy + i - 1, v->toyButtons[i]});
  }
  for (const Button& b : buttons)
    t.push_back({std::string(b.what) + " (area " + std::to_string(b.area) + ")", {b.drawing}, areaRect(v, b.area)});
  return t;
}

std::vector<Target> dolphinWashTargets(reef::Node* layer) {
  auto* v = static_cast<phase5_DolfinWash*>(layer);
  std::vector<Target> t;
  // The tray items the child picks up (the area table's items 1..12); item 11
  // is a ring rattle.
  for (int i = 1; i <= 12; ++i)
    t.push_back({"tray item " + std::to_string(i), {v->toolItems[i]}, areaRect(v, i), 1.0f / 3.0f, i != 11});
  // A carried tool works where it meets the ring the scene shows on the
  // dolphin: for the flowers, the shampoo, the shower and the toy (the bubble
  // bath's ring is on the water before it, the soap's is the shampoo's). The
  // ring at rest is the drop area. The flowers' and the shampoo's rings lie on
  // the dolphin's head; the shower's stands over it and the toy's in front of
  // its face, so those two need only reach well into the drawn dolphin.
  struct Mark {
    Vec2 at;
    bool middle;
  };
  const Mark marks[] = {{{513, 259}, true}, {{556, 280}, true}, {{557, 350}, false}, {{482, 310}, false}};
  for (const Mark& m : marks) {
    if (!Hintphase5.get() || !Hintphase5->hintRing) break;
    Hintphase5->RoundHint(m.at, 0);
    t.push_back({"dolphin under the ring at (" + std::to_string(int(m.at.x)) + ", " + std::to_string(int(m.at.y)) + ")",
                 {v->dolphin}, Hintphase5->hintRing->getBoundingBox(), m.middle ? 0.5f : 0.15f, m.middle});
  }
  EXPECT_TRUE(Hintphase5.get() && Hintphase5->hintRing) << "no hint ring";
  return t;
}

std::vector<Target> dolphinPlayTargets(reef::Node* layer) {
  auto* v = static_cast<phase6_DolfinPlayView*>(layer);
  using P = phase6_DolfinPlayView;
  return {
      {"plant", {v->plantItem}, areaRect(v, P::kPlant)},
      {"ring", {v->ringItem}, areaRect(v, P::kRing), 1.0f / 3.0f, false},
      {"ball", {v->ballItem}, areaRect(v, P::kBall)},
      {"dolphin", {v->dolphin}, areaRect(v, P::kDolphin)},
      // The plant and the ring are brought to her open hand.
      {"resting hand under the hand's drop box", {v->restingHand}, areaRect(v, P::kPlantDrop), 1.0f},
      // The ride: a tap where her face's and body's boxes overlap lands on her.
      {"mermaid where the ride is tapped", {v->bodySprite, v->mermaidFace, v->restingHand}, areaRect(v, P::kRide),
       0.6f},
  };
}

const Screen kScreens[] = {
    {"baby bath", [] { return Phase3_BabyBath::scene(); }, 3.0, babyBathTargets},
    {"dolphin wash", [] { return phase5_DolfinWash::scene(); }, 3.0, dolphinWashTargets},
    {"dolphin play", [] { return phase6_DolfinPlayView::scene(); }, 3.0, dolphinPlayTargets},
};

// Draws `nodes` alone where the scene shows them, over nothing: each with its
// parent's transform to the world, fully shown.
void drawAlone(drawtest::Canvas& canvas, const std::vector<reef::Node*>& nodes) {
  canvas.renderer->beginFrame(reef::Color4B{0, 0, 0, 0});
  for (reef::Node* node : nodes) {
    node->setVisible(true);
    node->setOpacity(255);
    const reef::AffineTransform parent =
        node->getParent() ? node->getParent()->nodeToWorldTransform() : reef::AffineTransform::identity();
    node->visit(*canvas.renderer, parent, 1.0f);
  }
  canvas.renderer->endFrame();
  canvas.frame = reef::Image();
  ASSERT_TRUE(canvas.renderer->readPixels(canvas.frame));
}

TEST(TouchDrawings, EachAreaLiesOverTheDrawingItStandsFor) {
  if (!fs::is_directory(TL_PACK_DIR) || fs::equivalent(TL_PACK_DIR, TL_PLACEHOLDER_PACK_DIR))
    GTEST_SKIP() << "no illustrated pack at " << TL_PACK_DIR;
  for (const Screen& screen : kScreens) {
    SCOPED_TRACE(screen.name);
    headless::Options options;
    options.resources = TL_PACK_DIR;
    headless::Harness h(options);
    reef::Director::instance().replaceScene(screen.scene());
    h.step();
    h.advance(screen.settle);
    reef::Node* layer = h.layer<reef::Node>();
    ASSERT_NE(layer, nullptr);
    const reef::AffineTransform toWorld = layer->nodeToWorldTransform();
    for (const Target& t : screen.targets(layer)) {
      SCOPED_TRACE(t.what);
      for (const reef::Node* n : t.drawings) ASSERT_NE(n, nullptr);
      ASSERT_GT(t.area.size.width * t.area.size.height, 0.0f);
      drawtest::Canvas canvas(1024, 768);
      drawAlone(canvas, t.drawings);
      const Vec2 mid = toWorld.apply(Vec2(t.area.midX(), t.area.midY()));
      if (t.middle) {
        EXPECT_GT(canvas.at(mid.x, mid.y).a, 200)
            << "nothing drawn at the area's middle (" << mid.x << ", " << mid.y << ")";
      }
      int drawn = 0, all = 0;
      const float stepBy = std::max(1.0f, std::min(t.area.size.width, t.area.size.height) / 24);
      for (float y = t.area.minY() + stepBy / 2; y < t.area.maxY(); y += stepBy)
        for (float x = t.area.minX() + stepBy / 2; x < t.area.maxX(); x += stepBy, ++all) {
          const Vec2 p = toWorld.apply(Vec2(x, y));
          drawn += canvas.at(p.x, p.y).a > 0;
        }
      EXPECT_GE(drawn, t.share * all) << drawn << " of " << all << " points of the area ("
                                      << t.area.origin.x << ", " << t.area.origin.y << ", " << t.area.size.width
                                      << " x " << t.area.size.height << ") are drawn";
    }
  }
}

}  // namespace
