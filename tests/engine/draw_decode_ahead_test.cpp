// Pictures decoded side by side (a frame's new pictures before it is drawn)
// and frames written as PNG files on a thread of their own: the same pixels,
// reports and files as doing it all in turn.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "draw_fixtures.h"
#include "engine/render/png.h"
#include "engine/render/sdl_renderer.h"

using namespace reef;
using drawtest::Canvas;
using drawtest::DrawTest;
using drawtest::str;

namespace {

bool samePixels(const Image& a, const Image& b) {
  return a.width() == b.width() && a.height() == b.height() &&
         std::equal(a.data(), a.data() + size_t(a.width()) * a.height() * 4, b.data());
}

// A picture that is not one colour: rows fading, a transparent corner.
Image gradient(int w, int h, int seed) {
  Image image(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      image.setPixel(x, y, Color4B{uint8_t(x * 255 / w), uint8_t(y * 255 / h), uint8_t(seed * 60),
                                   uint8_t(x + y < 4 ? 0 : 255)});
  return image;
}

struct DeferredPictures : DrawTest {
  void SetUp() override {
    DrawTest::SetUp();
    TextureCache::instance().setDeferredDecoding(true);
  }
  void TearDown() override {
    TextureCache::instance().setDeferredDecoding(false);
    DrawTest::TearDown();
  }
  // A PNG cut after its header: it loads at its size and fails to decode.
  void writeCutPicture(const std::string& name) {
    writePicture("whole.png", solid(40, 30, kBlue));
    std::ifstream in(path("whole.png"), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 60u);
    writeText(name, bytes.substr(0, 60));
  }
  static int missing(const std::string& name) {
    int n = 0;
    for (const Event& e : EventLog::instance().ofType("asset_missing"))
      if (e.str("name") == name) ++n;
    return n;
  }
};

}  // namespace

// Each kind of picture a frame meets: never decoded, decoded and let go (read
// from its file again), made in memory, cut short, and the same one twice.
TEST_F(DeferredPictures, DecodedTogetherTheyHoldWhatDecodingEachInTurnGives) {
  for (int i = 0; i < 6; ++i) writePicture("p" + std::to_string(i) + ".png", gradient(30 + i, 20 + i, i));
  writePicture("opaque.png", solid(12, 8, kGreen));
  writeCutPicture("cut.png");
  TextureCache& cache = TextureCache::instance();
  std::vector<const Texture*> together;
  std::vector<Image> expected;
  for (int i = 0; i < 6; ++i) {
    const std::string name = "p" + std::to_string(i) + ".png";
    Image one;
    ASSERT_TRUE(Image::loadPng(path(name), one));
    expected.push_back(one);
    together.push_back(cache.addImage(name));
  }
  Texture* released = cache.addImage("opaque.png");
  ASSERT_TRUE(released->opaque());  // decodes it
  released->releasePixels();
  ASSERT_FALSE(released->hasPixels());
  Texture* cut = cache.addImage("cut.png");
  ASSERT_NE(cut, nullptr);
  RefPtr<Texture> made(Texture::createWithImage(solid(4, 4, kRed)));
  made->release();  // the RefPtr holds it
  together.insert(together.end(), {released, cut, made.get(), together[2], nullptr});
  for (const Texture* t : together)
    if (t && t != made.get()) {
      ASSERT_FALSE(t->hasPixels());
    }

  Texture::decodeTogether(together);

  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(together[size_t(i)]->hasPixels());
    EXPECT_TRUE(samePixels(together[size_t(i)]->image(), expected[size_t(i)]));
    EXPECT_FALSE(together[size_t(i)]->opaque()) << "a transparent corner";
  }
  EXPECT_TRUE(released->hasPixels());
  EXPECT_TRUE(samePixels(released->image(), solid(12, 8, kGreen)));
  EXPECT_TRUE(released->opaque());
  EXPECT_TRUE(cut->hasPixels());
  EXPECT_EQ(cut->width(), 40);
  EXPECT_EQ(cut->image().pixel(20, 15).a, 0) << "the cut picture stays transparent";
  EXPECT_FALSE(cut->opaque());
  EXPECT_TRUE(samePixels(made->image(), solid(4, 4, kRed)));
  EXPECT_EQ(missing("cut.png"), 1);
  EXPECT_EQ(messagesContaining("cut.png"), 1);
  EXPECT_EQ(messagesContaining("p2.png"), 0);

  // Once decoded (or failed), nothing decodes or reports again.
  Texture::decodeTogether(together);
  EXPECT_EQ(missing("cut.png"), 1);
  EXPECT_EQ(messagesContaining("cut.png"), 1);
}

