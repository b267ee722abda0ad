// The sand castle on the illustrated pack: each beach item stays in sight while
// it is the one to tap. The castle grows over the beach in front of the items
// (its stages and the third stage's front lie above them), so a stage drawn
// over a heap still to tap, or a front over a decoration, would hide what the
// hand points at while its touch area lies there.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "activities/castle/phase4_CasttleView.h"
#include "engine/runtime/director.h"
#include "platform/headless/harness.h"
#include "tests/engine/draw_fixtures.h"

namespace {

namespace fs = std::filesystem;

TEST(CastleDrawings, EveryItemToTapShowsPastTheCastleStandingThen) {
  if (!fs::is_directory(TL_PACK_DIR) || fs::equivalent(TL_PACK_DIR, TL_PLACEHOLDER_PACK_DIR))
    GTEST_SKIP() << "no illustrated pack at " << TL_PACK_DIR;
  headless::Options options;
  options.resources = TL_PACK_DIR;
  headless::Harness h(options);
  reef::Director::instance().replaceScene(phase4_CasttleView::scene());
  h.step();
  h.advance(0.5);
  auto* v = h.layer<phase4_CasttleView>();
  ASSERT_NE(v, nullptr);
  reef::Sprite* stage1 = v->castleStageSprites[1];
  reef::Sprite* stage2 = v->castleStageSprites[2];
  reef::Sprite* stage3 = v->castlePartSprites[2];
  ASSERT_TRUE(stage1 && stage2 && stage3);

  struct Step {
    int item;
    std::vector<reef::Sprite*> standing;  ///< the castle's pictures shown when it is tapped
  };
  const std::vector<reef::Sprite*> built = {stage1, stage2, stage3};
  const Step steps[] = {{8, {stage1}},  {9, {stage1, stage2}}, {7, built}, {6, built}, {3, built},
                        {4, built},     {5, built},            {2, built}, {1, built}};
  for (const Step& s : steps) {
    reef::Sprite* item = v->itemSprites[s.item];
    ASSERT_NE(item, nullptr) << "item " << s.item;
    drawtest::Canvas drawn(1024, 768);
    drawn.draw(item, reef::Color4B{0, 0, 0, 0});
    std::vector<drawtest::Canvas> covers;
    for (reef::Sprite* c : s.standing) {
      c->setVisible(true);
      covers.emplace_back(1024, 768);
      covers.back().draw(c, reef::Color4B{0, 0, 0, 0});
    }
    const reef::Rect box = item->getBoundingBox();
    int all = 0, ink = 0, hidden = 0;
    for (float y = box.minY() + 0.5f; y < box.maxY(); y += 1)
      for (float x = box.minX() + 0.5f; x < box.maxX(); x += 1, ++all) {
        if (drawn.at(x, y).a < 200) continue;
        ++ink;
        for (const drawtest::Canvas& c : covers)
          if (c.at(x, y).a > 128) {
            ++hidden;
            break;
          }
      }
    EXPECT_GT(ink * 8, all) << "item " << s.item << ": almost nothing drawn in its box";
    EXPECT_LT(hidden * 10, ink) << "item " << s.item << ": " << hidden << " of its " << ink
                                << " drawn pixels lie under the castle standing when it is to be tapped";
  }
}

}  // namespace
