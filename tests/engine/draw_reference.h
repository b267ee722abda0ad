// The software renderer's drawing rules worked out the plain way, in double
// precision, pixel by pixel: the yardstick the drawing tests (and the screen
// benchmark's pixel figures) compare the renderer's fast paths with. Each
// pixel's centre is taken back into the picture; a copy whose texels land
// one to one on pixels shows the texel there; a straight one (not turned)
// covers the pixels whose centres it holds and samples bilinearly, its edge
// texels repeated; a turned or sheared one samples bilinearly with the
// texels around its source transparent, so it fades out past its edge. Tint
// and opacity multiply; premultiplied "over" blends; additive quads add.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "engine/data/texture.h"
#include "engine/render/renderer.h"

namespace drawref {

class ReferenceCanvas {
 public:
  /// w x h pixels over a canvas of `design` units.
  ReferenceCanvas(int w, int h, reef::Size design)
      : w_(w), h_(h), kx_(w / double(design.width)), ky_(h / double(design.height)), designH_(design.height),
        px_(size_t(w) * size_t(h)) {}

  void clear(reef::Color4B c) {
    const double a = c.a / 255.0;
    std::fill(px_.begin(), px_.end(), Px{c.r / 255.0 * a, c.g / 255.0 * a, c.b / 255.0 * a, a});
  }

