// Debug drawing of touch areas over a finished frame: each area outlined in
// the colour of its kind and named on a small dark plate at its top-left
// corner; a drop also gets a thin outline of where the touch point lands.
// The host draws it on request (a key in the window, an option for any run).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/base/math.h"
#include "engine/base/ref.h"
#include "engine/runtime/touch_areas.h"

namespace reef {

class Label;
class Renderer;
class Texture;

class TouchAreaOverlay {
 public:
  TouchAreaOverlay();
  ~TouchAreaOverlay();
  TouchAreaOverlay(const TouchAreaOverlay&) = delete;
  TouchAreaOverlay& operator=(const TouchAreaOverlay&) = delete;

  /// Draws `areas` over what the renderer holds (inside its current frame).
  void draw(Renderer& renderer, const std::vector<AreaOnScreen>& areas);
  /// The canvas rectangles draw() paints for `areas`: the outline bands and
  /// the name plates. Nothing outside them changes.
  std::vector<Rect> paintedRegions(const std::vector<AreaOnScreen>& areas);

  static Color4B colourOf(TouchArea::Kind kind);
  static constexpr float kOutline = 3;       ///< Outline width of an area, design units.
  static constexpr float kReachOutline = 1;  ///< Outline width of a drop's reach.
  static constexpr float kFontSize = 13;

 private:
  struct Paint {
    Rect rect;
    Color4B colour;
    Label* text = nullptr;  ///< Drawn inside `rect` (a name plate) ...
    Color3B textColour;     ///< ... in the colour of the area it names.
  };
  std::vector<Paint> layout(const std::vector<AreaOnScreen>& areas);
  Label* labelFor(const std::string& text);

  RefPtr<Texture> white_;
  std::map<std::string, RefPtr<Label>> labels_;
};

}  // namespace reef
