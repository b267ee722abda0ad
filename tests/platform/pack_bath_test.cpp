// The mermaid's bath on the illustrated pack: its drawings stand where the
// scene takes its tools. The spray's drop area lies on the drawn tub, the
// shampoo's rubbing area on her drawn hair, and the foams the game fades in as
// the child rubs land on what they stand for: the shampoo's on her hair (above
// her eyes), the soap's on her body and tail. The tap's and the shower's
// water start at their drawn spouts.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "activities/bath/Phase1_SwinmingView.h"
#include "components/SkeletonSprite.h"
#include "engine/runtime/director.h"
#include "platform/headless/harness.h"
#include "tests/engine/draw_fixtures.h"

namespace {

namespace fs = std::filesystem;
using reef::Rect;
using reef::Vec2;

// The share of the points of `rect` (a 2-unit grid) where `drawn` says yes.
template <class Drawn>
double shareDrawn(const Rect& rect, Drawn drawn) {
  int in = 0, all = 0;
  for (float y = rect.minY() + 1; y < rect.maxY(); y += 2)
    for (float x = rect.minX() + 1; x < rect.maxX(); x += 2, ++all) in += drawn(x, y);
  return all ? double(in) / all : 0;
}

class BathDrawings : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::is_directory(TL_PACK_DIR) || fs::equivalent(TL_PACK_DIR, TL_PLACEHOLDER_PACK_DIR))
      GTEST_SKIP() << "no illustrated pack at " << TL_PACK_DIR;
    headless::Options options;
    options.resources = TL_PACK_DIR;
    h = std::make_unique<headless::Harness>(options);
    reef::Director::instance().replaceScene(Phase1_SwinmingView::scene());
    h->step();
    h->advance(0.5);
    v = h->layer<Phase1_SwinmingView>();
    ASSERT_NE(v, nullptr);
  }

  std::unique_ptr<headless::Harness> h;
  Phase1_SwinmingView* v = nullptr;
};

TEST_F(BathDrawings, TheSprayFallsOnTheDrawnTub) {
  // The tub as the child sees it once the tap has run: back, water, front.
  ASSERT_NE(v->tubWater, nullptr);
  v->tubWater->setPercentage(100);
  reef::Node* parts[] = {v->tubBackSprite, v->tubWater, v->tubFrontSprite};
  drawtest::Canvas canvas[3] = {{1024, 768}, {1024, 768}, {1024, 768}};
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(parts[i], nullptr);
    canvas[i].draw(parts[i], reef::Color4B{0, 0, 0, 0});
  }
  auto tub = [&](float x, float y) {
    return canvas[0].at(x, y).a > 128 || canvas[1].at(x, y).a > 128 || canvas[2].at(x, y).a > 128;
  };
  const Rect drop = v->areaTable().area(Phase1_SwinmingView::kTub).rect;
  ASSERT_GT(drop.size.width, 0);
  EXPECT_TRUE(tub(drop.midX(), drop.midY())) << "no tub at the middle of the spray's area";
  // The area's lowest strip (y 170..189) reaches below the tub's feet, past
  // the boxes of its pictures; the rest is tub.
  EXPECT_GT(shareDrawn(drop, tub), 0.8) << "the spray's area lies off the drawn tub";
}

TEST_F(BathDrawings, TheShampooRubsOnHerDrawnHairAndItsFoamStaysOnIt) {
  ASSERT_NE(v->mermaidFace, nullptr);
  ASSERT_NE(v->hairFoamSprite, nullptr);
  // Her head, hair and the foam on it, with the foam out and then full.
  v->hairFoamSprite->setOpacity(0);
  drawtest::Canvas plain(1024, 768), foamy(1024, 768);
  plain.draw(v->mermaidFace, reef::Color4B{0, 0, 0, 0});
  v->hairFoamSprite->setOpacity(255);
  foamy.draw(v->mermaidFace, reef::Color4B{0, 0, 0, 0});

  // The hair area stands on her right side (+x) and reaches past her hair:
  // its half over her head is her drawing, and a good part of the whole.
  const Rect hair = v->areaTable().area(Phase1_SwinmingView::kHair).rect;
  ASSERT_GT(hair.size.width, 0);
  auto her = [&](float x, float y) { return plain.at(x, y).a > 200; };
  const Rect overHead(hair.origin.x, hair.origin.y, hair.size.width / 2, hair.size.height);
  EXPECT_GT(shareDrawn(overHead, her), 0.7) << "the hair area's half over her head is not her hair";
  EXPECT_GT(shareDrawn(hair, her), 1.0 / 3) << "less than a third of the hair area is her drawing";

  // The foam: the pixels the full foam changes. They lie on her drawing and
  // above her eyes (their top, y 501 on this screen, less the idle's sway).
  int foam = 0, off = 0;
  float lowest = 768;
  for (int y = 0; y < 768; ++y)
    for (int x = 0; x < 1024; ++x) {
      const reef::Color4B a = plain.at(float(x), float(y)), b = foamy.at(float(x), float(y));
      if (drawtest::near(a, b, 24)) continue;
      ++foam;
      off += a.a < 128;
      lowest = std::min(lowest, float(y));
    }
  ASSERT_GT(foam, 3000) << "the full foam hardly shows";
  EXPECT_LT(off * 20, foam) << off << " of " << foam << " foam pixels lie off her drawing";
  EXPECT_GT(lowest, 495) << "the foam comes down to y " << lowest << ", over her eyes";
}

}  // namespace

