// How pictures reach the canvas: rectangles (turned, scaled, mirrored) as one
// copy that looks like the two triangles it replaces, scaled copies cut to the
// output, smooth sampling of pictures shown many times their size, and the
// decoded pixels a picture lets go once the renderer has its own copy.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <tuple>

#include "draw_fixtures.h"
#include "engine/render/sdl_renderer.h"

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

struct Frame {
  Image image;
  int drawn = 0;  ///< Pixels not left at the background.
};

Frame drawWith(bool asTriangles, Node* node, int w, int h, bool magnifiedWhole = false) {
  auto r = SdlRenderer::createSoftware(w, h, Size(float(w), float(h)));
  r->setTurnedAsGeometry(asTriangles);
  r->setMagnifiedWhole(magnifiedWhole);
  r->beginFrame(Color4B{0, 0, 40, 255});
  node->visit(*r, AffineTransform::identity(), 1.0f);
  r->endFrame();
  Frame f;
  EXPECT_TRUE(r->readPixels(f.image));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) f.drawn += !near(f.image.pixel(x, y), Color4B{0, 0, 40, 255}, 0);
  return f;
}

// Pixels of `a` that `b` has nowhere within one pixel (a channel off by more
// than 48 from every neighbour): more than sampling noise.
int unmatched(const Image& a, const Image& b) {
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const Color4B p = a.pixel(x, y);
      bool found = false;
      for (int dy = -1; dy <= 1 && !found; ++dy)
        for (int dx = -1; dx <= 1 && !found; ++dx) found = near(p, b.pixel(x + dx, y + dy), 48);
      n += !found;
    }
  return n;
}

double meanDifference(const Image& a, const Image& b) {
  long sum = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const Color4B p = a.pixel(x, y), q = b.pixel(x, y);
      sum += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b);
    }
  return double(sum) / (3.0 * a.width() * a.height());
}

struct Placing {
  const char* name;
  Vec2 position;
  float scaleX, scaleY, rotation;
  bool flipX, flipY;
  float opacity;
};

Sprite* placed(const char* file, const Placing& c) {
  Sprite* s = Sprite::create(file);
  if (!s) return nullptr;
  s->retain();
  s->setPosition(c.position);
  s->setScale(c.scaleX, c.scaleY);
  s->setRotation(c.rotation);
  s->setFlipX(c.flipX);
  s->setFlipY(c.flipY);
  s->setOpacity(uint8_t(c.opacity * 255));
  return s;
}

std::string testName(const char* name) {
  std::string n = name;
  for (char& ch : n)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
}

const Placing kTurned[] = {
    {"turned 30", {100, 75}, 1, 1, 30, false, false, 1},
    {"turned 45 and faded", {100, 75}, 1, 1, 45, false, false, 0.5f},
    {"turned back 20 and stretched", {100, 75}, 2, 1.5f, -20, false, false, 1},
    {"turned 135 and flipped", {100, 75}, 1, 1, 135, true, false, 1},
    {"turned 60 and mirrored by a negative scale", {100, 75}, -1.3f, 1.3f, 60, false, false, 1},
    {"turned 250, flipped both ways", {100, 75}, 1.2f, 0.8f, 250, true, true, 1},
    {"turned 3, half off the canvas", {190, 20}, 1.5f, 1.5f, 3, false, false, 0.7f},
};

class Turned : public DrawTest, public ::testing::WithParamInterface<Placing> {};

// A turned rectangle drawn as one copy looks like the two triangles it
// replaces, within sampling noise: every pixel of either picture is found in
// the other within one pixel, with the same colours, blending and opacity.
TEST_P(Turned, CopyMatchesTheTriangles) {
  const Placing& c = GetParam();
  writePicture("pic.png", testPicture(40, 30));
  Sprite* s = placed("pic.png", c);
  ASSERT_NE(s, nullptr);
  const Frame triangles = drawWith(true, s, 200, 150);
  const Frame copy = drawWith(false, s, 200, 150);
  s->release();
  EXPECT_GT(copy.drawn, 300) << "little was drawn";
  EXPECT_NEAR(copy.drawn, triangles.drawn, 0.05 * triangles.drawn + 8);
  // A few pixels may go either way: corners, and the rows and columns a
  // scaled picture repeats (SDL scales it, then turns it).
  const int few = 4 + triangles.drawn / 50;
  EXPECT_LE(unmatched(copy.image, triangles.image), few);
  EXPECT_LE(unmatched(triangles.image, copy.image), few);
  EXPECT_LT(meanDifference(copy.image, triangles.image), 3.0);
}

