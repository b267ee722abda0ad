// How pictures reach the canvas: every placing (turned, scaled, sheared,
// mirrored, faded, many times its size, across the canvas's edges) shows
// what the drawing rules give worked out exactly (draw_fixtures.h), the
// decoded pixels a picture lets go once the renderer has its own copy, and
// the part of a mostly transparent picture kept.
#include <algorithm>
#include <cmath>
#include <tuple>

#include "draw_fixtures.h"
#include "engine/render/backends.h"
#include "engine/render/software_renderer.h"

using namespace reef;
using drawtest::DrawTest;
using drawtest::near;
using drawtest::str;

namespace {

// Smooth colours with a soft round alpha edge and a hard two-texel frame, so
// both the sampling inside and the outline are compared.
Image testPicture(int w, int h) {
  Image img(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float dx = (x + 0.5f) / w - 0.5f, dy = (y + 0.5f) / h - 0.5f;
      const float a = std::clamp((0.62f - std::sqrt(dx * dx + dy * dy)) * 8.0f, 0.0f, 1.0f);
      const bool frame = x < 2 || y < 2 || x >= w - 2 || y >= h - 2;
      img.setPixel(x, y, frame ? Color4B{255, 255, 0, 255}
                               : Color4B{uint8_t(40 + 200 * x / w), uint8_t(30 + 200 * y / h), 160,
                                         uint8_t(std::lround(a * 255))});
    }
  return img;
}

// A cover as the round fade shows it, with a bit of everything: black, a
// round window, a soft-edged gradient patch and a band of plain colour.
Image coverPicture() {
  Image img(44, 32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 44; ++x) {
      const float dx = x + 0.5f - 22, dy = y + 0.5f - 16;
      Color4B c = DrawTest::kBlack;
      if (dx * dx + dy * dy <= 36) c = Color4B{0, 0, 0, 0};
      if (x >= 30 && x < 40 && y >= 4 && y < 12)
        c = Color4B{uint8_t(20 * (x - 30)), 90, uint8_t(25 * (y - 4)), uint8_t(x == 30 || y == 11 ? 100 : 255)};
      if (y >= 26 && y < 29) c = Color4B{200, 40, 40, 255};
      img.setPixel(x, y, c);
    }
  return img;
}

struct Placing {
  const char* name;
  bool cover;  ///< The cover picture (else the test picture).
  Vec2 position;
  float scaleX, scaleY, rotation;
  bool flipX, flipY;
  float opacity;
  float shear = 0;  ///< A parent scaled unevenly (1 + shear along y), the sprite turned in it.
};

const Placing kPlacings[] = {
    {"one to one", false, {100.3f, 75.6f}, 1, 1, 0, false, false, 1},
    {"one to one, flipped and faded", false, {100, 75}, 1, 1, 0, true, false, 0.5f},
    {"a quarter turn", false, {100, 75}, 1, 1, 90, false, false, 1},
    {"turned 30", false, {100, 75}, 1, 1, 30, false, false, 1},
    {"turned 45 and faded", false, {100, 75}, 1, 1, 45, false, false, 0.5f},
    {"turned back 20 and stretched", false, {100, 75}, 2, 1.5f, -20, false, false, 1},
    {"turned 135 and flipped", false, {100, 75}, 1, 1, 135, true, false, 1},
    {"turned 60 and mirrored by a negative scale", false, {100, 75}, -1.3f, 1.3f, 60, false, false, 1},
    {"turned 250, flipped both ways", false, {100, 75}, 1.2f, 0.8f, 250, true, true, 1},
    {"turned 3, half off the canvas", false, {190, 20}, 1.5f, 1.5f, 3, false, false, 0.7f},
    {"sheared a hair by its parent", false, {100, 75}, 1, 1, 35, false, false, 1, 0.004f},
    {"sheared by its parent", false, {100, 75}, 1, 1, 35, false, false, 1, 0.6f},
    {"stretched 17 times across every edge", false, {30, 20}, 17, 17, 0, false, false, 1},
    {"stretched, flipped both ways across the top right", false, {180, 140}, 9, 7, 0, true, true, 1},
    {"stretched, a half turn across the top left", false, {10, 140}, 8, 8, 180, false, false, 1},
    {"stretched, mirrored by a negative scale across the right", false, {190, 75}, -6, 4, 0, false, false, 1},
    {"shrunk", false, {100, 75}, 0.45f, 0.6f, 0, false, false, 1},
    {"cover 17 times across every edge", true, {100, 75}, 17, 17, 0, false, false, 1},
    {"cover 8 and a half times, off centre", true, {60, 110}, 8.5f, 8.5f, 0, false, false, 1},
    {"cover 4 times, mirrored both ways", true, {100, 75}, 4, 4, 0, true, true, 1},
    {"cover a half turn, 6 by 3 times", true, {120, 60}, 6, 3, 180, false, false, 1},
    {"cover 1.3 times, faded", true, {100, 75}, 1.3f, 1.3f, 0, false, false, 0.6f},
};

std::string testName(const char* name) {
  std::string n = name;
  for (char& ch : n)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
}

class Placed : public DrawTest, public ::testing::WithParamInterface<Placing> {};

// Each placing drawn by the renderer is the exact drawing within the
// sampling's rounding (7-bit weights, 16.16 positions: a level or two, a
// few more where neighbouring texels differ most), at every pixel.
TEST_P(Placed, EveryPixelIsTheExactDrawingWithinRounding) {
  const Placing& c = GetParam();
  const Image picture = c.cover ? coverPicture() : testPicture(40, 30);
  writePicture("pic.png", picture);
  Node* parent = Node::create();
  parent->retain();
  parent->setPosition(c.position);
  parent->setScale(1.0f, 1.0f + c.shear);
  Sprite* s = Sprite::create("pic.png");
  ASSERT_NE(s, nullptr);
  if (c.cover) s->getTexture()->setSmoothSampling(true);
  s->setScale(c.scaleX, c.scaleY);
  s->setRotation(c.rotation);
  s->setFlipX(c.flipX);
  s->setFlipY(c.flipY);
  s->setOpacity(uint8_t(c.opacity * 255));
  s->setColor(c.cover ? Color3B{255, 230, 200} : Color3B{255, 255, 255});
  parent->addChild(s);
  const int w = 200, h = 150;
  const Color4B background{0, 0, 40, 255};
  drawtest::QuadRecorder quads(Size(w, h));
  quads.beginFrame(background);
  parent->visit(quads, AffineTransform::identity(), 1.0f);
  ASSERT_EQ(quads.drawn.size(), 1u);
  drawtest::Canvas canvas(w, h);
  canvas.draw(parent, background);
  parent->release();
  const Image want = drawtest::referenceDraw(picture, quads.drawn[0].quad, w, h, background);
  int shown = 0, off = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      shown += !near(want.pixel(x, y), background, 0);
      off += !near(canvas.frame.pixel(x, y), want.pixel(x, y), 3);
    }
  EXPECT_GT(shown, 300) << "little was drawn";
  const drawtest::Apart d = drawtest::apart(canvas.frame, want);
  EXPECT_LT(d.mean, 0.5);
  EXPECT_LE(off, shown / 500) << "pixels more than three levels off (the largest " << d.most << ")";
  EXPECT_LE(d.most, 8);
}

