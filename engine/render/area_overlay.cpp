/*
 * Draws outlines and name plates over the touch areas it is given. layout turns the areas into an
 * ordered list of coloured rectangles, some carrying a label; draw paints that list and
 * paintedRegions returns its rectangles, so both work from the same geometry. Every rectangle is
 * one white pixel, stretched and tinted. Labels are cached by text and shared between areas.
 */
#include "engine/render/area_overlay.h"

#include <utility>

#include "engine/data/texture.h"
#include "engine/render/renderer.h"
#include "engine/scene/label.h"

namespace reef {

namespace {

constexpr float kPlatePadding = 2;
constexpr Color4B kPlate{0, 0, 0, 170};

// The four bands of an outline `width` wide, centred on the edges of `r`.
void outline(std::vector<Rect>& out, const Rect& r, float width) {
  // The side bands stop short of the corners, so translucent bands do not blend twice there. For a
  // 100 x 50 rectangle at (10, 10) and width 2, the bottom band is 102 x 2 at (9, 9) and the left
  // one 2 x 48 at (9, 11).
  const float h = width / 2;
  out.emplace_back(r.minX() - h, r.minY() - h, r.size.width + width, width);   // bottom
  out.emplace_back(r.minX() - h, r.maxY() - h, r.size.width + width, width);   // top
  out.emplace_back(r.minX() - h, r.minY() + h, width, r.size.height - width);  // left
  out.emplace_back(r.maxX() - h, r.minY() + h, width, r.size.height - width);  // right
}

Quad solid(const Rect& r, Color4B c) {
  Quad q;
  q.world.tx = r.origin.x;
  q.world.ty = r.origin.y;
  q.width = r.size.width;
  q.height = r.size.height;
  q.source = Rect(0, 0, 1, 1);
  q.color = Color3B{c.r, c.g, c.b};
  q.opacity = c.a / 255.0f;
  return q;
}

}  // namespace

TouchAreaOverlay::TouchAreaOverlay() {
  Image white(1, 1);
  // White, so that the tint of each quad comes out as its exact colour.
  white.setPixel(0, 0, Color4B{255, 255, 255, 255});
  Texture* texture = Texture::createWithImage(std::move(white), "(touch-area overlay)");
  white_ = texture;
  if (texture) texture->release();  // the handle keeps the one reference
}

TouchAreaOverlay::~TouchAreaOverlay() = default;

Color4B TouchAreaOverlay::colourOf(TouchArea::Kind kind) {
  switch (kind) {
    case TouchArea::Kind::Touch:
      return Color4B{40, 255, 90, 255};  // green
    case TouchArea::Kind::Button:
      return Color4B{60, 200, 255, 255};  // sky blue
    case TouchArea::Kind::Drop:
      return Color4B{255, 150, 20, 255};  // orange
  }
  return Color4B{};
}

// Areas with the same name get the same label, so its colour must be set again before each draw.
Label* TouchAreaOverlay::labelFor(const std::string& text) {
  auto it = labels_.find(text);
  if (it == labels_.end())
    it = labels_.emplace(text, RefPtr<Label>(Label::create(text, "Arial", kFontSize))).first;
  return it->second.get();
}

std::vector<TouchAreaOverlay::Paint> TouchAreaOverlay::layout(const std::vector<AreaOnScreen>& areas) {
  std::vector<Paint> paints;
  std::vector<Rect> bands;
  for (const AreaOnScreen& a : areas) {
    const Color4B colour = colourOf(a.kind);
    bands.clear();
    outline(bands, a.rect, kOutline);
    for (const Rect& b : bands) paints.push_back({b, colour, nullptr, {}});
    // A drop area gets a second, fainter outline around its reach.
    if (a.kind == TouchArea::Kind::Drop) {
      bands.clear();
      outline(bands, a.reach, kReachOutline);
      const Color4B faint{colour.r, colour.g, colour.b, 150};
      for (const Rect& b : bands) paints.push_back({b, faint, nullptr, {}});
    }
    // The name on a plate just inside the top-left corner.
    Label* label = labelFor(a.name);
    // Without a label the plate keeps the font's height and shrinks to its padding.
    const Size text = label ? label->getContentSize() : Size(0, kFontSize);
    const Size plate(text.width + 2 * kPlatePadding, text.height);
    const Rect at(a.rect.minX() + kOutline / 2, a.rect.maxY() - kOutline / 2 - plate.height, plate.width,
                  plate.height);
    // Added after the outlines, so the plate is painted over them.
    paints.push_back({at, kPlate, label, Color3B{colour.r, colour.g, colour.b}});
  }
  return paints;
}

std::vector<Rect> TouchAreaOverlay::paintedRegions(const std::vector<AreaOnScreen>& areas) {
  std::vector<Rect> out;
  for (const Paint& p : layout(areas)) out.push_back(p.rect);
  return out;
}

void TouchAreaOverlay::draw(Renderer& renderer, const std::vector<AreaOnScreen>& areas) {
  for (const Paint& p : layout(areas)) {
    // An area thinner than its outline gives side bands of zero or negative size.
    if (p.rect.size.width <= 0 || p.rect.size.height <= 0) continue;
    renderer.drawQuad(white_.get(), solid(p.rect, p.colour));
    if (!p.text) continue;
    p.text->setColor(p.textColour);
    // Starts the text at the plate's lower left corner, moved in by the padding, unscaled.
    p.text->draw(renderer, AffineTransform{1, 0, 0, 1, p.rect.minX() + kPlatePadding, p.rect.minY()}, 1.0f);
  }
}

}  // namespace reef
