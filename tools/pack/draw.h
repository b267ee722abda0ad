// Software drawing for the placeholder pictures: filled shapes with "over"
// blending on an RGBA surface (top-left origin, pixels), and labels with SDL_ttf.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace tlpack {

struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 255;
};

/// A colour of the given hue (0..360), saturation and value (0..1).
Rgba hsv(float h, float s, float v, uint8_t a = 255);
Rgba scaled(Rgba c, float k);  ///< Darker (< 1) or lighter (> 1), alpha kept.

class Canvas {
 public:
  Canvas(int w, int h);  ///< Transparent.
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  int width() const { return w_; }
  int height() const { return h_; }
  SDL_Surface* surface() const { return s_; }
  bool ok() const { return s_ != nullptr; }

  void blend(int x, int y, Rgba c);
  void fill(Rgba c);
  void fillRect(int x, int y, int w, int h, Rgba c);
  void fillRoundRect(int x, int y, int w, int h, int radius, Rgba c);
  void fillEllipse(float cx, float cy, float rx, float ry, Rgba c);
  /// Ring between two radii around a centre.
  void fillRing(float cx, float cy, float rOuter, float rInner, Rgba c);
  /// Clears (alpha 0) a disc: used to punch holes.
  void clearDisc(float cx, float cy, float r);
  void verticalGradient(Rgba top, Rgba bottom);
  void fillHeart(float cx, float cy, float size, Rgba c);
  void fillStar(float cx, float cy, float rOuter, float rInner, Rgba c);
  /// Copies src into this canvas at (x, y) with blending.
  void draw(SDL_Surface* src, int x, int y);

  bool savePng(const std::string& path) const;

 private:
  SDL_Surface* s_ = nullptr;
  int w_ = 0, h_ = 0;
};

/// Labels drawn with one TrueType font at a handful of sizes. SDL_ttf is not
/// thread-safe, so every rendering call is serialised by a mutex.
class LabelFont {
 public:
  bool open(const std::string& fontFile);
  ~LabelFont();
  /// Writes text centred in the box (wrapped, the largest size that fits);
  /// does nothing when even the smallest size does not fit.
  void drawCentred(Canvas& c, const std::string& text, int x, int y, int w, int h, Rgba colour,
                   Rgba shadow);

 private:
  std::vector<std::pair<int, TTF_Font*>> fonts_;  // ascending sizes
  std::mutex mutex_;
};

}  // namespace tlpack