INSTANTIATE_TEST_SUITE_P(DrawSprites, Placed, ::testing::ValuesIn(kPlacings),
                         [](const auto& info) { return testName(info.param.name); });

// The round fade's cover, 17 times its size: in software every copy that is
// not one to one is sampled bilinearly, so its edge is smooth however the
// picture is marked (the mark matters to an accelerated window at the
// canvas's own size).
int largestStep(const Image& img) {
  int step = 0;
  for (int y = 1; y < img.height(); ++y)
    for (int x = 1; x < img.width(); ++x) {
      const int here = img.pixel(x, y).g;
      step = std::max({step, std::abs(here - img.pixel(x - 1, y).g), std::abs(here - img.pixel(x, y - 1).g)});
    }
  return step;
}

TEST_F(DrawTest, PictureShownManyTimesItsSizeShowsARoundEdgeWithoutBlocks) {
  Image cover = solid(30, 24, kBlack);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 30; ++x) {
      const float dx = x + 0.5f - 15, dy = y + 0.5f - 12;
      if (dx * dx + dy * dy <= 16) cover.setPixel(x, y, Color4B{0, 0, 0, 0});
    }
  writePicture("cover.png", cover);
  Sprite* s = Sprite::create("cover.png");
  ASSERT_NE(s, nullptr);
  s->setPosition(150, 100);
  s->setScale(17);
  drawtest::Canvas canvas(300, 200);
  for (bool smooth : {false, true}) {
    s->getTexture()->setSmoothSampling(smooth);
    canvas.draw(s, kWhite);
    EXPECT_LE(largestStep(canvas.frame), 40) << "a smooth edge changes a little from pixel to pixel";
    EXPECT_TRUE(near(canvas.at(150, 100), kWhite)) << "the window is open: " << str(canvas.at(150, 100));
    EXPECT_TRUE(near(canvas.at(150, 190), kBlack)) << str(canvas.at(150, 190));
    EXPECT_TRUE(near(canvas.at(5, 5), kBlack)) << str(canvas.at(5, 5));
  }
}

