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
/// design unit) for `quad` of `picture` over `background`, worked out in
/// double precision pixel by pixel: each pixel's centre taken back into the
/// picture; a copy whose texels land one to one on pixels shows the texel
/// there; a straight one (not turned) covers the pixels whose centres it
/// holds and samples bilinearly, its edge texels repeated; a turned or
/// sheared one samples bilinearly with the texels around its source
/// transparent, so it fades out past its edge. Tint and opacity multiply,
/// premultiplied "over" blends.
inline reef::Image referenceDraw(const reef::Image& picture, const reef::Quad& q, int w, int h,
                                 reef::Color4B background) {
  reef::Image out(w, h);
  reef::Rect src = q.source;
  if (src.size.width <= 0 || src.size.height <= 0)
    src = reef::Rect(0, 0, float(picture.width()), float(picture.height()));
  const double sx0 = std::lround(src.origin.x), sy0 = std::lround(src.origin.y);
  const double sw = std::lround(src.size.width), sh = std::lround(src.size.height);
  // Pixel (x, y down) -> local (lx, ly up) -> texel (u, v).
  const reef::AffineTransform& m = q.world;
  const double det = double(m.a) * m.d - double(m.b) * m.c;
  // Texel -> pixel, to tell the kind of copy.
  const double ax = m.a * q.width / sw, bx = -m.b * q.width / sw;  // per texel along u
  const double ay = -m.c * q.height / sh, by = m.d * q.height / sh;  // per texel along v (rows down)
  const double extent = std::max(sw, sh);
  auto zero = [&](double v) { return std::fabs(v) * extent < 0.25; };
  auto one = [&](double v) { return std::fabs(std::fabs(v) - 1) * extent < 0.25; };
  const bool diagonal = zero(bx) && zero(ay), across = zero(ax) && zero(by);
  const bool straight = diagonal || across;
  const bool exact = (diagonal && one(ax) && one(by)) || (across && one(bx) && one(ay));
  auto texel = [&](int x, int y, bool clamp) -> std::array<double, 4> {
    // Premultiplied, 0..1.
    if (clamp) {
      x = std::clamp(x, 0, int(sw) - 1);
      y = std::clamp(y, 0, int(sh) - 1);
    } else if (x < 0 || y < 0 || x >= sw || y >= sh) {
      return {0, 0, 0, 0};
    }
    const reef::Color4B c = picture.pixel(int(sx0) + x, int(sy0) + y);
    const double a = c.a / 255.0;
    return {c.r / 255.0 * a, c.g / 255.0 * a, c.b / 255.0 * a, a};
  };
  // The exact copy's texel centres sit on pixel centres.
  double snapX = 0, snapY = 0;
  if (exact) {
    const double lx = q.flipX ? q.width - 0.5 * q.width / sw : 0.5 * q.width / sw;
    const double ly = q.flipY ? 0.5 * q.height / sh : q.height - 0.5 * q.height / sh;
    const double cx = m.a * lx + m.c * ly + m.tx, cy = h - (m.b * lx + m.d * ly + m.ty);
    snapX = std::round(cx - 0.5) + 0.5 - cx;
    snapY = std::round(cy - 0.5) + 0.5 - cy;
  }
  for (int py = 0; py < h; ++py)
    for (int px = 0; px < w; ++px) {
      const double cx = px + 0.5 - snapX, cy = h - (py + 0.5 - snapY);
      const double dx = cx - m.tx, dy = cy - m.ty;
      const double lx = (m.d * dx - m.c * dy) / det, ly = (-m.b * dx + m.a * dy) / det;
      double u = lx / q.width * sw, v = (1 - ly / q.height) * sh;
      if (q.flipX) u = sw - u;
      if (q.flipY) v = sh - v;
      std::array<double, 4> s{0, 0, 0, 0};
      if (exact) {
        if (u >= 0 && v >= 0 && u < sw && v < sh) s = texel(int(std::floor(u)), int(std::floor(v)), false);
      } else if (!straight || (u >= 0 && v >= 0 && u < sw && v < sh)) {
        const double fu = u - 0.5, fv = v - 0.5;
        const int x0 = int(std::floor(fu)), y0 = int(std::floor(fv));
        const double wx = fu - x0, wy = fv - y0;
        const auto tl = texel(x0, y0, straight), tr = texel(x0 + 1, y0, straight);
        const auto bl = texel(x0, y0 + 1, straight), br = texel(x0 + 1, y0 + 1, straight);
        for (int k = 0; k < 4; ++k)
          s[size_t(k)] = (tl[size_t(k)] * (1 - wx) + tr[size_t(k)] * wx) * (1 - wy) +
                         (bl[size_t(k)] * (1 - wx) + br[size_t(k)] * wx) * wy;
      }
      const double op = std::clamp(double(q.opacity), 0.0, 1.0);
      const double tint[3] = {q.color.r / 255.0, q.color.g / 255.0, q.color.b / 255.0};
      for (int k = 0; k < 3; ++k) s[size_t(k)] *= tint[k] * op;
      s[3] *= op;
      const double under[3] = {background.r / 255.0, background.g / 255.0, background.b / 255.0};
      double rgb[3];
      for (int k = 0; k < 3; ++k)
        rgb[k] = q.additive ? std::min(1.0, s[size_t(k)] + under[k]) : s[size_t(k)] + under[k] * (1 - s[3]);
      out.setPixel(px, py, reef::Color4B{uint8_t(std::lround(rgb[0] * 255)), uint8_t(std::lround(rgb[1] * 255)),
                                         uint8_t(std::lround(rgb[2] * 255)), background.a});
    }
  return out;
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