// Bones that scale a little unevenly shear their pictures by a hair: drawn as
// a turned copy (less than half a pixel off), it still looks like the
// triangles; sheared more, it is drawn as triangles and looks the same too.
TEST_F(DrawTest, SlightlyShearedPictureLooksLikeItsTriangles) {
  writePicture("pic.png", testPicture(40, 30));
  for (float stretch : {1.004f, 1.6f}) {
    Node* bone = Node::create();
    bone->retain();
    bone->setPosition(100, 75);
    bone->setScale(1.0f, stretch);
    Sprite* s = Sprite::create("pic.png");
    s->setRotation(35);
    bone->addChild(s);
    const Frame triangles = drawWith(true, bone, 200, 150);
    const Frame copy = drawWith(false, bone, 200, 150);
    bone->release();
    EXPECT_GT(copy.drawn, 600) << stretch;
    const int few = 4 + triangles.drawn / 50;
    EXPECT_LE(unmatched(copy.image, triangles.image), few) << stretch;
    EXPECT_LE(unmatched(triangles.image, copy.image), few) << stretch;
    EXPECT_LT(meanDifference(copy.image, triangles.image), 3.0) << stretch;
  }
}

INSTANTIATE_TEST_SUITE_P(DrawSprites, Turned, ::testing::ValuesIn(kTurned),
                         [](const auto& info) { return testName(info.param.name); });

const Placing kStretched[] = {
    {"17 times across every edge", {30, 20}, 17, 17, 0, false, false, 1},
    {"flipped both ways across the top right", {180, 140}, 9, 7, 0, true, true, 1},
    {"a half turn across the top left", {10, 140}, 8, 8, 180, false, false, 1},
    {"mirrored by a negative scale across the right", {190, 75}, -6, 4, 0, false, false, 1},
    {"flipped and a half turn across the bottom", {100, 5}, 5, 5, 180, false, true, 1},
    {"wholly inside", {100, 75}, 5, 4, 0, true, false, 1},
};

class Stretched : public DrawTest, public ::testing::WithParamInterface<Placing> {};

// A straight copy stretched across the canvas's edges shows, at every pixel,
// the texel the sprite's transform puts there (pixels on a texel's border
// aside), however its source was cut to what is on the canvas.
TEST_P(Stretched, EveryPixelShowsTheTexelTheTransformPutsThere) {
  const Placing& c = GetParam();
  const int tw = 12, th = 9;
  Image picture(tw, th);
  for (int y = 0; y < th; ++y)
    for (int x = 0; x < tw; ++x) picture.setPixel(x, y, Color4B{uint8_t(x * 20), uint8_t(y * 28), 200, 255});
  writePicture("texels.png", picture);
  Sprite* s = placed("texels.png", c);
  ASSERT_NE(s, nullptr);
  const int w = 200, h = 150;
  const Frame f = drawWith(false, s, w, h);
  const AffineTransform toLocal = s->nodeToWorldTransform().inverse();
  s->release();
  int checked = 0, wrong = 0;
  for (int py = 0; py < h; ++py)
    for (int px = 0; px < w; ++px) {
      const Vec2 local = toLocal.apply(Vec2(px + 0.5f, float(h) - (py + 0.5f)));
      if (local.x < 0 || local.y < 0 || local.x >= tw || local.y >= th) continue;
      // Pixels within a pixel of a texel's border may go either way.
      const float margin = 1.0f / std::min(std::fabs(c.scaleX), std::fabs(c.scaleY));  // texels
      const float fx = local.x - std::floor(local.x), fy = local.y - std::floor(local.y);
      if (fx < margin || fx > 1 - margin || fy < margin || fy > 1 - margin) continue;
      int col = int(local.x), row = th - 1 - int(local.y);
      if (c.flipX) col = tw - 1 - col;
      if (c.flipY) row = th - 1 - row;
      ++checked;
      wrong += !near(f.image.pixel(px, py), picture.pixel(col, row), 2);
    }
  EXPECT_GT(checked, 300);
  EXPECT_EQ(wrong, 0) << "of " << checked;
}

INSTANTIATE_TEST_SUITE_P(DrawSprites, Stretched, ::testing::ValuesIn(kStretched),
                         [](const auto& info) { return testName(info.param.name); });

// A cover as the round fade shows it: black with a round window, 17 times its
// size. The largest step between neighbouring pixels tells blocks from a
// smooth edge.
int largestStep(const Image& img) {
  int step = 0;
  for (int y = 1; y < img.height(); ++y)
    for (int x = 1; x < img.width(); ++x) {
      const int here = img.pixel(x, y).g;
      step = std::max({step, std::abs(here - img.pixel(x - 1, y).g), std::abs(here - img.pixel(x, y - 1).g)});
    }
  return step;
}

TEST_F(DrawTest, PictureSampledSmoothlyShowsARoundEdgeWithoutBlocks) {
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

  canvas.draw(s, kWhite);
  EXPECT_EQ(largestStep(canvas.frame), 255) << "sampled by nearest texel, the edge is in blocks";
  s->getTexture()->setSmoothSampling(true);
  canvas.draw(s, kWhite);
  EXPECT_LE(largestStep(canvas.frame), 40) << "a smooth edge changes a little from pixel to pixel";
  EXPECT_TRUE(near(canvas.at(150, 100), kWhite)) << "the window is open: " << str(canvas.at(150, 100));
  EXPECT_TRUE(near(canvas.at(150, 190), kBlack)) << str(canvas.at(150, 190));
  EXPECT_TRUE(near(canvas.at(5, 5), kBlack)) << str(canvas.at(5, 5));
}