bool samePixels(const Image& a, const Image& b) {
  return a.width() == b.width() && a.height() == b.height() &&
         std::equal(a.data(), a.data() + size_t(a.width()) * a.height() * 4, b.data());
}

TEST_F(DrawTest, PictureFromAFileLetsItsPixelsGoOnceUploadedAndDecodesThemAgain) {
  writePicture("quad.png", quadrants(20, 20));
  Sprite* fromFile = Sprite::create("quad.png");
  ASSERT_NE(fromFile, nullptr);
  fromFile->setPosition(20, 20);
  Texture* t = fromFile->getTexture();
  const Image original = t->image();
  ASSERT_TRUE(t->hasPixels());

  drawtest::Canvas one(40, 40), two(40, 40);
  one.draw(fromFile);
  EXPECT_FALSE(t->hasPixels()) << "the renderer holds the only copy";
  EXPECT_EQ(t->contentSize(), Size(20, 20));
  EXPECT_TRUE(t->opaque()) << "known without decoding";
  EXPECT_FALSE(t->hasPixels());
  EXPECT_TRUE(near(one.at(15, 25), kRed));
  // A second renderer (a saved picture, a screenshot) gets them decoded again.
  two.draw(fromFile);
  EXPECT_TRUE(near(two.at(15, 25), kRed)) << str(two.at(15, 25));
  EXPECT_TRUE(near(two.at(25, 15), kWhite)) << str(two.at(25, 15));
  EXPECT_TRUE(samePixels(t->image(), original));
  EXPECT_TRUE(t->hasPixels());

  // Pixels that exist nowhere else stay: a picture made in memory, and one
  // changed after loading.
  Texture* made = Texture::createWithImage(solid(10, 10, kGreen));
  Sprite* fromMemory = Sprite::createWithTexture(made);
  fromMemory->setPosition(20, 20);
  one.draw(fromMemory);
  EXPECT_TRUE(made->hasPixels());
  made->release();
  t->mutableImage() = solid(20, 20, kBlue);
  one.draw(fromFile);
  EXPECT_TRUE(t->hasPixels());
  EXPECT_TRUE(near(one.at(20, 20), kBlue)) << str(one.at(20, 20));
  EXPECT_EQ(messagesContaining("quad.png"), 0);
}

// A screen's pictures leave the cache once the next screen has taken over;
// the ones both use, the ones still shown and the ones kept stay.
TEST_F(DrawTest, PicturesOfAScreenThatWentAwayLeaveTheCache) {
  writePicture("old.png", solid(8, 8, kRed));
  writePicture("both.png", solid(8, 8, kGreen));
  writePicture("new.png", solid(8, 8, kBlue));
  writePicture("kept.png", solid(8, 8, kWhite));
  TextureCache& cache = TextureCache::instance();
  Director& d = Director::instance();
  Scene* first = Scene::create();
  first->addChild(Sprite::create("old.png"));
  first->addChild(Sprite::create("both.png"));
  first->addChild(Sprite::create("kept.png"));
  cache.keep("kept.png");
  const Texture* kept = cache.find("kept.png");
  d.runWithScene(first);
  d.mainLoop(1 / 60.0f);
  Scene* second = Scene::create();
  second->addChild(Sprite::create("both.png"));
  second->addChild(Sprite::create("new.png"));
  EXPECT_EQ(cache.addImage("unshown.png"), nullptr);  // a failed load stays failed
  cache.addImage("old.png");
  d.replaceScene(second);
  EXPECT_NE(cache.find("old.png"), nullptr) << "still shown until the switch";
  d.mainLoop(1 / 60.0f);
  EXPECT_EQ(cache.find("old.png"), nullptr);
  EXPECT_NE(cache.find("both.png"), nullptr);
  EXPECT_NE(cache.find("new.png"), nullptr);
  EXPECT_EQ(cache.find("kept.png"), kept) << "kept through the switch";
  d.replaceScene(Scene::create());
  d.mainLoop(1 / 60.0f);
  EXPECT_EQ(cache.find("kept.png"), kept) << "and the next one";
  cache.removeAllTextures();
  EXPECT_EQ(cache.find("kept.png"), nullptr) << "until the whole cache goes";
  // Asked for again, it loads again.
  Sprite* again = Sprite::create("old.png");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->getContentSize(), Size(8, 8));
  EXPECT_EQ(messagesContaining("old.png"), 0);
}

}  // namespace

