// Helpers for the drawing tests: a temporary resource root with small
// pictures, skeletons and particle files written by the test, and an
// off-screen renderer to look at what was drawn.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "draw_reference.h"
#include "engine/reef.h"

namespace drawtest {

namespace fs = std::filesystem;

/// A fresh resource root (and writable directory "out/" inside it) per test;
/// engine singletons are reset around it.
class DrawTest : public ::testing::Test {
 public:
  static constexpr reef::Color4B kRed{255, 0, 0, 255};
  static constexpr reef::Color4B kGreen{0, 255, 0, 255};
  static constexpr reef::Color4B kBlue{0, 0, 255, 255};
  static constexpr reef::Color4B kWhite{255, 255, 255, 255};
  static constexpr reef::Color4B kBlack{0, 0, 0, 255};

 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "tl-draw-XXXXXX").string();
    char* made = ::mkdtemp(tmpl.data());
    ASSERT_NE(made, nullptr);
    root_ = made;
    reef::Files::instance().setResourceRoot(root_);
    reef::Files::instance().setWritablePath(root_ + "/out");
    reef::TextureCache::instance().removeAllTextures();
    reef::EventLog::instance().clear();
    reef::setMessagesMuted(true);
    reef::clearLoggedMessages();
    reef::Random::instance().seed(7);
  }

  void TearDown() override {
    reef::Director::instance().reset();
    reef::TextureCache::instance().removeAllTextures();
    reef::AutoreleasePool::drain();
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  const std::string& rootDir() const { return root_; }
  std::string path(const std::string& name) const { return root_ + "/" + name; }

  void writeText(const std::string& name, const std::string& text) const {
    fs::create_directories(fs::path(path(name)).parent_path());
    std::ofstream(path(name), std::ios::binary) << text;
  }

  void writePicture(const std::string& name, const reef::Image& image) const {
    fs::create_directories(fs::path(path(name)).parent_path());
    ASSERT_TRUE(image.savePng(path(name))) << name;
  }

  static reef::Image solid(int w, int h, reef::Color4B c) {
    reef::Image image(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) image.setPixel(x, y, c);
    return image;
  }

  /// Four quadrants: top-left red, top-right green, bottom-left blue, bottom-right white.
  static reef::Image quadrants(int w, int h) {
    reef::Image image(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        bool right = x >= w / 2, bottom = y >= h / 2;
        reef::Color4B c = !bottom ? (right ? kGreen : kRed) : (right ? kWhite : kBlue);
        image.setPixel(x, y, c);
      }
    return image;
  }

  /// Messages logged since SetUp that contain `part`.
  static int messagesContaining(const std::string& part) {
    int n = 0;
    for (const std::string& m : reef::loggedMessages())
      if (m.find(part) != std::string::npos) ++n;
    return n;
  }


 private:
  std::string root_;
};

/// Off-screen canvas of w x h design units (one pixel each).
struct Canvas {
  std::unique_ptr<reef::Renderer> renderer;
  reef::Image frame;
  int w, h;

  Canvas(int width, int height) : w(width), h(height) {
    renderer = reef::makeSoftwareRenderer(w, h, reef::Size(float(w), float(h)));
  }

  /// Clears to `background`, draws `node`'s subtree at its own position, reads the frame.
  const reef::Image& draw(reef::Node* node, reef::Color4B background = {0, 0, 0, 255}) {
    renderer->beginFrame(background);
    if (node) node->visit(*renderer, reef::AffineTransform::identity(), 1.0f);
    renderer->endFrame();
    frame = reef::Image();
    EXPECT_TRUE(renderer->readPixels(frame));
    return frame;
  }

  /// Pixel at canvas point (x, y), y upwards, sampled at the pixel's centre.
  reef::Color4B at(float x, float y) const { return frame.pixel(int(x), h - 1 - int(y)); }
};

/// The quads a subtree hands the renderer (textures held while kept).
class QuadRecorder : public reef::Renderer {
 public:
  struct Drawn {
    reef::RefPtr<reef::Texture> texture;
    reef::Quad quad;
  };
  explicit QuadRecorder(reef::Size size) : size_(size) {}
  void beginFrame(reef::Color4B) override { drawn.clear(); }
  void drawQuad(reef::Texture* t, const reef::Quad& q) override { drawn.push_back({reef::RefPtr<reef::Texture>(t), q}); }
  void endFrame() override {}
  bool readPixels(reef::Image&) override { return false; }
  reef::Size outputSize() const override { return size_; }
  std::vector<Drawn> drawn;

 private:
  reef::Size size_;
};

/// What the software renderer's rules put on a w x h canvas (one pixel a
/// design unit) for `quad` of `picture` over `background` (draw_reference.h).
inline reef::Image referenceDraw(const reef::Image& picture, const reef::Quad& q, int w, int h,
                                 reef::Color4B background) {
  drawref::ReferenceCanvas canvas(w, h, reef::Size(float(w), float(h)));
  canvas.clear(background);
  canvas.draw(&picture, q);
  return canvas.image();
}

/// How far two frames are apart: the mean difference per channel (0..255)
/// and the share of pixels with a channel more than 32 apart.
struct Apart {
  double mean = 0, share = 0;
  int most = 0;  ///< The largest channel difference.
};
inline Apart apart(const reef::Image& a, const reef::Image& b) {
  Apart d;
  long sum = 0, far = 0;
  const int n = a.width() * a.height();
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const reef::Color4B p = a.pixel(x, y), q = b.pixel(x, y);
      const int diff[3] = {std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)};
      sum += diff[0] + diff[1] + diff[2];
      const int most = std::max({diff[0], diff[1], diff[2]});
      d.most = std::max(d.most, most);
      far += most > 32;
    }
  d.mean = double(sum) / (3.0 * n);
  d.share = double(far) / n;
  return d;
}

inline bool near(reef::Color4B a, reef::Color4B b, int tolerance = 2) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance && std::abs(a.a - b.a) <= tolerance;
}

inline std::string str(reef::Color4B c) {
  return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," +
         std::to_string(c.a) + ")";
}

}  // namespace drawtest
