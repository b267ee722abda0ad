// Screenshots painted beside the run: pictures decoded side by side (a
// frame's new pictures when it is taken), frames drawn, encoded and written
// on painters of their own: the same pixels, reports and files as drawing
// each frame at once.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "draw_fixtures.h"
#include "engine/render/png.h"
#include "engine/render/shot_painter.h"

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

// What a frame showed when it was taken, drawn at once on a renderer of
// this thread: the picture the painter's file must hold.
struct Taken {
  std::string file;
  Image expected;
};

// Frames taken while the scene changes between them (a sprite moved, a
// picture's pixels changed in memory, a sprite and its picture gone before
// the frame is painted) hold what was on screen when each was taken, on
// several painters at once; a broken picture is reported once, by this
// thread, when the frame showing it is taken.
TEST_F(DeferredPictures, FramesPaintedBesideTheRunShowWhatWasOnScreenWhenTaken) {
  Node* root = Node::create();
  root->retain();
  std::vector<Sprite*> sprites;
  for (int i = 0; i < 6; ++i) {
    const std::string name = "p" + std::to_string(i) + ".png";
    writePicture(name, gradient(30, 24, i));
    Sprite* s = Sprite::create(name);
    ASSERT_NE(s, nullptr);
    s->setPosition(20.f + 9 * i, 20.f + 5 * i);  // each overlaps the last
    s->setRotation(i == 3 ? 30.f : 0.f);
    root->addChild(s);
    sprites.push_back(s);
  }
  writeCutPicture("cut.png");
  Sprite* broken = Sprite::create("cut.png");
  ASSERT_NE(broken, nullptr);
  broken->setPosition(70, 50);
  root->addChild(broken);
  if (Label* label = Label::create("beside", "", 12)) {
    label->setPosition(40, 70);
    root->addChild(label);
  }
  RefPtr<Texture> changing(Texture::createWithImage(solid(10, 10, kRed)));
  changing->release();
  Sprite* marker = Sprite::createWithTexture(changing.get());
  ASSERT_NE(marker, nullptr);
  marker->setPosition(85, 15);
  root->addChild(marker);

  const std::string dir = rootDir() + "/shots";
  std::filesystem::create_directories(dir);
  Canvas atOnce(100, 80);
  std::vector<Taken> taken;
  auto drawRoot = [&](Renderer& r) {
    r.beginFrame(kBlack);
    root->visit(r, AffineTransform::identity(), 1.0f);
    r.endFrame();
  };
  {
    ShotPainter painter(100, 80, Size(100, 80), 3);
    for (int frame = 0; frame < 8; ++frame) {
      SCOPED_TRACE(frame);
      sprites[1]->setPosition(20.f + frame * 4, 30.f);
      if (frame == 3) changing->mutableImage() = solid(10, 10, kGreen);
      const std::string file = dir + "/f" + std::to_string(frame) + ".png";
      painter.take(drawRoot, file);
      EXPECT_EQ(missing("cut.png"), 1) << "reported when the first frame is taken";
      taken.push_back({file, atOnce.draw(root, kBlack)});
      if (frame == 5) {
        // Gone, with its picture, before the frames showing it are painted.
        sprites[4]->removeFromParent();
        AutoreleasePool::drain();
        TextureCache::instance().removeUnusedTextures();
        EXPECT_EQ(TextureCache::instance().find("p4.png"), nullptr);
      }
    }
    EXPECT_EQ(painter.painters(), 3u);
    EXPECT_EQ(painter.finish(), 0);
  }
  for (const Taken& t : taken) {
    SCOPED_TRACE(t.file);
    Image back;
    ASSERT_TRUE(Image::loadPng(t.file, back));
    EXPECT_TRUE(samePixels(back, t.expected));
  }
  EXPECT_EQ(taken[2].expected.pixel(85, 79 - 15).r, 255) << "red before the change";
  EXPECT_EQ(taken[3].expected.pixel(85, 79 - 15).g, 255) << "green after it";
  EXPECT_EQ(messagesContaining("cut.png"), 1);
  root->release();
}

// Files are written in the order their frames were taken: a path taken twice
// holds the later frame. One that cannot be written is counted and reported
// once (by the caller's thread), and the ones after it are still written.
TEST_F(DrawTest, PaintedFramesAreWrittenInOrderAndFailuresCountedOnce) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(rootDir()) / "shots";
  fs::create_directories(dir);
  fs::create_directories(dir / "taken.png");  // a folder where a file would go
  struct Shot {
    std::string name;
    Color4B colour;
    bool writable;
  };
  const std::vector<Shot> shots = {
      {"a.png", kRed, true},   {"b.png", kGreen, true}, {"taken.png", kBlue, false}, {"same.png", kRed, true},
      {"c.png", kBlue, true},  {"same.png", kGreen, true}, {"no/such/f.png", kRed, false}, {"same.png", kWhite, true},
      {"g.png", kWhite, true},
  };
  auto clearTo = [](Color4B c) {
    return [c](Renderer& r) {
      r.beginFrame(c);
      r.endFrame();
    };
  };
  for (unsigned painters : {1u, 4u}) {
    SCOPED_TRACE(painters);
    ShotPainter painter(64, 48, Size(64, 48), painters);
    for (const Shot& s : shots) painter.take(clearTo(s.colour), (dir / s.name).string());
    EXPECT_EQ(painter.finish(), 2);
    EXPECT_EQ(painter.finish(), 0) << "counted once";
    for (const Shot& s : shots) {
      SCOPED_TRACE(s.name);
      if (!s.writable) continue;
      Image back;
      ASSERT_TRUE(Image::loadPng((dir / s.name).string(), back));
      EXPECT_TRUE(samePixels(back, solid(64, 48, s.name == "same.png" ? kWhite : s.colour)));
    }
    EXPECT_TRUE(fs::is_directory(dir / "taken.png"));

    // Taken again after a finish, and finished by going away.
    painter.take(clearTo(kBlue), (dir / "later.png").string());
  }
  EXPECT_EQ(messagesContaining("taken.png"), 2);
  EXPECT_EQ(messagesContaining("no/such/f.png"), 2);
  Image later;
  ASSERT_TRUE(Image::loadPng((dir / "later.png").string(), later));
  EXPECT_TRUE(samePixels(later, solid(64, 48, kBlue)));
}

// A frame larger than the memory this process may use is not painted: a
// failure counted and reported once, nothing allocated for it, and the run
// goes on (the frames of another painter are written).
TEST_F(DrawTest, AFrameTheMachineCannotHoldIsACountedFailure) {
  const int side = 1 << 20;  // four terabytes of pixels
  EXPECT_EQ(ShotPainter::paintersFor(side, side), 0u);
  EXPECT_GE(ShotPainter::paintersFor(64, 48), 1u);
  const std::string path = rootDir() + "/huge.png";
  {
    ShotPainter painter(side, side, Size(1024, 768));
    painter.take(
        [](Renderer& r) {
          r.beginFrame(kRed);
          r.endFrame();
        },
        path);
    EXPECT_EQ(painter.finish(), 1);
    EXPECT_EQ(painter.finish(), 0) << "counted once";
  }
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(messagesContaining("no memory to paint"), 1);
}