namespace {

// A picture the size of a screen with a little in it: transparent but for a
// soft-edged block of colours. `corners` adds two all-but-transparent pixels
// in opposite corners, which keep the whole picture uploaded.
Image layer(bool corners) {
  Image img(120, 90);
  for (int y = 30; y < 52; ++y)
    for (int x = 50; x < 84; ++x) {
      const bool edge = x == 50 || x == 83 || y == 30 || y == 51;
      img.setPixel(x, y, Color4B{uint8_t(x * 3), uint8_t(200 - y), uint8_t(x + y), uint8_t(edge ? 120 : 255)});
    }
  if (corners) {
    img.setPixel(0, 0, Color4B{0, 0, 0, 1});
    img.setPixel(119, 89, Color4B{0, 0, 0, 1});
  }
  return img;
}

struct LayerCase {
  const char* name;
  Rect source;  ///< Empty: the whole picture.
  float w, h;
  AffineTransform world;
  bool flipX, flipY;
  bool shows;  ///< Something of the picture lands on the canvas.
};

AffineTransform turned(float degrees, float sx, float sy, float tx, float ty) {
  const float r = degrees * kPi / 180, c = std::cos(r), s = std::sin(r);
  AffineTransform m;
  m.a = c * sx, m.b = -s * sx, m.c = s * sy, m.d = c * sy, m.tx = tx, m.ty = ty;
  return m;
}

}  // namespace

// Only the visible part of a mostly transparent picture is uploaded; drawn
// any way (scaled, mirrored, turned, part of it, off the edge) it shows what
// the whole picture shows.
TEST_F(DrawTest, MostlyTransparentPictureUploadsItsVisiblePartAndDrawsTheSame) {
  const LayerCase cases[] = {
      {"whole", {}, 120, 90, turned(0, 1, 1, 10, 20), false, false, true},
      {"stretched and mirrored", {}, 120, 90, turned(0, -2, 1.5f, 250, 5), false, true, true},
      {"flipped", {}, 120, 90, turned(0, 1, 1, 40, 30), true, false, true},
      {"turned", {}, 120, 90, turned(30, 1.2f, 1.2f, 80, 0), true, true, true},
      {"part of it over the visible corner", Rect(60, 20, 40, 40), 40, 40, turned(0, 2, 2, 30, 30), false, false, true},
      {"part of it, flipped", Rect(70, 40, 50, 50), 50, 50, turned(0, 1, 1, 100, 60), true, true, true},
      {"part with nothing visible", Rect(0, 0, 40, 20), 40, 20, turned(0, 3, 3, 10, 10), false, false, false},
      {"off the left edge", {}, 120, 90, turned(0, 3, 3, -200, -60), false, false, true},
  };
  Texture* trimmed = Texture::createWithImage(layer(false));
  Texture* whole = Texture::createWithImage(layer(true));
  auto a = SoftwareRenderer::create(200, 150, Size(200, 150));
  auto b = SoftwareRenderer::create(200, 150, Size(200, 150));
  for (const LayerCase& c : cases) {
    Quad q;
    q.world = c.world;
    q.source = c.source;
    q.width = c.w;
    q.height = c.h;
    q.flipX = c.flipX;
    q.flipY = c.flipY;
    Image one, two;
    for (auto [r, t, out] : {std::tuple{a.get(), trimmed, &one}, std::tuple{b.get(), whole, &two}}) {
      r->beginFrame(Color4B{0, 0, 60, 255});
      r->drawQuad(t, q);
      r->endFrame();
      r->readPixels(*out);
    }
    int differing = 0, shown = 0;
    for (int y = 0; y < 150; ++y)
      for (int x = 0; x < 200; ++x) {
        differing += !near(one.pixel(x, y), two.pixel(x, y), 3);
        shown += !near(two.pixel(x, y), Color4B{0, 0, 60, 255}, 3);
      }
    // Every sample reads transparency beyond the kept part either way (the
    // two nearly transparent corners add less than a level).
    EXPECT_EQ(differing, 0) << c.name << " (" << shown << " pixels shown)";
    EXPECT_EQ(shown > 0, c.shows) << c.name;
  }
  const auto kept = sharedPicture(trimmed)->prepared();
  EXPECT_EQ(kept->width, 36) << "the block and a transparent texel each side";
  EXPECT_EQ(kept->height, 24);
  EXPECT_EQ(sharedPicture(whole)->prepared()->width, 120);
  trimmed->release();
  whole->release();
}

