// Reading the running screen's touch areas the way the overlay does, and
// comparing a frame drawn with the overlay to one drawn without it. Header
// only: the player tests use it too.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/base/math.h"
#include "engine/data/texture.h"
#include "engine/render/area_overlay.h"
#include "engine/render/renderer.h"
#include "engine/runtime/director.h"
#include "engine/runtime/touch_areas.h"
#include "platform/headless/harness.h"

namespace testutil {

/// The running screen's areas now (what the overlay would draw).
inline std::vector<reef::AreaOnScreen> areasNow() { return reef::touchAreasOnScreen(); }

inline std::vector<std::string> areaNamesNow() {
  std::vector<std::string> names;
  for (const reef::AreaOnScreen& a : areasNow()) names.push_back(a.name);
  return names;
}

/// The area called `name`, or null.
inline const reef::AreaOnScreen* findArea(const std::vector<reef::AreaOnScreen>& areas,
                                          const std::string& name) {
  for (const reef::AreaOnScreen& a : areas)
    if (a.name == name) return &a;
  return nullptr;
}

inline bool showsArea(const std::string& name) {
  const std::vector<reef::AreaOnScreen> areas = areasNow();
  return findArea(areas, name) != nullptr;
}

/// Steps until the running screen shows the area `name` (false after `timeout` s).
inline bool waitForArea(headless::Harness& h, const std::string& name, double timeout = 20) {
  for (int f = 0; f < timeout * 60; ++f) {
    if (showsArea(name)) return true;
    h.step();
  }
  return showsArea(name);
}

/// The canvas centre of the area `name`'s reach (where a touch lands);
/// (-1, -1) when the screen does not show it.
inline reef::Vec2 areaCentre(const std::string& name) {
  const std::vector<reef::AreaOnScreen> areas = areasNow();
  const reef::AreaOnScreen* a = findArea(areas, name);
  return a ? reef::Vec2(a->reach.midX(), a->reach.midY()) : reef::Vec2(-1, -1);
}

/// The running scene drawn now by a software renderer of the canvas's size,
/// with `overlay` (when given) drawn over it as a host does.
inline reef::Image drawFrame(const std::function<void(reef::Renderer&)>& overlay = nullptr) {
  reef::Director& director = reef::Director::instance();
  const reef::Size canvas = director.getWinSize();
  std::unique_ptr<reef::Renderer> renderer =
      reef::makeSoftwareRenderer(static_cast<int>(canvas.width), static_cast<int>(canvas.height), canvas);
  reef::Image image;
  if (!renderer) return image;
  reef::Renderer* previous = director.getRenderer();
  director.setRenderer(renderer.get());
  director.setOverlay(overlay);
  director.drawScene();
  director.setOverlay(nullptr);
  director.setRenderer(previous);
  renderer->readPixels(image);
  return image;
}

/// The pixels where two same-sized pictures differ, each as the canvas
/// rectangle it covers (one pixel per design unit; canvas y up, rows down).
inline std::vector<reef::Rect> differingPixels(const reef::Image& a, const reef::Image& b) {
  std::vector<reef::Rect> out;
  if (a.width() != b.width() || a.height() != b.height()) return out;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const reef::Color4B p = a.pixel(x, y), q = b.pixel(x, y);
      if (p.r != q.r || p.g != q.g || p.b != q.b)
        out.emplace_back(static_cast<float>(x), static_cast<float>(a.height() - 1 - y), 1.0f, 1.0f);
    }
  }
  return out;
}

inline bool meetsAny(const reef::Rect& pixel, const std::vector<reef::Rect>& regions, float slack) {
  for (const reef::Rect& r : regions) {
    const reef::Rect grown(r.minX() - slack, r.minY() - slack, r.size.width + 2 * slack,
                           r.size.height + 2 * slack);
    // Open on the far edges: a pixel only touching a region is not in it.
    if (pixel.minX() < grown.maxX() && grown.minX() < pixel.maxX() && pixel.minY() < grown.maxY() &&
        grown.minY() < pixel.maxY())
      return true;
  }
  return false;
}

/// Every pixel of `pixels` lies in one of `regions` grown by `slack`.
inline ::testing::AssertionResult allWithin(const std::vector<reef::Rect>& pixels,
                                            const std::vector<reef::Rect>& regions, float slack) {
  size_t outside = 0;
  const reef::Rect* first = nullptr;
  for (const reef::Rect& p : pixels) {
    if (meetsAny(p, regions, slack)) continue;
    if (!first) first = &p;
    ++outside;
  }
  if (!outside) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << outside << " changed pixels lie outside what the overlay paints, the first at (" << first->minX()
         << ", " << first->minY() << ")";
}

/// How many of `pixels` lie in one of `regions`.
inline size_t countWithin(const std::vector<reef::Rect>& pixels, const std::vector<reef::Rect>& regions) {
  size_t n = 0;
  for (const reef::Rect& p : pixels) n += meetsAny(p, regions, 0);
  return n;
}

}  // namespace testutil
