/*
 * Rasterises shapes and labels pixel by pixel into an SDL surface. The curved shapes clip their
 * bounding box to the canvas, test pixel centres against a formula and pass the hits to blend(),
 * which composites and checks bounds itself. Text takes the same path: SDL_ttf renders it to a
 * temporary surface, which Canvas::draw() blends in. A Canvas must report ok() before anything is
 * drawn on it, and a LabelFont must be opened before it can write.
 */
#include "draw.h"

#include <SDL_image.h>

#include <algorithm>
#include <cmath>

namespace tlpack {

Rgba hsv(float h, float s, float v, uint8_t a) {
  // The second fmod brings negative hues into range: -30 becomes 330.
  h = std::fmod(std::fmod(h, 360.0f) + 360.0f, 360.0f);
  // c is the spread between the strongest and weakest channel, x the middle channel, and m is
  // added to all three. Hue 210 with s = v = 1 gives c = 1, x = 0.5, m = 0, so the fourth branch
  // yields (0, 127, 255).
  float c = v * s, x = c * (1 - std::fabs(std::fmod(h / 60.0f, 2.0f) - 1)), m = v - c;
  float r = 0, g = 0, b = 0;
  if (h < 60) { r = c; g = x; }
  else if (h < 120) { r = x; g = c; }
  else if (h < 180) { g = c; b = x; }
  else if (h < 240) { g = x; b = c; }
  else if (h < 300) { r = x; b = c; }
  else { r = c; b = x; }
  auto u = [&](float f) { return static_cast<uint8_t>(std::clamp((f + m) * 255.0f, 0.0f, 255.0f)); };
  return {u(r), u(g), u(b), a};
}

Rgba scaled(Rgba c, float k) {
  auto f = [&](uint8_t v) {
    // Above 1 the channel covers part of its remaining distance to 255, reaching white at 2. For
    // 200, k = 0.5 gives 100 and k = 1.5 gives 227.
    float out = k <= 1 ? v * k : v + (255 - v) * (k - 1);
    return static_cast<uint8_t>(std::clamp(out, 0.0f, 255.0f));
  };
  return {f(c.r), f(c.g), f(c.b), c.a};
}

Canvas::Canvas(int w, int h) : w_(w), h_(h) {
  // RGBA32 names a byte order, so p[0] to p[3] are r, g, b, a on any platform; the pixel code here
  // depends on that.
  s_ = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  if (s_) SDL_FillRect(s_, nullptr, 0);
}

Canvas::~Canvas() {
  if (s_) SDL_FreeSurface(s_);
}

void Canvas::blend(int x, int y, Rgba c) {
  if (x < 0 || y < 0 || x >= w_ || y >= h_ || c.a == 0) return;
  auto* p = static_cast<uint8_t*>(s_->pixels) + y * s_->pitch + x * 4;
  if (c.a == 255) {
    p[0] = c.r; p[1] = c.g; p[2] = c.b; p[3] = 255;
    return;
  }
  // Porter-Duff "over" on straight (non-premultiplied) colour.
  float sa = c.a / 255.0f, da = p[3] / 255.0f;
  // Dividing by oa in mix() undoes the alpha weighting, so over a fully transparent pixel (da = 0)
  // the source colour is not darkened.
  float oa = sa + da * (1 - sa);
  if (oa <= 0) return;
  auto mix = [&](uint8_t s, uint8_t d) {
    return static_cast<uint8_t>(std::clamp((s * sa + d * da * (1 - sa)) / oa, 0.0f, 255.0f));
  };
  p[0] = mix(c.r, p[0]); p[1] = mix(c.g, p[1]); p[2] = mix(c.b, p[2]);
  p[3] = static_cast<uint8_t>(std::clamp(oa * 255.0f, 0.0f, 255.0f));
}

void Canvas::fill(Rgba c) { fillRect(0, 0, w_, h_, c); }

void Canvas::fillRect(int x, int y, int w, int h, Rgba c) {
  int x0 = std::max(0, x), y0 = std::max(0, y), x1 = std::min(w_, x + w), y1 = std::min(h_, y + h);
  for (int yy = y0; yy < y1; ++yy)
    for (int xx = x0; xx < x1; ++xx) blend(xx, yy, c);
}

void Canvas::fillRoundRect(int x, int y, int w, int h, int radius, Rgba c) {
  // std::clamp needs its low bound no greater than its high one, so the radius is held to half the
  // shorter side: a 10 by 40 box with radius 8 gets 5.
  radius = std::max(0, std::min(radius, std::min(w, h) / 2));
  int x0 = std::max(0, x), y0 = std::max(0, y), x1 = std::min(w_, x + w), y1 = std::min(h_, y + h);
  for (int yy = y0; yy < y1; ++yy) {
    for (int xx = x0; xx < x1; ++xx) {
      float px = xx + 0.5f, py = yy + 0.5f;
      // (cx, cy) is the nearest point of the rectangle inset by radius. Beside a straight edge
      // only one of dx and dy is non-zero, so the distance test cuts nothing but the corners.
      float cx = std::clamp(px, float(x + radius), float(x + w - radius));
      float cy = std::clamp(py, float(y + radius), float(y + h - radius));
      float dx = px - cx, dy = py - cy;
      if (dx * dx + dy * dy <= float(radius) * radius) blend(xx, yy, c);
    }
  }
}

void Canvas::fillEllipse(float cx, float cy, float rx, float ry, Rgba c) {
  if (rx <= 0 || ry <= 0) return;
  int x0 = std::max(0, int(cx - rx)), x1 = std::min(w_, int(cx + rx) + 1);
  int y0 = std::max(0, int(cy - ry)), y1 = std::min(h_, int(cy + ry) + 1);
  for (int yy = y0; yy < y1; ++yy) {
    for (int xx = x0; xx < x1; ++xx) {
      float dx = (xx + 0.5f - cx) / rx, dy = (yy + 0.5f - cy) / ry;
      if (dx * dx + dy * dy <= 1) blend(xx, yy, c);
    }
  }
}

void Canvas::fillRing(float cx, float cy, float ro, float ri, Rgba c) {
  int x0 = std::max(0, int(cx - ro)), x1 = std::min(w_, int(cx + ro) + 1);
  int y0 = std::max(0, int(cy - ro)), y1 = std::min(h_, int(cy + ro) + 1);
  for (int yy = y0; yy < y1; ++yy) {
    for (int xx = x0; xx < x1; ++xx) {
      float dx = xx + 0.5f - cx, dy = yy + 0.5f - cy, d2 = dx * dx + dy * dy;
      if (d2 <= ro * ro && d2 >= ri * ri) blend(xx, yy, c);
    }
  }
}

void Canvas::clearDisc(float cx, float cy, float r) {
  int x0 = std::max(0, int(cx - r)), x1 = std::min(w_, int(cx + r) + 1);
  int y0 = std::max(0, int(cy - r)), y1 = std::min(h_, int(cy + r) + 1);
  for (int yy = y0; yy < y1; ++yy) {
    for (int xx = x0; xx < x1; ++xx) {
      float dx = xx + 0.5f - cx, dy = yy + 0.5f - cy;
      if (dx * dx + dy * dy <= r * r) {
        // Written directly because blend() ignores alpha 0 and cannot reduce coverage. The loop
        // bounds alone keep p inside the surface.
        auto* p = static_cast<uint8_t*>(s_->pixels) + yy * s_->pitch + xx * 4;
        p[0] = p[1] = p[2] = p[3] = 0;
      }
    }
  }
}

void Canvas::verticalGradient(Rgba top, Rgba bottom) {
  for (int yy = 0; yy < h_; ++yy) {
    // A one-row canvas takes the top colour instead of dividing by zero.
    float t = h_ > 1 ? float(yy) / (h_ - 1) : 0;
    Rgba c{uint8_t(top.r + (bottom.r - top.r) * t), uint8_t(top.g + (bottom.g - top.g) * t),
           uint8_t(top.b + (bottom.b - top.b) * t), uint8_t(top.a + (bottom.a - top.a) * t)};
    for (int xx = 0; xx < w_; ++xx) blend(xx, yy, c);
  }
}

void Canvas::fillHeart(float cx, float cy, float size, Rgba c) {
  // Implicit heart curve (x^2 + y^2 - 1)^3 - x^2 y^3 <= 0, y up.
  int x0 = std::max(0, int(cx - size)), x1 = std::min(w_, int(cx + size) + 1);
  int y0 = std::max(0, int(cy - size)), y1 = std::min(h_, int(cy + size) + 1);
  for (int yy = y0; yy < y1; ++yy) {
    for (int xx = x0; xx < x1; ++xx) {
      // Converts to curve units with y flipped. The 0.85 and 0.15 keep the heart inside the
      // scanned box: its lowest point, y = -1, lands 1.15 * 0.85 = 0.98 sizes below cy.
      float x = (xx + 0.5f - cx) / (size * 0.85f), y = -(yy + 0.5f - cy) / (size * 0.85f) + 0.15f;
      float a = x * x + y * y - 1;
      if (a * a * a - x * x * y * y * y <= 0) blend(xx, yy, c);
    }
  }
}

void Canvas::fillStar(float cx, float cy, float ro, float ri, Rgba c) {
  int x0 = std::max(0, int(cx - ro)), x1 = std::min(w_, int(cx + ro) + 1);
  int y0 = std::max(0, int(cy - ro)), y1 = std::min(h_, int(cy + ro) + 1);
  const float pi = 3.14159265f;
  for (int yy = y0; yy < y1; ++yy) {
    for (int xx = x0; xx < x1; ++xx) {
      float dx = xx + 0.5f - cx, dy = yy + 0.5f - cy;
      float r = std::sqrt(dx * dx + dy * dy);
      float ang = std::atan2(dy, dx) + pi / 2;
      // Position within one fifth of a turn, from 0 to 1, with angle 0 pointing straight up. ang
      // can be as low as -pi/2, hence the second fmod.
      float seg = std::fmod(std::fmod(ang, 2 * pi / 5) + 2 * pi / 5, 2 * pi / 5) / (2 * pi / 5);
      float t = std::fabs(seg - 0.5f) * 2;  // 1 at a point, 0 between points
      if (r <= ri + (ro - ri) * t) blend(xx, yy, c);
    }
  }
}

void Canvas::draw(SDL_Surface* src, int x, int y) {
  // Works on a converted copy in blend()'s byte order; src is not freed here. A failed conversion
  // draws nothing.
  SDL_Surface* conv = SDL_ConvertSurfaceFormat(src, SDL_PIXELFORMAT_RGBA32, 0);
  if (!conv) return;
  for (int yy = 0; yy < conv->h; ++yy) {
    const auto* row = static_cast<const uint8_t*>(conv->pixels) + yy * conv->pitch;
    for (int xx = 0; xx < conv->w; ++xx) {
      const uint8_t* p = row + xx * 4;
      blend(x + xx, y + yy, {p[0], p[1], p[2], p[3]});
    }
  }
  SDL_FreeSurface(conv);
}

bool Canvas::savePng(const std::string& path) const { return s_ && IMG_SavePNG(s_, path.c_str()) == 0; }

bool LabelFont::open(const std::string& fontFile) {
  // Ascending order matters, as drawCentred() walks the list backwards to try the largest size
  // first. After a failure the sizes already opened stay in fonts_ for the destructor to close.
  for (int size : {7, 9, 11, 13, 16, 20, 26, 34, 44, 56}) {
    TTF_Font* f = TTF_OpenFont(fontFile.c_str(), size);
    if (!f) return false;
    TTF_SetFontWrappedAlign(f, TTF_WRAPPED_ALIGN_CENTER);
    fonts_.push_back({size, f});
  }
  return true;
}

LabelFont::~LabelFont() {
  for (auto& f : fonts_) TTF_CloseFont(f.second);
}

namespace {
// Breaks text into lines no wider than w, splitting after '_', '-' or ' ' so a
// long file name still wraps; returns the lines joined by newlines.
bool wrapToWidth(TTF_Font* f, const std::string& text, int w, std::string& out) {
  std::vector<std::string> pieces;
  std::string cur;
  for (char ch : text) {
    cur += ch;
    // The separator stays with the piece before it: "big_red-fish" becomes "big_", "red-", "fish".
    // Testing single bytes suits UTF-8, whose multi-byte sequences contain no ASCII values.
    if (ch == '_' || ch == '-' || ch == ' ') {
      pieces.push_back(cur);
      cur.clear();
    }
  }
  if (!cur.empty()) pieces.push_back(cur);
  out.clear();
  std::string line;
  auto width = [&](const std::string& s) {
    int tw = 0, th = 0;
    TTF_SizeUTF8(f, s.c_str(), &tw, &th);
    return tw;
  };
  for (const auto& p : pieces) {
    if (!line.empty() && width(line + p) > w) {
      out += line + "\n";
      line.clear();
    }
    line += p;
    // True only when this piece alone is too wide, since the check above has already given it a
    // fresh line. The caller then tries a smaller size.
    if (width(line) > w) return false;
  }
  out += line;
  return true;
}
}  // namespace

void LabelFont::drawCentred(Canvas& c, const std::string& text, int x, int y, int w, int h,
                            Rgba colour, Rgba shadow) {
  if (text.empty() || w < 6 || h < 6) return;
  // Held to the end because the fonts are shared. open() takes no lock, so it must finish before
  // other threads draw.
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = fonts_.rbegin(); it != fonts_.rend(); ++it) {
    TTF_Font* f = it->second;
    std::string lines;
    if (!wrapToWidth(f, text, w, lines)) continue;
    SDL_Color fg{colour.r, colour.g, colour.b, colour.a}, bg{shadow.r, shadow.g, shadow.b, shadow.a};
    // Wrap length 0 breaks at newlines only, which preserves the lines chosen by wrapToWidth().
    SDL_Surface* t = TTF_RenderUTF8_Blended_Wrapped(f, lines.c_str(), fg, 0);
    if (!t) continue;
    if (t->w <= w && t->h <= h) {
      int tx = x + (w - t->w) / 2, ty = y + (h - t->h) / 2;
      // The offset is 1 pixel up to size 26, 2 at 34 and 44, and 3 at 56. The shadow goes down
      // first so that the text covers it.
      int off = std::max(1, it->first / 16);
      if (SDL_Surface* s = TTF_RenderUTF8_Blended_Wrapped(f, lines.c_str(), bg, 0)) {
        c.draw(s, tx + off, ty + off);
        SDL_FreeSurface(s);
      }
      c.draw(t, tx, ty);
      SDL_FreeSurface(t);
      return;
    }
    SDL_FreeSurface(t);
  }
}

}  // namespace tlpack