namespace {

// An opaque picture with a ramp of colours, and one with a transparent hole.
Image panel(int w, int h, bool hole) {
  Image img(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool inHole = hole && std::abs(x - w / 2) < w / 4 && std::abs(y - h / 2) < h / 4;
      img.setPixel(x, y, Color4B{uint8_t(x * 5), uint8_t(y * 3), uint8_t(90 + x - y), uint8_t(inHole ? 0 : 255)});
    }
  return img;
}

struct CoverCase {
  const char* name;
  AffineTransform world;
  float opacity;
  bool plainColour;
  bool hole;
  bool hides;  ///< Tiles under it are left out of the pictures before it.
};

}  // namespace

// What a later opaque quad covers whole is left out of the pictures before
// it; the frame is the same to the bit as when everything is drawn in turn,
// at the frame's narrower last tiles too (200 x 150: 8 and 22 pixels left).
TEST_F(DrawTest, WhatAnOpaqueQuadCoversIsLeftOutAndTheFrameIsTheSame) {
  const CoverCase cases[] = {
      {"opaque panel", turned(0, 1, 1, 20, 10), 1, false, false, true},
      {"scaled over the right and top edges", turned(0, 1.7f, 1.9f, 110, 60), 1, false, false, true},
      {"mirrored past the left edge", turned(0, -2.2f, 1.3f, 150, -5), 1, false, false, true},
      {"with a hole", turned(0, 2, 2, 0, 0), 1, false, true, true},
      {"a plain colour", turned(0, 1, 1, 30, 20), 1, true, false, true},
      {"faded", turned(0, 1, 1, 20, 10), 0.99f, false, false, false},
      {"turned", turned(20, 1.2f, 1.2f, 60, 10), 1, false, false, false},
  };
  Texture* under = Texture::createWithImage(layer(false));
  Texture* opaque = Texture::createWithImage(panel(90, 70, false));
  Texture* holed = Texture::createWithImage(panel(90, 70, true));
  auto on = SoftwareRenderer::create(200, 150, Size(200, 150));
  auto off = SoftwareRenderer::create(200, 150, Size(200, 150));
  off->setSkipHidden(false);
  for (const CoverCase& c : cases) {
    Image shown[2];
    size_t hidden[2] = {0, 0};
    int k = 0;
    for (SoftwareRenderer* r : {on.get(), off.get()}) {
      r->beginFrame(Color4B{0, 0, 60, 255});
      for (int i = 0; i < 3; ++i) {
        Quad q;
        q.world = turned(float(i * 25), 1.6f, 1.6f, float(i * 30), float(i * 10));
        q.width = 120, q.height = 90;
        q.opacity = i == 1 ? 0.6f : 1;
        r->drawQuad(under, q);
      }
      Quad q;
      q.world = c.world;
      q.width = 90, q.height = 70;
      q.opacity = c.opacity;
      q.color = Color3B{200, 120, 40};
      r->drawQuad(c.plainColour ? nullptr : c.hole ? holed : opaque, q);
      r->endFrame();
      r->readPixels(shown[k]);
      hidden[k++] = r->tilesHidden();
    }
    size_t differing = 0;
    for (int y = 0; y < 150; ++y)
      for (int x = 0; x < 200; ++x) differing += !near(shown[0].pixel(x, y), shown[1].pixel(x, y), 0);
    EXPECT_EQ(differing, 0u) << c.name;
    EXPECT_EQ(hidden[0] > 0, c.hides) << c.name << ": " << hidden[0] << " tiles left out";
    EXPECT_EQ(hidden[1], 0u) << c.name;
  }
  for (Texture* t : {under, opaque, holed}) t->release();
}
