// Render targets: a subtree drawn into a transparent picture at its place in
// the scene, drawing over earlier content, and saving it atomically.
#include <cstring>

#include "draw_fixtures.h"

using namespace reef;
using drawtest::DrawTest;
using drawtest::near;
using drawtest::str;

namespace {

namespace fs = std::filesystem;

// Pixel of a target's picture at canvas point (x, y), y upwards.
Color4B at(const RenderTarget* t, int x, int y) { return t->image().pixel(x, t->height() - 1 - y); }

// Sprites are centred on their position by default, so these 10x10 pictures reach five pixels to
// each side of it.
class DrawRenderTarget : public DrawTest {
 protected:
  void SetUp() override {
    DrawTest::SetUp();
    writePicture("red.png", solid(10, 10, kRed));
    writePicture("blue.png", solid(10, 10, kBlue));
  }
};

TEST_F(DrawRenderTarget, DrawsTheSubtreeAtItsPlaceOnTransparency) {
  RenderTarget* target = RenderTarget::create(200, 100);
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->image().width(), 200);
  EXPECT_EQ(target->image().height(), 100);
  EXPECT_EQ(at(target, 5, 5).a, 0) << "starts transparent";

  Scene* scene = Scene::create();
  Node* holder = Node::create();
  holder->setPosition(20, 0);  // the rendered node keeps its parent's transform
  scene->addChild(holder);
  Layer* layer = Layer::create();
  holder->addChild(layer);
  Sprite* red = Sprite::create("red.png");
  red->setPosition(100, 50);
  layer->addChild(red);
  Sprite* hidden = Sprite::create("blue.png");
  hidden->setPosition(50, 50);
  hidden->setVisible(false);
  layer->addChild(hidden);

  // Only the layer is handed over, yet its parent's offset counts: red lands at 20 + 100 = 120 and
  // covers x from 115 to 125. Were the layer treated as a root, red would sit around 100 and the
  // first check would find nothing.
  target->render(layer);
  EXPECT_TRUE(near(at(target, 120, 50), kRed)) << str(at(target, 120, 50));
  EXPECT_EQ(at(target, 100 - 6, 50).a, 0);
  // The hidden sprite would sit at 20 + 50 = 70 if it were drawn, so that is the point to look at.
  EXPECT_EQ(at(target, 70, 50).a, 0) << "hidden nodes stay out of the picture";
  EXPECT_EQ(at(target, 5, 95).a, 0);
}

TEST_F(DrawRenderTarget, RendersOverWhatIsThereUntilCleared) {
  RenderTarget* target = RenderTarget::create(100, 100);
  Sprite* a = Sprite::create("red.png");
  a->setPosition(30, 30);
  Sprite* b = Sprite::create("blue.png");
  b->setPosition(70, 70);
  target->render(a);
  // Rendering does not clear first. Red covers 25 to 35 and blue 65 to 75 on both axes, so they do
  // not overlap and red would be lost only if this call wiped the picture.
  target->render(b);
  EXPECT_TRUE(near(at(target, 30, 30), kRed));
  EXPECT_TRUE(near(at(target, 70, 70), kBlue));
  target->clear(Color4B{0, 255, 0, 255});
  EXPECT_TRUE(near(at(target, 30, 30), kGreen));
  target->render(nullptr);  // nothing to draw: nothing changes
  EXPECT_TRUE(near(at(target, 70, 70), kGreen));
}

