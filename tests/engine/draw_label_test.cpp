// Text labels: real rendered widths, the fit-to-width rule of the loading
// caption, font names and their fallback, colour and drop shadow.
#include <cmath>

#include "draw_fixtures.h"

using namespace reef;
using drawtest::Canvas;
using drawtest::DrawTest;
using drawtest::near;
using drawtest::str;

namespace {

constexpr const char* kLiberation = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
constexpr const char* kDejaVuBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// The loading screen's rule: new size = floor(f * w / t) when that is smaller.
void fitToWidth(Label* label, float width) {
  const float f = label->getFontSize(), t = label->getContentSize().width;
  const float fitted = std::floor(f * width / t);
  if (fitted < f) label->setFontSize(fitted);
}

TEST_F(DrawTest, ContentSizeIsTheRenderedTextSize) {
  Label* small = Label::create("Loading", "Arial", 40);
  Label* big = Label::create("Loading", "Arial", 80);
  ASSERT_TRUE(small && big);
  const Size s = small->getContentSize(), b = big->getContentSize();
  EXPECT_GT(s.width, 40 * 2);  // seven letters are wider than two ems
  EXPECT_LT(s.width, 40 * 7);
  EXPECT_NEAR(b.width / s.width, 2.0, 0.1);
  EXPECT_NEAR(b.height / s.height, 2.0, 0.1);
  EXPECT_GE(s.height, 40);
  EXPECT_EQ(small->getAnchorPoint(), Vec2(0.5f, 0.5f));
  // Longer text, wider label; the string can change.
  Label* l = Label::create("ab", "Arial", 40);
  const float two = l->getContentSize().width;
  l->setString("abab");
  EXPECT_NEAR(l->getContentSize().width, 2 * two, 3);
  EXPECT_EQ(l->getString(), "abab");
  l->setString("");
  EXPECT_EQ(l->getContentSize().width, 0);
  EXPECT_GT(l->getContentSize().height, 0);
}

TEST_F(DrawTest, FittingShrinksOnlyTextThatIsTooWide) {
  struct Case {
    const char* text;
    bool shrinks;
  } cases[] = {{"Loading . . .", true}, {"Chargement en cours . . .", true}, {"Go", false}, {"", false}};
  for (const Case& c : cases) {
    Label* l = Label::create(c.text, "GROBOLD", 100);
    ASSERT_NE(l, nullptr);
    const float before = l->getContentSize().width;
    if (before > 0) fitToWidth(l, 350);
    if (c.shrinks) {
      EXPECT_GT(before, 350) << c.text;
      EXPECT_LT(l->getFontSize(), 100) << c.text;
      EXPECT_EQ(l->getFontSize(), std::floor(l->getFontSize())) << "a whole size";
      EXPECT_LE(l->getContentSize().width, 350 + 4) << c.text << " at " << l->getFontSize();
      EXPECT_GT(l->getContentSize().width, 350 * 0.85) << c.text;
    } else {
      EXPECT_EQ(l->getFontSize(), 100) << c.text;
      EXPECT_EQ(l->getContentSize().width, before);
    }
  }
}

TEST_F(DrawTest, FontNamesMapToFilesAndUnknownOnesFallBackOnce) {
  FontRegistry& fonts = FontRegistry::instance();
  EXPECT_EQ(fonts.resolve("Arial"), kLiberation);
  EXPECT_EQ(fonts.resolve("GROBOLD"), kDejaVuBold);
  clearLoggedMessages();
  EXPECT_EQ(fonts.resolve("Comic Shell"), fonts.defaultFont());
  EXPECT_EQ(fonts.resolve("Comic Shell"), fonts.defaultFont());
  EXPECT_EQ(messagesContaining("Comic Shell"), 1);
  Label* l = Label::create("hello", "Comic Shell", 30);
  ASSERT_NE(l, nullptr) << "falls back to the default font";
  EXPECT_GT(l->getContentSize().width, 0);
  EXPECT_EQ(messagesContaining("Comic Shell"), 1);

  // A mapping to a missing file falls back too, with its own message.
  fonts.map("Broken", "/nonexistent/font.ttf");
  Label* b = Label::create("hello", "Broken", 30);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(messagesContaining("Broken"), 1);
  // A font file in the resources is found by its name.
  std::filesystem::copy_file(kDejaVuBold, path("Heading.ttf"));
  EXPECT_EQ(fonts.resolve("Heading.ttf"), path("Heading.ttf"));
  // Overriding a name changes the rendered width.
  Label* arial = Label::create("Wide words", "Arial", 40);
  fonts.map("Arial", kDejaVuBold);
  Label* bold = Label::create("Wide words", "Arial", 40);
  EXPECT_GT(bold->getContentSize().width, arial->getContentSize().width + 5);
  fonts.map("Arial", kLiberation);
}

TEST_F(DrawTest, NoFontAtAllGivesNull) {
  FontRegistry& fonts = FontRegistry::instance();
  const std::string saved = fonts.defaultFont();
  fonts.setDefault("/nonexistent/default.ttf");
  clearLoggedMessages();
  EXPECT_EQ(Label::create("x", "Nothing", 20), nullptr);
  EXPECT_GE(loggedMessages().size(), 1u);
  fonts.setDefault(saved);
  EXPECT_NE(Label::create("x", "Nothing", 20), nullptr);
}

TEST_F(DrawTest, ColourTintsTheTextAndTheShadowSitsUnderIt) {
  // A full block glyph makes solid areas to probe.
  writePicture("white.png", solid(4, 4, kWhite));
  Node* root = Node::create();
  Sprite* paper = Sprite::create("white.png");
  paper->setScale(50);
  paper->setPosition(100, 100);
  root->addChild(paper);
  Label* l = Label::create("\xE2\x96\x88", "GROBOLD", 60);  // U+2588
  ASSERT_NE(l, nullptr);
  l->setPosition(100, 100);
  l->setColor(Color3B{250, 226, 7});
  root->addChild(l);
  Canvas canvas(200, 200);
  canvas.draw(root);
  EXPECT_TRUE(near(canvas.at(100, 100), Color4B{250, 226, 7, 255}, 3)) << str(canvas.at(100, 100));
  const Size size = l->getContentSize();
  ASSERT_GT(size.width, 20);

  l->enableShadow(Vec2(8, -8), 150);
  EXPECT_TRUE(l->hasShadow());
  canvas.draw(root);
  EXPECT_TRUE(near(canvas.at(100, 100), Color4B{250, 226, 7, 255}, 3)) << "text over its shadow";
  // Find the block's right edge on the middle row, then look just right of it
  // and lower: only the shadow is there.
  int edge = 100;
  while (edge < 199 && near(canvas.at(float(edge + 1), 100), Color4B{250, 226, 7, 255}, 3)) ++edge;
  ASSERT_LT(edge, 190);
  const Color4B shade = canvas.at(float(edge + 4), 92);
  EXPECT_NEAR(shade.r, 255 - 150, 4) << str(shade);
  EXPECT_EQ(shade.r, shade.b);
  EXPECT_TRUE(near(canvas.at(float(edge + 10), 92), kWhite, 3)) << "no blur beyond the offset";
  l->disableShadow();
  canvas.draw(root);
  EXPECT_TRUE(near(canvas.at(float(edge + 4), 92), kWhite, 3));
}

}  // namespace