// A renderer holding a frame's quads until it ends draws the same frame
// (overlaps in order, a broken picture transparent and reported once), and
// the frames after it too, when the pictures' pixels have been let go.
TEST_F(DeferredPictures, FramesHeldToDecodeAheadAreTheFramesDrawnAtOnce) {
  Node* root = Node::create();
  for (int i = 0; i < 6; ++i) {
    const std::string name = "p" + std::to_string(i) + ".png";
    writePicture(name, gradient(30, 24, i));
    Sprite* s = Sprite::create(name);
    ASSERT_NE(s, nullptr);
    s->setPosition(20.f + 9 * i, 20.f + 5 * i);  // each overlaps the last
    s->setRotation(i == 3 ? 30.f : 0.f);
    root->addChild(s);
  }
  writeCutPicture("cut.png");
  Sprite* broken = Sprite::create("cut.png");
  ASSERT_NE(broken, nullptr);
  broken->setPosition(70, 50);
  root->addChild(broken);
  Label* label = Label::create("ahead", "", 12);
  if (label) {
    label->setPosition(40, 70);
    root->addChild(label);
  }

  auto ahead = SdlRenderer::createSoftware(100, 80, Size(100, 80));
  ASSERT_NE(ahead, nullptr);
  ahead->setDecodeAhead(true);
  Canvas held(100, 80);
  held.renderer = std::move(ahead);
  Canvas atOnce(100, 80);
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame);
    const Image first = held.draw(root, kBlack);
    const Image second = atOnce.draw(root, kBlack);
    EXPECT_TRUE(samePixels(first, second));
    EXPECT_TRUE(drawtest::near(held.at(20.f + 9 * 5, 20.f + 5 * 5), second.pixel(65, 79 - 45)))
        << str(held.at(65, 45));
    EXPECT_NE(held.at(20, 20).r + held.at(20, 20).g, 0) << "the first picture shows";
  }
  EXPECT_EQ(missing("cut.png"), 1);
  EXPECT_EQ(messagesContaining("cut.png"), 1);

  // A frame begun again before it ended draws none of its quads.
  held.renderer->beginFrame(kWhite);
  root->visit(*held.renderer, AffineTransform::identity(), 1.0f);
  held.renderer->beginFrame(kWhite);
  held.renderer->endFrame();
  Image blank;
  ASSERT_TRUE(held.renderer->readPixels(blank));
  EXPECT_TRUE(samePixels(blank, solid(100, 80, kWhite)));
}

// Frames written on the writer's thread: every file complete once finish
// returns, in any number; one that cannot be written is counted and reported
// once (by the caller's thread), and the ones after it are still written.
TEST_F(DrawTest, FramesWrittenOnTheirOwnThreadAreCompleteAfterFinish) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(rootDir()) / "shots";
  fs::create_directories(dir);
  fs::create_directories(dir / "taken.png");  // a folder where a file would go
  struct Shot {
    std::string name;
    bool writable;
  };
  const std::vector<Shot> shots = {{"a.png", true},         {"b.png", true},  {"taken.png", false},
                                   {"c.png", true},         {"d.png", true},  {"e.png", true},
                                   {"no/such/f.png", false}, {"g.png", true}};
  std::vector<Image> images;
  for (size_t i = 0; i < shots.size(); ++i) images.push_back(gradient(64 + int(i), 48, int(i)));
  {
    PngWriter writer;
    for (size_t i = 0; i < shots.size(); ++i) writer.write(images[i], (dir / shots[i].name).string());
    EXPECT_EQ(writer.finish(), 2);
    for (size_t i = 0; i < shots.size(); ++i) {
      SCOPED_TRACE(shots[i].name);
      EXPECT_EQ(messagesContaining(shots[i].name), shots[i].writable ? 0 : 1);
      if (!shots[i].writable) continue;
      Image back;
      ASSERT_TRUE(Image::loadPng((dir / shots[i].name).string(), back));
      EXPECT_TRUE(samePixels(back, images[i]));
    }
    EXPECT_TRUE(fs::is_directory(dir / "taken.png"));
    EXPECT_EQ(writer.finish(), 0) << "counted once";

    // Written again after a finish, and finished by going away.
    writer.write(images[0], (dir / "later.png").string());
  }
  Image later;
  ASSERT_TRUE(Image::loadPng((dir / "later.png").string(), later));
  EXPECT_TRUE(samePixels(later, images[0]));
}