TEST_F(DrawRenderTarget, SavesIntoTheWritableDirectory) {
  RenderTarget* target = RenderTarget::create(64, 48);
  Sprite* a = Sprite::create("red.png");
  a->setPosition(20, 20);
  a->setOpacity(128);
  target->render(a);
  EventLog::instance().clear();
  ASSERT_TRUE(target->saveToFile("Image_Save.png"));
  const std::string file = Files::instance().getWritablePath() + "Image_Save.png";
  auto saved = EventLog::instance().ofType("picture_saved");
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].str("path"), file);
  Image back;
  ASSERT_TRUE(Image::loadPng(file, back));
  ASSERT_EQ(back.width(), 64);
  ASSERT_EQ(back.height(), 48);
  // The size checks must come first, as this compares 64 * 48 * 4 = 12288 bytes of both buffers.
  // The match is exact, so the half-transparent sprite has to keep its colours and alpha through
  // the file.
  EXPECT_EQ(std::memcmp(back.data(), target->image().data(), 64 * 48 * 4), 0);
  EXPECT_EQ(at(target, 20, 20).a, 128);
  // Saving again replaces the picture whole; nothing else is left behind.
  target->clear(Color4B{0, 0, 255, 255});
  ASSERT_TRUE(target->saveToFile("Image_Save.png"));
  ASSERT_TRUE(Image::loadPng(file, back));
  EXPECT_TRUE(near(back.pixel(0, 0), kBlue));
  // Counts whatever lies in the folder, not just pictures, so a temporary file left by either save
  // would raise the total above one.
  int entries = 0;
  for (auto& e : fs::directory_iterator(Files::instance().getWritablePath())) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 1);
}

TEST_F(DrawRenderTarget, FailedSaveSaysSoOnceAndLeavesNoFile) {
  RenderTarget* target = RenderTarget::create(32, 32);
  const std::string dir = Files::instance().getWritablePath();
  // The name is taken by a folder: the picture cannot be put there.
  fs::create_directories(dir + "Image_Save.png");
  EventLog::instance().clear();
  clearLoggedMessages();
  EXPECT_FALSE(target->saveToFile("Image_Save.png"));
  EXPECT_EQ(messagesContaining("Image_Save.png"), 1);
  EXPECT_TRUE(EventLog::instance().ofType("picture_saved").empty());
  int entries = 0;
  for (auto& e : fs::directory_iterator(dir)) {
    // The folder that blocks the name must survive as a folder, and a single entry in all means no
    // partial file lies beside it.
    EXPECT_TRUE(e.is_directory()) << e.path();
    ++entries;
  }
  EXPECT_EQ(entries, 1);
  // A writable directory that has gone away.
  fs::remove_all(dir);
  clearLoggedMessages();
  EXPECT_FALSE(target->saveToFile("Image_Save.png"));
  EXPECT_EQ(messagesContaining("Image_Save.png"), 1);
  EXPECT_FALSE(fs::exists(dir));
}

TEST_F(DrawRenderTarget, BadSizesGiveNull) {
  // Zero width, zero height and a negative width are each refused with one message. The log is
  // emptied for each pair, or the counts would add up.
  for (auto [w, h] : {std::pair{0, 10}, std::pair{10, 0}, std::pair{-5, 5}}) {
    clearLoggedMessages();
    EXPECT_EQ(RenderTarget::create(w, h), nullptr) << w << "x" << h;
    EXPECT_EQ(loggedMessages().size(), 1u);
  }
}

TEST_F(DrawRenderTarget, ShowsItsPictureWhenPlacedInAScene) {
  RenderTarget* target = RenderTarget::create(20, 20);
  target->clear(Color4B{255, 0, 0, 255});
  target->setPosition(50, 50);
  drawtest::Canvas canvas(100, 100);
  canvas.draw(target);
  EXPECT_TRUE(near(canvas.at(50, 50), kRed));
  // The 20x20 target covers 40 to 60 on both axes, so (45, 45) is inside while 61 is just past its
  // right edge and shows the backdrop.
  EXPECT_TRUE(near(canvas.at(45, 45), kRed));
  EXPECT_TRUE(near(canvas.at(61, 50), kBlack));
  target->clear(Color4B{0, 0, 255, 255});
  canvas.draw(target);
  EXPECT_TRUE(near(canvas.at(50, 50), kBlue)) << "follows new content";
}

}  // namespace