  /// One quad of `picture` (null: a plain colour).
  void draw(const reef::Image* picture, const reef::Quad& q) {
    if (!(q.width > 0 && q.height > 0 && q.opacity > 0)) return;
    const reef::AffineTransform& m = q.world;
    // Local -> pixel: x = A lx + C ly + E, y = B lx + D ly + F.
    const double A = m.a * kx_, C = m.c * kx_, E = m.tx * kx_;
    const double B = -m.b * ky_, D = -m.d * ky_, F = (designH_ - m.ty) * ky_;
    const double det = A * D - B * C;
    if (!std::isfinite(det) || std::fabs(det) < 1e-12) return;
    const double op = std::clamp(double(q.opacity), 0.0, 1.0);
    const double tint[3] = {q.color.r / 255.0, q.color.g / 255.0, q.color.b / 255.0};
    double sx0 = 0, sy0 = 0, sw = 1, sh = 1;
    if (picture) {
      reef::Rect src = q.source;
      if (src.size.width <= 0 || src.size.height <= 0)
        src = reef::Rect(0, 0, float(picture->width()), float(picture->height()));
      sx0 = std::lround(src.origin.x), sy0 = std::lround(src.origin.y);
      sw = std::lround(src.size.width), sh = std::lround(src.size.height);
      if (sw <= 0 || sh <= 0) return;
    }
    // Pixels per texel along u (columns) and v (rows, down the picture).
    const double ux = A * q.width / sw * (q.flipX ? -1 : 1), uy = B * q.width / sw * (q.flipX ? -1 : 1);
    const double vx = -C * q.height / sh * (q.flipY ? -1 : 1), vy = -D * q.height / sh * (q.flipY ? -1 : 1);
    const double extent = std::max(sw, sh);
    auto zero = [&](double v) { return std::fabs(v) * extent < 0.25; };
    auto one = [&](double v) { return std::fabs(std::fabs(v) - 1) * extent < 0.25; };
    const bool diagonal = zero(uy) && zero(vx), across = zero(ux) && zero(vy);
    const bool straight = !picture || diagonal || across;
    const bool exact = picture && ((diagonal && one(ux) && one(vy)) || (across && one(uy) && one(vx)));
    // Texel (u, v) of pixel (x, y): local first.
    auto toTexel = [&](double x, double y, double& u, double& v) {
      const double dx = x - E, dy = y - F;
      const double lx = (D * dx - C * dy) / det, ly = (-B * dx + A * dy) / det;
      u = lx / q.width * sw;
      v = (1 - ly / q.height) * sh;
      if (q.flipX) u = sw - u;
      if (q.flipY) v = sh - v;
    };
    double snapX = 0, snapY = 0;
    if (exact) {
      // Texel centres on pixel centres: where texel (0, 0)'s centre lands, moved.
      const double lx = (q.flipX ? sw - 0.5 : 0.5) / sw * q.width, ly = (1 - (q.flipY ? sh - 0.5 : 0.5) / sh) * q.height;
      const double cx = A * lx + C * ly + E, cy = B * lx + D * ly + F;
      snapX = std::round(cx - 0.5) + 0.5 - cx;
      snapY = std::round(cy - 0.5) + 0.5 - cy;
    }
    auto texel = [&](int x, int y, bool clamp) -> Px {
      if (clamp) {
        x = std::clamp(x, 0, int(sw) - 1);
        y = std::clamp(y, 0, int(sh) - 1);
      } else if (x < 0 || y < 0 || x >= sw || y >= sh) {
        return Px{};
      }
      const int px = int(sx0) + x, py = int(sy0) + y;
      if (px < 0 || py < 0 || px >= picture->width() || py >= picture->height()) return Px{};
      const reef::Color4B c = picture->pixel(px, py);
      const double a = c.a / 255.0;
      return Px{c.r / 255.0 * a, c.g / 255.0 * a, c.b / 255.0 * a, a};
    };
    // The pixels it may touch.
    double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
    for (double lx : {0.0, double(q.width)})
      for (double ly : {0.0, double(q.height)}) {
        const double x = A * lx + C * ly + E, y = B * lx + D * ly + F;
        minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
      }
    const int x0 = std::max(0, int(std::floor(minX)) - 2), x1 = std::min(w_, int(std::ceil(maxX)) + 2);
    const int y0 = std::max(0, int(std::floor(minY)) - 2), y1 = std::min(h_, int(std::ceil(maxY)) + 2);
    for (int py = y0; py < y1; ++py)
      for (int px = x0; px < x1; ++px) {
        double u, v;
        toTexel(px + 0.5 - snapX, py + 0.5 - snapY, u, v);
        Px s;
        const bool inside = u >= 0 && v >= 0 && u < sw && v < sh;
        if (!picture) {
          if (!inside) continue;
          s = Px{1, 1, 1, 1};
        } else if (exact) {
          if (!inside) continue;
          s = texel(int(std::floor(u)), int(std::floor(v)), false);
        } else {
          if (straight && !inside) continue;
          const double fu = u - 0.5, fv = v - 0.5;
          const int tx = int(std::floor(fu)), ty = int(std::floor(fv));
          const double wx = fu - tx, wy = fv - ty;
          const Px tl = texel(tx, ty, straight), tr = texel(tx + 1, ty, straight);
          const Px bl = texel(tx, ty + 1, straight), br = texel(tx + 1, ty + 1, straight);
          for (int k = 0; k < 4; ++k) s[k] = (tl[k] * (1 - wx) + tr[k] * wx) * (1 - wy) + (bl[k] * (1 - wx) + br[k] * wx) * wy;
        }
        for (int k = 0; k < 3; ++k) s[k] *= tint[k] * op;
        s[3] *= op;
        Px& d = px_[size_t(py) * size_t(w_) + size_t(px)];
        for (int k = 0; k < 4; ++k) d[k] = q.additive ? std::min(1.0, s[k] + d[k]) : s[k] + d[k] * (1 - s[3]);
      }
  }

  /// Straight RGBA, rounded.
  reef::Image image() const {
    reef::Image out(w_, h_);
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x) {
        const Px& p = px_[size_t(y) * size_t(w_) + size_t(x)];
        const double a = p[3];
        auto c = [&](double v) { return uint8_t(std::lround(std::clamp(a > 0 ? v / a : 0.0, 0.0, 1.0) * 255)); };
        out.setPixel(x, y, reef::Color4B{c(p[0]), c(p[1]), c(p[2]), uint8_t(std::lround(a * 255))});
      }
    return out;
  }

 private:
  using Px = std::array<double, 4>;
  int w_, h_;
  double kx_, ky_, designH_;
  std::vector<Px> px_;
};

}  // namespace drawref
