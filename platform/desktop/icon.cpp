/*
 * Paints the icon by evaluating a colour function at points of the unit square. drawWindowIcon()
 * takes 16 samples a pixel, shade() lays moon, sea and foam over a night gradient, and the share
 * of samples inside the shape becomes the pixel's alpha.
 */
#include "platform/desktop/icon.h"

#include <algorithm>
#include <cmath>

namespace player {

namespace {

struct Rgb {
  float r, g, b;
};

Rgb mix(Rgb a, Rgb b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

bool insideRoundedSquare(float x, float y, float radius) {
  // Clamping finds the nearest point of the inner square, so only corners are rounded: at x = 0.5
  // the x distance is 0, while (0, 0) lies 0.28 from (0.2, 0.2) and falls outside.
  const float cx = std::clamp(x, radius, 1 - radius), cy = std::clamp(y, radius, 1 - radius);
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
}

float waveTop(float x) { return 0.66f + 0.045f * std::sin(x * 6.2831853f * 1.6f); }

// The colour at (x, y) in 0..1 (y down), or nothing outside the shape.
bool shade(float x, float y, Rgb& out) {
  if (!insideRoundedSquare(x, y, 0.2f)) return false;
  const Rgb nightTop{0.11f, 0.20f, 0.45f}, nightLow{0.16f, 0.42f, 0.66f};
  out = mix(nightTop, nightLow, y);
  // Crescent: a disc less a disc shifted up and to the right.
  const float dx = x - 0.60f, dy = y - 0.32f, sx = x - 0.70f, sy = y - 0.24f;
  if (dx * dx + dy * dy < 0.21f * 0.21f && sx * sx + sy * sy > 0.18f * 0.18f) out = {1.0f, 0.91f, 0.60f};
  const float top = waveTop(x);
  if (y > top) out = mix(Rgb{0.20f, 0.70f, 0.80f}, Rgb{0.10f, 0.50f, 0.66f}, (y - top) / (1 - top));
  if (y > top && y < top + 0.05f) out = {0.90f, 0.98f, 1.0f};  // foam along the crest
  return true;
}

}  // namespace

std::vector<uint32_t> drawWindowIcon(int size) {
  std::vector<uint32_t> pixels(static_cast<size_t>(size) * size, 0);
  constexpr int kSamples = 4;  // per axis, for smooth edges
  for (int py = 0; py < size; ++py)
    for (int px = 0; px < size; ++px) {
      float r = 0, g = 0, b = 0;
      int covered = 0;
      for (int j = 0; j < kSamples; ++j)
        for (int i = 0; i < kSamples; ++i) {
          Rgb c;
          if (!shade((px + (i + 0.5f) / kSamples) / size, (py + (j + 0.5f) / kSamples) / size, c)) continue;
          r += c.r, g += c.g, b += c.b;
          ++covered;
        }
      if (covered == 0) continue;
      // Divides by the covered samples only, so an edge pixel keeps its full colour and just its
      // alpha fades: 8 of 16 covered gives 8 * 255 / 16 = 127.
      auto channel = [covered](float sum) { return static_cast<uint32_t>(std::lround(sum / covered * 255)); };
      const uint32_t alpha = static_cast<uint32_t>(covered * 255 / (kSamples * kSamples));
      pixels[static_cast<size_t>(py) * size + px] = alpha << 24 | channel(r) << 16 | channel(g) << 8 | channel(b);
    }
  return pixels;
}

}  // namespace player
