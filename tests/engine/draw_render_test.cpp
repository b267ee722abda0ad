// What the software renderer puts on the canvas: positions, anchors, rotation,
// mirroring, opacity down the tree, visibility, z-order, tint, blending, the
// bar progress timer, texture uploads, and saving frames as PNG.
#include <SDL.h>

#include <cctype>
#include <cstring>

#include "draw_fixtures.h"
#include "engine/render/png.h"

using namespace reef;
using drawtest::Canvas;
using drawtest::DrawTest;
using drawtest::near;
using drawtest::str;

namespace {

// One point to look at, in canvas units with y upwards, and the colour expected there within the
// default tolerance of near(), two levels per channel.
struct Probe {
  Vec2 at;
  Color4B expected;
};

// One row of the placement table. The probes sit well inside a quadrant or just outside the
// sprite: centred on (100, 75), the 20x20 picture spans 90..110 across and 65..85 up, so a probe
// at x 89 or 111 must show the background.
struct PlacementCase {
  const char* name;
  Vec2 position, anchor;
  float scaleX, scaleY, rotation;
  bool flipX, flipY;
  std::vector<Probe> probes;
};

// One-letter names keep the table readable as little colour maps; K is the black that Canvas::draw
// clears to by default.
constexpr Color4B R = DrawTest::kRed, G = DrawTest::kGreen, B = DrawTest::kBlue, W = DrawTest::kWhite,
                  K = DrawTest::kBlack;

// A 20x20 quadrant picture (top-left red, top-right green, bottom-left blue,
// bottom-right white) placed in different ways on a black 200x150 canvas.
const PlacementCase kPlacements[] = {
    {"centre anchor", {100, 75}, {0.5f, 0.5f}, 1, 1, 0, false, false,
     {{{95, 80}, R}, {{105, 80}, G}, {{95, 70}, B}, {{105, 70}, W}, {{89, 75}, K}, {{111, 75}, K}, {{100, 86}, K}}},
    {"lower-left anchor", {100, 75}, {0, 0}, 1, 1, 0, false, false,
     {{{105, 90}, R}, {{115, 90}, G}, {{105, 80}, B}, {{115, 80}, W}, {{95, 80}, K}, {{105, 72}, K}}},
    {"top-right anchor", {100, 75}, {1, 1}, 1, 1, 0, false, false,
     {{{85, 70}, R}, {{95, 70}, G}, {{85, 60}, B}, {{95, 60}, W}, {{105, 70}, K}}},
    {"scaled per axis", {100, 75}, {0.5f, 0.5f}, 3, 0.5f, 0, false, false,
     {{{75, 77}, R}, {{125, 77}, G}, {{75, 73}, B}, {{125, 73}, W}, {{100, 82}, K}, {{131, 75}, K}}},
    {"turned 90 clockwise", {100, 75}, {0.5f, 0.5f}, 1, 1, 90, false, false,
     {{{105, 80}, R}, {{105, 70}, G}, {{95, 70}, W}, {{95, 80}, B}}},
    {"turned 180", {100, 75}, {0.5f, 0.5f}, 1, 1, 180, false, false,
     {{{105, 70}, R}, {{95, 70}, G}, {{105, 80}, B}, {{95, 80}, W}}},
    {"turned 45 keeps its centre", {100, 75}, {0.5f, 0.5f}, 1, 1, 45, false, false,
     {{{100, 85}, R}, {{110, 75}, G}, {{90, 75}, B}, {{100, 65}, W}, {{109, 84}, K}}},
    {"mirrored by a negative scale", {100, 75}, {0.5f, 0.5f}, -1, 1, 0, false, false,
     {{{95, 80}, G}, {{105, 80}, R}, {{95, 70}, W}, {{105, 70}, B}}},
    {"flipped vertically by a negative scale", {100, 75}, {0.5f, 0.5f}, 1, -1, 0, false, false,
     {{{95, 80}, B}, {{105, 80}, W}, {{95, 70}, R}, {{105, 70}, G}}},
    {"flipX", {100, 75}, {0.5f, 0.5f}, 1, 1, 0, true, false,
     {{{95, 80}, G}, {{105, 80}, R}, {{95, 70}, W}, {{105, 70}, B}}},
    {"flipY", {100, 75}, {0.5f, 0.5f}, 1, 1, 0, false, true,
     {{{95, 80}, B}, {{105, 80}, W}, {{95, 70}, R}, {{105, 70}, G}}},
    {"flipX and a mirror cancel", {100, 75}, {0.5f, 0.5f}, -1, 1, 0, true, false,
     {{{95, 80}, R}, {{105, 80}, G}}},
    {"flipX while turned", {100, 75}, {0.5f, 0.5f}, 1, 1, 90, true, false,
     {{{105, 80}, G}, {{105, 70}, R}, {{95, 70}, B}, {{95, 80}, W}}},
    {"flipY while turned back", {100, 75}, {0.5f, 0.5f}, 1, 1, -90, false, true,
     {{{95, 80}, W}, {{95, 70}, B}, {{105, 70}, R}, {{105, 80}, G}}},
    {"turned 90 and mirrored", {100, 75}, {0.5f, 0.5f}, -1, 1, 90, false, false,
     {{{105, 80}, G}, {{105, 70}, R}, {{95, 70}, B}, {{95, 80}, W}}},
    {"turned 270 and stretched", {100, 75}, {0.5f, 0.5f}, 2, 1, 270, false, false,
     {{{95, 90}, G}, {{95, 60}, R}, {{105, 60}, B}, {{105, 90}, W}, {{100, 96}, K}, {{111, 75}, K}}},
    {"turned 30", {100, 75}, {0.5f, 0.5f}, 1, 1, 30, false, false,
     {{{98, 82}, R}, {{107, 77}, G}, {{93, 73}, B}, {{102, 68}, W}}},
};

// Joins the fixture with a table row as parameter, so each row runs as a test of its own with a
// fresh resource root and cleared texture cache. That is what lets the rows reuse the name
// "quad.png".
class Placement : public DrawTest, public ::testing::WithParamInterface<PlacementCase> {};

// Takes one row through file, sprite, transform and renderer. For "turned 90 clockwise", red's
// centre starts 5 left of and 5 above the sprite's centre; a clockwise quarter turn takes (-5, 5)
// to (5, 5), hence red at (105, 80).
TEST_P(Placement, QuadrantsLandWhereTheTransformPutsThem) {
  const PlacementCase& c = GetParam();
  writePicture("quad.png", quadrants(20, 20));
  Sprite* s = Sprite::create("quad.png");
  ASSERT_NE(s, nullptr);
  s->setPosition(c.position);
  // The anchor is the point of the picture that lands on the position: with (0, 0) the sprite
  // spans 100..120 by 75..95, so red is probed at (105, 90).
  s->setAnchorPoint(c.anchor);
  // A negative factor mirrors the node about its anchor. With the centred anchor of those rows the
  // picture stays in place and just its quadrants swap.
  s->setScale(c.scaleX, c.scaleY);
  s->setRotation(c.rotation);
  // Flips swap the picture inside its quad, before the node's turn. Flipped in x, red starts at
  // (5, 5) from the centre and a clockwise quarter turn takes it to (5, -5), so "flipX while
  // turned" expects it at (105, 70).
  s->setFlipX(c.flipX);
  s->setFlipY(c.flipY);
  Canvas canvas(200, 150);
  // The sprite is the root of what is drawn and the parent transform is the identity, so its
  // position is directly a canvas point.
  canvas.draw(s);
  for (const Probe& p : c.probes)
    EXPECT_TRUE(near(canvas.at(p.at.x, p.at.y), p.expected))
        << c.name << " at (" << p.at.x << "," << p.at.y << "): " << str(canvas.at(p.at.x, p.at.y)) << " expected "
        << str(p.expected);
}

// Runs the test above once for each row of kPlacements; the lambda turns the row's name into the
// test's name.
INSTANTIATE_TEST_SUITE_P(DrawSprites, Placement, ::testing::ValuesIn(kPlacements),
                         [](const auto& info) {
                           // GoogleTest accepts letters, digits and underscores here and needs the
                           // names to be unique, so two rows must not differ in punctuation alone.
                           std::string n = info.param.name;
                           // isalnum is undefined for negative values, and plain char may be
                           // signed, hence the cast to unsigned char.
                           for (char& ch : n)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

// White on black makes the red channel read as the effective opacity. Two halves multiply: 128 *
// 128 / 255 is about 64, and a zero at either level hides the sprite.
TEST_F(DrawTest, OpacityMultipliesDownTheTree) {
  writePicture("white.png", solid(10, 10, kWhite));
  struct Case {
    uint8_t parent, child;
    int expected;
  } cases[] = {{255, 255, 255}, {255, 128, 128}, {128, 255, 128}, {128, 128, 64}, {0, 255, 0}, {255, 0, 0}};
  for (const Case& c : cases) {
    // The parent is a plain node without a picture, so what is seen at the probe comes from the
    // child with the parent's opacity applied.
    Node* parent = Node::create();
    parent->setOpacity(c.parent);
    Sprite* s = Sprite::create("white.png");
    s->setPosition(50, 50);
    s->setOpacity(c.child);
    parent->addChild(s);
    Canvas canvas(100, 100);
    canvas.draw(parent);
    Color4B px = canvas.at(50, 50);
    EXPECT_NEAR(px.r, c.expected, 2) << int(c.parent) << " x " << int(c.child);
    // Fading must scale the channels alike: white stays a neutral grey.
    EXPECT_EQ(px.r, px.g);
  }
}

// Visibility cuts off a whole branch, whatever the flags of the nodes below it, and leaves the
// branches beside it alone.
TEST_F(DrawTest, InvisibleParentHidesItsWholeSubtree) {
  writePicture("white.png", solid(10, 10, kWhite));
  Node* root = Node::create();
  Node* parent = Node::create();
  root->addChild(parent);
  Sprite* child = Sprite::create("white.png");
  child->setPosition(30, 30);
  parent->addChild(child);
  Sprite* sibling = Sprite::create("white.png");
  sibling->setPosition(70, 70);
  root->addChild(sibling);

  Canvas canvas(100, 100);
  canvas.draw(root);
  // Shows that the child does draw here, so the black found after hiding the parent means
  // something.
  EXPECT_TRUE(near(canvas.at(30, 30), kWhite));
  parent->setVisible(false);
  canvas.draw(root);
  EXPECT_TRUE(near(canvas.at(30, 30), kBlack)) << str(canvas.at(30, 30));
  EXPECT_TRUE(near(canvas.at(70, 70), kWhite)) << "the visible sibling still draws";
  // The other way round: a visible parent does not bring back a child that is hidden itself.
  parent->setVisible(true);
  child->setVisible(false);
  canvas.draw(root);
  EXPECT_TRUE(near(canvas.at(30, 30), kBlack));
}

// Children are ordered by z around their parent, those below zero being drawn before it. The green
// parent spans 30..70 both ways and child positions count from its lower-left corner, so (10, 20)
// lands at canvas (40, 50) and (40, 10) at (70, 40).
TEST_F(DrawTest, HigherZDrawsOnTopAndNegativeZGoesBehindTheParent) {
  writePicture("red.png", solid(20, 20, kRed));
  writePicture("blue.png", solid(20, 20, kBlue));
  writePicture("green.png", solid(40, 40, kGreen));
  Sprite* parent = Sprite::create("green.png");
  parent->setPosition(50, 50);
  Sprite* front = Sprite::create("red.png");
  front->setPosition(10, 20);  // parent space: over the parent's lower-left part
  Sprite* back = Sprite::create("blue.png");
  // Covers 60..80 across on the canvas: x 65 lies behind the parent, which ends at 70, and x 75
  // lies beyond it.
  back->setPosition(40, 10);  // sticks out to the right of the parent
  parent->addChild(front, 5);
  parent->addChild(back, -1);
  Sprite* over = Sprite::create("blue.png");
  over->setPosition(10, 20);
  // Same place as `front`, so z alone decides which of the two shows at (40, 50).
  parent->addChild(over, 2);  // below `front` despite being added later

  Canvas canvas(100, 100);
  canvas.draw(parent);
  EXPECT_TRUE(near(canvas.at(40, 50), kRed)) << str(canvas.at(40, 50));
  EXPECT_TRUE(near(canvas.at(65, 40), kGreen)) << "negative z is hidden by the parent";
  EXPECT_TRUE(near(canvas.at(75, 40), kBlue)) << "negative z child shows outside the parent";
  // Now 1 against 2: `over` must win at the next draw, which needs the children sorted again after
  // a change of z.
  front->setLocalZOrder(1);
  canvas.draw(parent);
  EXPECT_TRUE(near(canvas.at(40, 50), kBlue)) << str(canvas.at(40, 50));
}

// Tint multiplies the picture's colour, so white takes on the tint exactly. The half-transparent
// red has alpha 128: over blue it gives red 128 and leaves blue 255 - 128 = 127.
TEST_F(DrawTest, ColourTintsAndTransparentPixelsBlend) {
  writePicture("white.png", solid(10, 10, kWhite));
  writePicture("halfred.png", solid(10, 10, Color4B{255, 0, 0, 128}));
  Node* root = Node::create();
  Sprite* tinted = Sprite::create("white.png");
  tinted->setPosition(20, 20);
  tinted->setColor(Color3B{250, 226, 7});
  root->addChild(tinted);
  Sprite* under = Sprite::create("white.png");
  under->setPosition(60, 20);
  // White tinted blue serves as the backdrop for the glass, which must be added later to be drawn
  // over it.
  under->setColor(Color3B{0, 0, 255});
  root->addChild(under);
  Sprite* glass = Sprite::create("halfred.png");
  glass->setPosition(60, 20);
  root->addChild(glass);

  Canvas canvas(100, 50);
  canvas.draw(root);
  EXPECT_TRUE(near(canvas.at(20, 20), Color4B{250, 226, 7, 255})) << str(canvas.at(20, 20));
  Color4B mix = canvas.at(60, 20);
  EXPECT_NEAR(mix.r, 128, 3) << str(mix);
  EXPECT_NEAR(mix.b, 127, 3) << str(mix);
  EXPECT_EQ(mix.g, 0);
}

// Compares the renderer with the plain per-pixel reference instead of with fixed probes, over the
// whole canvas.
TEST_F(DrawTest, OpaqueFastPathDrawsTheSamePicture) {
  // Opaque pictures are copied unblended where they cover: what is seen is
  // what blending them gives, for plain, faded, tinted and turned sprites alike.
  const Image quad = quadrants(40, 40), half = solid(30, 30, Color4B{255, 0, 0, 128});
  writePicture("quad.png", quad);
  writePicture("halfred.png", half);
  const Color4B background{10, 20, 30, 255};
  // The four sprites are: 0 plain and opaque, 1 a half-transparent picture, 2 an opaque picture
  // faded to opacity 100, 3 an opaque picture turned and tinted.
  for (int i = 0; i < 4; ++i) {
    Sprite* s = Sprite::create(i == 1 ? "halfred.png" : "quad.png");
    ASSERT_NE(s, nullptr);
    s->setPosition(60, 40);
    if (i == 2) s->setOpacity(100);
    if (i == 3) {
      s->setRotation(30);
      s->setColor(Color3B{200, 100, 50});
    }
    // Visiting the sprite with a recorder catches the very quad it hands to a renderer, with its
    // transform, tint and opacity. The reference then works from the same input, so a difference
    // comes from the drawing and not from the scene.
    drawtest::QuadRecorder quads(Size(120, 80));
    s->visit(quads, AffineTransform::identity(), 1);
    // The reference draws a single quad, so the comparison holds just while a sprite is made of
    // one.
    ASSERT_EQ(quads.drawn.size(), 1u);
    Canvas canvas(120, 80);
    canvas.draw(s, background);
    // The picture must be the one sprite i was created from, and the background the one the canvas
    // was cleared to.
    const Image want = drawtest::referenceDraw(i == 1 ? half : quad, quads.drawn[0].quad, 120, 80, background);
    int differing = 0;
    // Counts pixels with a channel more than one level off. Unturned sprites may have none; the
    // turned one may have 40 of the 9600.
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 120; ++x) differing += !near(canvas.frame.pixel(x, y), want.pixel(x, y), 1);
    // Turned, the quadrants' inner edges are sampled: a level or two there.
    EXPECT_LE(differing, i == 3 ? 40 : 0) << "sprite " << i;
  }
  Canvas canvas(120, 80);
  Sprite* s = Sprite::create("quad.png");
  s->setPosition(60, 40);
  canvas.draw(s, background);
  EXPECT_TRUE(near(canvas.at(50, 50), kRed)) << "the fast path drew something";
}

// Canvas ties one pixel to one design unit, so this test makes its own renderer and goes through
// the frame by hand. The sprite's design span of 40..60 becomes columns 80..120 and rows 20..30.
TEST_F(DrawTest, CanvasIsStretchedOverTheOutputEachAxisApart) {
  writePicture("quad.png", quadrants(20, 20));
  Sprite* s = Sprite::create("quad.png");
  s->setPosition(50, 50);
  // Design 100x100 on 200x50 pixels: x doubles, y halves.
  auto renderer = makeSoftwareRenderer(200, 50, Size(100, 100));
  ASSERT_NE(renderer, nullptr);
  EXPECT_EQ(renderer->outputSize().width, 200);
  renderer->beginFrame(Color4B{0, 0, 0, 255});
  s->visit(*renderer, AffineTransform::identity(), 1);
  renderer->endFrame();
  Image frame;
  ASSERT_TRUE(renderer->readPixels(frame));
  ASSERT_EQ(frame.width(), 200);
  // Design (45, 55) -> pixel (90, 50 - 27.5); design (55, 45) -> (110, 27.5).
  EXPECT_TRUE(near(frame.pixel(90, 50 - 28), kRed)) << str(frame.pixel(90, 22));
  EXPECT_TRUE(near(frame.pixel(110, 50 - 22), kWhite)) << str(frame.pixel(110, 28));
  // Column 79 lies just left of the stretched sprite and 121 just beyond its right edge, which
  // pins the doubled width.
  EXPECT_TRUE(near(frame.pixel(79, 25), kBlack));
  EXPECT_TRUE(near(frame.pixel(121, 25), kBlack));
}

// In the rows below, an axis with rate 1 shows the percentage of its length and one with rate 0
// stays whole. The midpoint shares out the hidden rest: 25 % of width 40 shows 10, and midpoint 1
// puts its start at 1 * (40 - 10) = 30.
struct BarCase {
  Vec2 midpoint, rate;
  float percentage;
  Rect visible;  // in the 40x20 sprite's content space
};

// Checks the computed rectangle without drawing; the next test looks at the pixels.
TEST_F(DrawTest, BarProgressShowsThePartGivenByThePercentage) {
  writePicture("bar.png", solid(40, 20, kGreen));
  const BarCase cases[] = {
      {{0, 1}, {1, 0}, 50, {0, 0, 20, 20}},      // fills from the left
      {{0, 1}, {1, 0}, 0, {0, 0, 0, 20}},
      {{0, 1}, {1, 0}, 100, {0, 0, 40, 20}},
      {{0, 1}, {1, 0}, 150, {0, 0, 40, 20}},     // clamped
      {{0, 1}, {1, 0}, -10, {0, 0, 0, 20}},
      {{1, 0}, {1, 0}, 25, {30, 0, 10, 20}},     // from the right
      {{0, 0}, {0, 1}, 50, {0, 0, 40, 10}},      // from the bottom
      {{0, 1}, {0, 1}, 50, {0, 10, 40, 10}},     // from the top
      {{0.5f, 0.5f}, {1, 1}, 50, {10, 5, 20, 10}},  // from the middle, both ways
  };
  for (const BarCase& c : cases) {
    ProgressTimer* bar = ProgressTimer::create(Sprite::create("bar.png"));
    ASSERT_NE(bar, nullptr);
    bar->setType(ProgressTimer::Type::Bar);
    bar->setMidpoint(c.midpoint);
    bar->setBarChangeRate(c.rate);
    bar->setPercentage(c.percentage);
    // Percentages outside 0..100 must give the same rectangle as the nearer limit: 150 shows the
    // full 40 units, -10 shows none.
    Rect r = bar->visibleRect();
    EXPECT_NEAR(r.origin.x, c.visible.origin.x, 1e-3) << c.percentage;
    EXPECT_NEAR(r.origin.y, c.visible.origin.y, 1e-3) << c.percentage;
    EXPECT_NEAR(r.size.width, c.visible.size.width, 1e-3) << c.percentage;
    EXPECT_NEAR(r.size.height, c.visible.size.height, 1e-3) << c.percentage;
  }
  // A timer needs a sprite to show; without one, creation gives null.
  EXPECT_EQ(ProgressTimer::create(nullptr), nullptr);
}

// Two colours tell cropping from squeezing: a picture squeezed into half the width would show blue
// before x 50. The bar spans 30..70 on the canvas, so its halves meet at 50.
TEST_F(DrawTest, BarAtHalfFillsTheLeftHalfOfItsPicture) {
  // Left half red, right half blue: at 50 % only red shows, in place.
  Image picture(40, 20);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) picture.setPixel(x, y, x < 20 ? kRed : kBlue);
  writePicture("bar.png", picture);
  ProgressTimer* bar = ProgressTimer::create(Sprite::create("bar.png"));
  bar->setType(ProgressTimer::Type::Bar);
  bar->setMidpoint(Vec2(0, 1));
  bar->setBarChangeRate(Vec2(1, 0));
  bar->setPosition(50, 25);
  bar->setPercentage(50);
  Canvas canvas(100, 50);
  canvas.draw(bar);
  EXPECT_TRUE(near(canvas.at(31, 25), kRed));
  EXPECT_TRUE(near(canvas.at(49, 25), kRed));
  EXPECT_TRUE(near(canvas.at(51, 25), kBlack)) << str(canvas.at(51, 25));
  EXPECT_TRUE(near(canvas.at(69, 25), kBlack));
  // The hidden half must come back: changing the percentage takes effect at the next draw of the
  // same timer.
  bar->setPercentage(100);
  canvas.draw(bar);
  EXPECT_TRUE(near(canvas.at(69, 25), kBlue));
  bar->setPercentage(0);
  canvas.draw(bar);
  EXPECT_TRUE(near(canvas.at(31, 25), kBlack));
}

// Thirty steps of 1/60 s are half of the one-second action, so the bar stands near 50. The
// tolerance of 4 allows for about two steps, as one step moves it by 100 / 60, or 1.67.
TEST_F(DrawTest, BarProgressRunsWithTheProgressAction) {
  writePicture("bar.png", solid(40, 20, kGreen));
  Scene* scene = Scene::create();
  ProgressTimer* bar = ProgressTimer::create(Sprite::create("bar.png"));
  bar->setType(ProgressTimer::Type::Bar);
  scene->addChild(bar);
  // The bar hangs in the scene the director runs, and the mainLoop calls below are what moves the
  // action on. TearDown resets the director, so the scene does not reach into the next test.
  Director::instance().runWithScene(scene);
  bar->setPercentage(0);
  bar->runAction(ProgressTo::create(1, 100));
  for (int i = 0; i < 30; ++i) Director::instance().mainLoop(1.0f / 60);
  EXPECT_NEAR(bar->getPercentage(), 50, 4);
  // Together 61 steps, about 1.017 s: just past the end, where the value must stop at 100 and not
  // overshoot.
  for (int i = 0; i < 31; ++i) Director::instance().mainLoop(1.0f / 60);
  EXPECT_FLOAT_EQ(bar->getPercentage(), 100);
}

// The turned sprite brings sampled edges and the half-transparent one blended values, so the file
// has to carry more than flat colours.
TEST_F(DrawTest, SavedFrameDecodesToTheRenderedPixels) {
  writePicture("quad.png", quadrants(20, 20));
  writePicture("halfred.png", solid(10, 10, Color4B{255, 0, 0, 128}));
  Node* root = Node::create();
  Sprite* a = Sprite::create("quad.png");
  a->setPosition(30, 30);
  a->setRotation(20);
  root->addChild(a);
  Sprite* b = Sprite::create("halfred.png");
  b->setPosition(60, 40);
  root->addChild(b);
  Canvas canvas(90, 60);
  canvas.draw(root, Color4B{0, 40, 0, 255});
  const std::string file = rootDir() + "/out/frame.png";
  // Saves from the renderer after draw() has ended the frame, so the finished frame must still be
  // readable then.
  ASSERT_TRUE(saveFramePng(*canvas.renderer, file));
  Image back;
  ASSERT_TRUE(Image::loadPng(file, back));
  ASSERT_EQ(back.width(), 90);
  ASSERT_EQ(back.height(), 60);
  // PNG is lossless, so the bytes must agree exactly: 90 * 60 pixels of four bytes.
  EXPECT_EQ(std::memcmp(back.data(), canvas.frame.data(), 90 * 60 * 4), 0);
  // Only the picture itself is left in the folder.
  int files = 0;
  // A temporary file left beside the picture would raise this count to 2.
  for (auto& e : std::filesystem::directory_iterator(rootDir() + "/out")) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}

// The encoder compresses bands of rows on their own and joins them: every
// shape of picture (one row, fewer rows than bands, noise that does not
// compress, flat colour) decodes back to the very pixels.
TEST_F(DrawTest, EncodedPicturesOfAnyShapeDecodeToTheSamePixels) {
  struct Shape {
    int w, h;
    bool noise;
  };
  const Shape shapes[] = {{1, 1, false}, {7, 1, true}, {1, 9, true}, {3, 3, true},
                          {257, 130, true}, {640, 480, false}, {1024, 768, true}};
  // A fixed seed gives the same noise on each run, so a failing shape can be repeated.
  uint32_t seed = 12345;
  for (const Shape& s : shapes) {
    Image image(s.w, s.h);
    for (int y = 0; y < s.h; ++y)
      for (int x = 0; x < s.w; ++x) {
        // A linear congruential step; the unsigned arithmetic wraps modulo 2^32 by definition.
        seed = seed * 1664525u + 1013904223u;
        // Takes the top byte, because the low bits of such a generator repeat after short periods.
        const uint8_t n = uint8_t(seed >> 24);
        // The noise varies alpha too, so the exact comparison below also demands that colours
        // survive under low or zero alpha. The plain pictures change colour just every 8 columns
        // and 4 rows, which leaves long runs to compress.
        image.setPixel(x, y, s.noise ? Color4B{n, uint8_t(n ^ 0x5a), uint8_t(x), uint8_t(y * 3 + n)}
                                     : Color4B{uint8_t(x / 8), 90, uint8_t(y / 4), 255});
      }
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(encodePng(image, bytes)) << s.w << "x" << s.h;
    Image back;
    ASSERT_TRUE(back.decode(bytes)) << s.w << "x" << s.h;
    ASSERT_EQ(back.width(), s.w);
    ASSERT_EQ(back.height(), s.h);
    EXPECT_EQ(std::memcmp(back.data(), image.data(), size_t(s.w) * s.h * 4), 0) << s.w << "x" << s.h;
    if (!s.noise) {
      // For 640x480 the limit is 100 + 307200 / 20 = 15460 bytes, against 1228800 bytes of raw
      // pixels. The constant 100 leaves room for the PNG framing, which dominates at 1x1.
      EXPECT_LT(bytes.size(), 100 + size_t(s.w) * s.h / 20) << "flat colour compresses";
    }
  }
  std::vector<unsigned char> bytes;
  // An image without pixels is refused instead of giving an empty file.
  EXPECT_FALSE(encodePng(Image(), bytes));
}

// Saving does not create missing folders: it returns false, logs one message naming the file and
// leaves the disk as it was.
TEST_F(DrawTest, SavingAFrameIntoAMissingFolderFailsWithOneMessage) {
  Canvas canvas(10, 10);
  // With no node this just clears and reads back the canvas, so there is a valid frame to save and
  // the path is what fails.
  canvas.draw(nullptr);
  EXPECT_FALSE(saveFramePng(*canvas.renderer, rootDir() + "/no/such/dir/frame.png"));
  EXPECT_EQ(messagesContaining("frame.png"), 1);
  EXPECT_FALSE(std::filesystem::exists(rootDir() + "/no"));
}

// One texture shared by two renderers: each needs its own upload, must notice changed pixels, and
// must cope with the other side going away first.
TEST_F(DrawTest, TexturesUploadLazilyAndFollowTheirPixels) {
  Texture* t = Texture::createWithImage(solid(10, 10, kRed));
  Sprite* s = Sprite::createWithTexture(t);
  s->setPosition(20, 20);
  Canvas one(40, 40), two(40, 40);
  // Creating the texture and giving it to a sprite must not touch a renderer; the upload waits
  // until a draw needs it.
  EXPECT_EQ(t->backendHandle, nullptr) << "nothing uploaded before the first draw";
  one.draw(s);
  two.draw(s);
  EXPECT_TRUE(near(one.at(20, 20), kRed));
  EXPECT_TRUE(near(two.at(20, 20), kRed));
  // The texture object stays the same and just its pixels are replaced, so a renderer that went by
  // the pointer alone would still show red.
  t->mutableImage() = solid(10, 10, kBlue);  // pixels changed: both renderers upload again
  one.draw(s);
  two.draw(s);
  EXPECT_TRUE(near(one.at(20, 20), kBlue)) << str(one.at(20, 20));
  EXPECT_TRUE(near(two.at(20, 20), kBlue));
  // A renderer that goes away first leaves the texture usable by the other...
  one.renderer.reset();
  two.draw(s);
  EXPECT_TRUE(near(two.at(20, 20), kBlue));
  // ...and a texture that goes away first leaves the renderer working.
  s->setTexture(Texture::createWithImage(solid(10, 10, kGreen)));
  // The sprite was moved to the green texture beforehand; while it still held this one, the
  // release would not be the last. `t` must not be used after this.
  t->release();  // last hold: the uploads are dropped with it
  two.draw(s);
  EXPECT_TRUE(near(two.at(20, 20), kGreen));
  s->getTexture()->release();  // the creation count of the green texture
}

// Whether a picture may be copied unblended depends on its current pixels, so the answer has to be
// worked out again when they change.
TEST_F(DrawTest, PixelsThatTurnTransparentAreBlendedAgain) {
  // A picture made opaque and later cleared (as a render target's is) must not
  // stay on the unblended path.
  writePicture("white.png", solid(10, 10, kWhite));
  Node* root = Node::create();
  Sprite* under = Sprite::create("white.png");
  under->setColor(Color3B{0, 0, 255});
  under->setPosition(20, 20);
  root->addChild(under);
  Texture* t = Texture::createWithImage(solid(10, 10, kRed));
  Sprite* over = Sprite::createWithTexture(t);
  over->setPosition(20, 20);
  root->addChild(over);
  Canvas canvas(40, 40);
  canvas.draw(root);
  EXPECT_TRUE(near(canvas.at(20, 20), kRed));
  // Alpha drops to 0 but the red channel stays at 255: if the picture were still copied unblended,
  // red would cover the blue beneath.
  t->mutableImage() = solid(10, 10, Color4B{255, 0, 0, 0});
  canvas.draw(root);
  EXPECT_TRUE(near(canvas.at(20, 20), kBlue)) << str(canvas.at(20, 20));
  // Gives up the hold that came with creating the texture.
  t->release();
}

TEST_F(DrawTest, WindowRendererDrawsIntoAWindow) {
  // The dummy driver needs no display. The hint has to be set before the video subsystem starts,
  // since that is when SDL picks the driver.
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  SDL_Window* window = SDL_CreateWindow("draw", 0, 0, 64, 48, SDL_WINDOW_HIDDEN);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  {
    writePicture("quad.png", quadrants(16, 16));
    Sprite* s = Sprite::create("quad.png");
    s->setPosition(16, 12);  // design 32x24 on a 64x48 window
    // Local to the inner block, so the renderer is gone before the window it draws into is
    // destroyed.
    auto renderer = makeWindowRenderer(window, Size(32, 24));
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(renderer->outputSize().width, 64);
    renderer->beginFrame(Color4B{0, 0, 0, 255});
    s->visit(*renderer, AffineTransform::identity(), 1);
    Image frame;
    // Read before endFrame, unlike in Canvas::draw: SDL does not keep the back buffer's contents
    // valid once a frame has been presented.
    ASSERT_TRUE(renderer->readPixels(frame));
    renderer->endFrame();
    // The sprite spans 8..24 by 4..20 design units, doubled to columns 16..48 and rows 8..40. The
    // upper-left quadrant's middle is then (24, 16) and the lower-right one's (40, 32).
    EXPECT_TRUE(near(frame.pixel(24, 16), kRed)) << str(frame.pixel(24, 16));
    EXPECT_TRUE(near(frame.pixel(40, 32), kWhite)) << str(frame.pixel(40, 32));
  }
  SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