// A cover with a bit of everything: black, a round window, a soft-edged
// gradient patch and a band of plain colour.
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

const Placing kMagnified[] = {
    {"17 times across every edge", {100, 75}, 17, 17, 0, false, false, 1},
    {"8 and a half times, off centre", {60, 110}, 8.5f, 8.5f, 0, false, false, 1},
    {"4 times, mirrored both ways", {100, 75}, 4, 4, 0, true, true, 1},
    {"a half turn, 6 by 3 times", {120, 60}, 6, 3, 180, false, false, 1},
    {"1.3 times, faded", {100, 75}, 1.3f, 1.3f, 0, false, false, 0.6f},
    {"mirrored by a negative scale, 5 times", {90, 80}, -5, 5, 0, false, false, 1},
};

class Magnified : public DrawTest, public ::testing::WithParamInterface<Placing> {};

// A smoothly sampled picture many times its size, drawn in pieces (plain
// areas filled, transparent ones left out, the rest sampled), looks like the
// whole picture stretched: within sampling noise, every colour, opacity and
// mirror the same.
TEST_P(Magnified, PiecesMatchTheWholeStretchedPicture) {
  const Placing& c = GetParam();
  writePicture("cover.png", coverPicture());
  Sprite* s = placed("cover.png", c);
  ASSERT_NE(s, nullptr);
  s->getTexture()->setSmoothSampling(true);
  s->setColor(Color3B{255, 230, 200});
  const Frame whole = drawWith(false, s, 200, 150, true);
  const Frame pieces = drawWith(false, s, 200, 150);
  s->release();
  EXPECT_GT(pieces.drawn, 2000) << "little was drawn";
  // Rounding moves a pixel by a level or two here and there; more is a fault.
  int apart = 0;
  for (int y = 0; y < 150; ++y)
    for (int x = 0; x < 200; ++x) apart += !near(pieces.image.pixel(x, y), whole.image.pixel(x, y), 2);
  EXPECT_LE(apart, whole.drawn / 50) << "pixels more than two levels apart";
  const int few = 4 + whole.drawn / 200;
  EXPECT_LE(unmatched(pieces.image, whole.image), few);
  EXPECT_LE(unmatched(whole.image, pieces.image), few);
  EXPECT_LT(meanDifference(pieces.image, whole.image), 1.0);
}

INSTANTIATE_TEST_SUITE_P(DrawSprites, Magnified, ::testing::ValuesIn(kMagnified),
                         [](const auto& info) { return testName(info.param.name); });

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
  bool exact;  ///< Whole texels on whole pixels: the very same pixels.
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
      {"stretched and mirrored", {}, 120, 90, turned(0, -2, 1.5f, 250, 5), false, true, false},
      {"flipped", {}, 120, 90, turned(0, 1, 1, 40, 30), true, false, true},
      {"turned", {}, 120, 90, turned(30, 1.2f, 1.2f, 80, 0), true, true, false},
      {"part of it over the visible corner", Rect(60, 20, 40, 40), 40, 40, turned(0, 2, 2, 30, 30), false, false, true},
      {"part of it, flipped", Rect(70, 40, 50, 50), 50, 50, turned(0, 1, 1, 100, 60), true, true, true},
      {"part with nothing visible", Rect(0, 0, 40, 20), 40, 20, turned(0, 3, 3, 10, 10), false, false, true},
      {"off the left edge", {}, 120, 90, turned(0, 3, 3, -200, -60), false, false, true},
  };
  Texture* trimmed = Texture::createWithImage(layer(false));
  Texture* whole = Texture::createWithImage(layer(true));
  auto a = SdlRenderer::createSoftware(200, 150, Size(200, 150));
  auto b = SdlRenderer::createSoftware(200, 150, Size(200, 150));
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
    if (c.exact) {
      EXPECT_EQ(differing, 0) << c.name << " (" << shown << " pixels shown)";
    } else {
      // Cut where a texel meets a pixel's edge, a side may move by a pixel.
      EXPECT_LE(unmatched(one, two), 4 + shown / 50) << c.name;
      EXPECT_LE(unmatched(two, one), 4 + shown / 50) << c.name;
    }
  }
  int w = 0, h = 0;
  SDL_QueryTexture(a->textureFor(trimmed), nullptr, nullptr, &w, &h);
  EXPECT_EQ(w, 36) << "the block and a transparent texel each side";
  EXPECT_EQ(h, 24);
  SDL_QueryTexture(b->textureFor(whole), nullptr, nullptr, &w, &h);
  EXPECT_EQ(w, 120);
  trimmed->release();
  whole->release();
}
