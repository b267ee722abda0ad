// The coconut drink on the illustrated pack: its drawings stand where the scene
// takes its touches. The mermaid's drawn mouth is on the coconut's drop area, and
// a finger at the middle of the coconut's or a friend's box (where the
// playthroughs touch them) lands on the drawing itself, not beside it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "activities/coconut/phase2_CoconutView.h"
#include "engine/runtime/director.h"
#include "platform/headless/harness.h"
#include "tests/engine/draw_fixtures.h"

namespace {

namespace fs = std::filesystem;
using reef::Vec2;

TEST(CoconutDrawings, MouthOnTheDropAreaAndEachTouchOnItsDrawing) {
  if (!fs::is_directory(TL_PACK_DIR) || fs::equivalent(TL_PACK_DIR, TL_PLACEHOLDER_PACK_DIR))
    GTEST_SKIP() << "no illustrated pack at " << TL_PACK_DIR;
  headless::Options options;
  options.resources = TL_PACK_DIR;
  headless::Harness h(options);
  reef::Director::instance().replaceScene(phase2_CoconutView::scene());
  h.step();
  h.advance(0.5);
  auto* v = h.layer<phase2_CoconutView>();
  ASSERT_NE(v, nullptr);
  ASSERT_NE(v->mermaid, nullptr);

  // The mouth bone (the mouth's middle) at her home placement, mirrored, within
  // a few units of the 5 x 5 drop area.
  const reef::Bone* mouth = v->mermaid->findBone("Mouth");
  ASSERT_NE(mouth, nullptr);
  const Vec2 at = v->mermaid->nodeToParentTransform().apply(Vec2(mouth->worldX, mouth->worldY));
  const reef::Rect& drop = phase2_CoconutView::drinkTarget;
  const reef::Rect near(drop.origin.x - 3, drop.origin.y - 3, drop.size.width + 6, drop.size.height + 6);
  EXPECT_TRUE(near.containsPoint(at)) << "the mouth is drawn at (" << at.x << ", " << at.y << ")";

  struct Touched {
    const char* what;
    reef::Node* node;
  };
  const Touched touched[] = {{"coconut", v->coconutSprite},
                             {"fish", v->fish},
                             {"jelly fish", v->jellyFish},
                             {"puffer fish", v->pufferFish}};
  for (const Touched& t : touched) {
    ASSERT_NE(t.node, nullptr) << t.what;
    drawtest::Canvas canvas(1024, 768);
    canvas.draw(t.node, reef::Color4B{0, 0, 0, 0});
    const reef::Rect box = t.node->getBoundingBox();
    const reef::Color4B middle = canvas.at(box.midX(), box.midY());
    EXPECT_GT(middle.a, 200) << t.what << ": nothing drawn at the middle of its box (" << box.midX() << ", "
                             << box.midY() << ")";
    // The box is the drawing's, not a much larger frame around it.
    int drawn = 0, all = 0;
    for (float y = box.minY(); y < box.maxY(); y += 2)
      for (float x = box.minX(); x < box.maxX(); x += 2, ++all) drawn += canvas.at(x, y).a > 0;
    EXPECT_GT(drawn * 3, all) << t.what << ": less than a third of its box is drawn";
  }
}

}  // namespace
