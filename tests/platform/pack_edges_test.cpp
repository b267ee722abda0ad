// Things a child carries, taps or watches float free on the screen, so each
// picture of one must hold its whole drawing: nothing opaque along its box's
// border, where the box would cut an outline, a cap, a bubble or a lock of
// hair flat. (Pictures that meet others at an edge on purpose, a wrist that
// joins its arm or scenery standing on the screen's edge, are not listed.)
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/data/texture.h"

namespace {

namespace fs = std::filesystem;

struct Pictures {
  const char* format;  ///< A manifest name, "%d" for a number from first to last.
  int first = 0, last = 0;
};

const Pictures kFree[] = {
    {"Indication_Hand.png"},
    {"Zorvent Hand.png"},
    {"p2_popup.png"},
    {"MoveAnim_%d.png", 1, 6},
    {"Phase3_Button_Shampoo%d.png", 1, 3},
    {"Phase3_Button_Soap%d.png", 1, 3},
    {"Phase3_Button_water_sampoo.png"},
    {"Phase3_Move_Shampoo%d.png", 1, 3},
    {"Phase3_Move_Soap%d.png", 1, 3},
    {"Phase3_Move_WaterShampoo.png"},
    {"p5_popupitm%d.png", 1, 6},
    {"p5_moveitem%d.png", 1, 7},
    {"p5_flower1.png"},
    {"p5_shampoofoam.png"},
};

// Pixels on the border of `image` more than two thirds opaque.
int opaqueOnBorder(const reef::Image& image) {
  const int w = image.width(), h = image.height();
  int n = 0;
  for (int x = 0; x < w; ++x) n += (image.pixel(x, 0).a > 170) + (image.pixel(x, h - 1).a > 170);
  for (int y = 1; y < h - 1; ++y) n += (image.pixel(0, y).a > 170) + (image.pixel(w - 1, y).a > 170);
  return n;
}

TEST(PackEdges, FreeThingsAreDrawnInsideTheirBoxes) {
  if (!fs::is_directory(TL_PACK_DIR) || fs::equivalent(TL_PACK_DIR, TL_PLACEHOLDER_PACK_DIR))
    GTEST_SKIP() << "no illustrated pack at " << TL_PACK_DIR;
  for (const Pictures& p : kFree) {
    for (int i = p.first; i <= p.last; ++i) {
      char name[128];
      std::snprintf(name, sizeof name, p.format, i);
      reef::Image image;
      ASSERT_TRUE(reef::Image::loadPng(std::string(TL_PACK_DIR) + "/" + name, image)) << name;
      // A few anti-aliased pixels where a curve grazes the edge are no cut.
      EXPECT_LE(opaqueOnBorder(image), 3) << name << " is cut by its box";
    }
  }
}

}  // namespace