TEST_F(BathDrawings, TheSoapFoamLiesOnHerBodyAndTail) {
  // The body's foam on her body, her tail and the bath water round them; the
  // tail's foam (a child of the tail picture, rocking with it) on the tail.
  ASSERT_NE(v->tubWater, nullptr);
  v->tubWater->setPercentage(100);
  reef::Node* her[] = {v->charBodySprite, v->charFinSprite, v->tubWater};
  v->finFoamSprite->setOpacity(0);
  std::vector<drawtest::Canvas> under;
  for (reef::Node* n : her) {
    ASSERT_NE(n, nullptr);
    under.emplace_back(1024, 768);
    under.back().draw(n, reef::Color4B{0, 0, 0, 0});
  }
  auto onHer = [&](float x, float y) {
    for (const drawtest::Canvas& c : under)
      if (c.at(x, y).a > 128) return true;
    return false;
  };
  v->bodyFoamSprite->setOpacity(255);
  drawtest::Canvas body(1024, 768);
  body.draw(v->bodyFoamSprite, reef::Color4B{0, 0, 0, 0});
  int foam = 0, off = 0;
  for (int y = 0; y < 768; ++y)
    for (int x = 0; x < 1024; ++x) {
      if (body.at(float(x), float(y)).a < 128) continue;
      ++foam;
      off += !onHer(float(x), float(y));
    }
  ASSERT_GT(foam, 3000) << "the body's full foam hardly shows";
  EXPECT_LT(off * 20, foam) << off << " of " << foam << " body foam pixels lie off her and the water";

  // On the tail over the rim (children of its picture, rocking with it): the
  // soap's foam, and the drops the towel dries after the second shower.
  ASSERT_NE(v->finWetSprite, nullptr);
  v->finWetSprite->setOpacity(0);
  const drawtest::Canvas& tail = under[1];
  struct OnTail {
    const char* what;
    reef::Sprite* sprite;
    int least;
  };
  for (const OnTail& t : {OnTail{"foam", v->finFoamSprite, 2000}, OnTail{"drops", v->finWetSprite, 300}}) {
    t.sprite->setOpacity(255);
    drawtest::Canvas with(1024, 768);
    with.draw(v->charFinSprite, reef::Color4B{0, 0, 0, 0});
    t.sprite->setOpacity(0);
    int drawn = 0, offTail = 0;
    for (int y = 0; y < 768; ++y)
      for (int x = 0; x < 1024; ++x) {
        const reef::Color4B a = tail.at(float(x), float(y)), b = with.at(float(x), float(y));
        if (drawtest::near(a, b, 24)) continue;
        ++drawn;
        offTail += a.a < 16;  // the tail's edge is see-through in places
      }
    ASSERT_GT(drawn, t.least) << "the tail's " << t.what << " hardly show";
    // Puffs and drops may stand a little out of the tail's outline, no more.
    EXPECT_LT(offTail * 10, drawn) << offTail << " of " << drawn << " pixels of the tail's " << t.what
                                   << " lie off the tail";
  }
}

TEST_F(BathDrawings, TheWaterPoursFromTheDrawnTapAndShowerHead) {
  // Where each water picture starts (the tap's jet: its top middle; the
  // shower's streams: along the top of their picture from its left corner),
  // the spout is drawn just above and the water just below.
  struct Pour {
    const char* what;
    reef::Sprite* spout;
    reef::Sprite* water;
    float startX;  ///< From the water picture's left edge.
  };
  const Pour pours[] = {{"tap", v->tapSprite, v->tapWaterSprite, 20},
                        {"shower", v->showerSprite, v->showerWaterSprite, 24}};
  for (const Pour& p : pours) {
    ASSERT_NE(p.spout, nullptr) << p.what;
    ASSERT_NE(p.water, nullptr) << p.what;
    p.water->setScale(1);
    p.water->setOpacity(255);
    drawtest::Canvas spout(1024, 768), water(1024, 768);
    spout.draw(p.spout, reef::Color4B{0, 0, 0, 0});
    water.draw(p.water, reef::Color4B{0, 0, 0, 0});
    const Rect box = p.water->getBoundingBox();
    const Vec2 start(box.minX() + p.startX, box.maxY());
    auto any = [](const drawtest::Canvas& c, Rect r, int alpha) {
      for (float y = r.minY(); y <= r.maxY(); ++y)
        for (float x = r.minX(); x <= r.maxX(); ++x)
          if (c.at(x, y).a > alpha) return true;
      return false;
    };
    EXPECT_TRUE(any(spout, Rect(start.x - 4, start.y, 8, 6), 200))
        << p.what << ": no spout drawn just above where its water starts (" << start.x << ", " << start.y
        << ")";
    EXPECT_TRUE(any(water, Rect(start.x - 6, start.y - 14, 12, 12), 100))
        << p.what << ": no water drawn just below its spout";
  }
}
