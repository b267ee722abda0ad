// tl_packgen: writes the placeholder resource pack described by the manifest.
//
//   tl_packgen --manifest resources/manifest.json --out DIR --font DejaVuSans.ttf
//              [--title=KEY]... [--jobs N] [--sounds resources/sound/sounds.json]
//              [--cache DIR] [--only NAME]... [--no-speech]
//
// Pictures are labelled shapes at the manifest size, skeletons are small
// labelled rigs whose animations move differently per name, particle files
// emit, and the language table is an XML plist. Sounds are the game's own,
// WAV data under its ".mp3" names, made from the recipes of --sounds
// (sound.h): voice lines spoken by espeak-ng and shaped by sox, effects and
// music synthesised; a sound without a recipe (or a voice line without
// espeak-ng) is a plain tone. --only writes just the files named.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "draw.h"
#include "manifest.h"
#include "sound.h"

namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;

namespace tlpack {
namespace {

// Filled by parseArgs and not written by run() afterwards. The language table task holds a
// reference to it while the workers run, so it must stay unchanged until they are joined.
struct Options {
  // All three are required: parseArgs refuses the command line when one is empty.
  std::string manifest, out, font;
  std::vector<std::string> titles;
  std::set<std::string> only;  ///< --only: just these files (none: all)
  std::string sounds, cache;  ///< the sound recipes; the voice lines' cache
  // Number of worker threads. parseArgs raises anything below 1 to 1, including text that atoi
  // reads as 0.
  int jobs = 4;
  bool speech = true;
};

// Cuts at the last dot, so "a.b.png" gives "a.b". A name without a dot comes back whole.
std::string stem(const std::string& name) {
  auto dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// The same name gives the same colour on every run, so pictures stay recognisable after the pack
// is rebuilt.
Rgba nameColour(const std::string& name, uint8_t alpha = 255) {
  uint32_t h = nameHash(name);
  // Separate parts of the hash pick hue, saturation (0.45 to 0.69) and value (0.78 to 0.94). A
  // hash of 1000 gives hue 280, saturation 0.46 and value 0.78.
  return hsv(float(h % 360), 0.45f + float((h >> 9) % 25) / 100.0f, 0.78f + float((h >> 17) % 17) / 100.0f,
             alpha);
}

// Weighted brightness on the 0..255 scale, ignoring alpha. Pure green scores about 150 and counts
// as light, pure red about 76 and counts as dark.
bool isDark(Rgba c) { return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b < 140; }

// ---------------------------------------------------------------- pictures

void outlinedRoundRect(Canvas& c, int x, int y, int w, int h, int r, Rgba fill, int border = 3) {
  // The darker shape goes down first at full size, and the inset fill then covers all but a rim of
  // it. Because drawing blends, a translucent fill would let the dark shape show through; the
  // callers pass opaque colours.
  c.fillRoundRect(x, y, w, h, r, scaled(fill, 0.55f));
  // The inner radius shrinks with the border to keep the rim even around the corners. It stops at
  // 0 when the border is wider than the radius.
  c.fillRoundRect(x + border, y + border, w - 2 * border, h - 2 * border, std::max(0, r - border), fill);
}

// Same two passes as outlinedRoundRect, with both radii reduced by the border.
void outlinedEllipse(Canvas& c, float cx, float cy, float rx, float ry, Rgba fill, float border = 3) {
  c.fillEllipse(cx, cy, rx, ry, scaled(fill, 0.55f));
  c.fillEllipse(cx, cy, rx - border, ry - border, fill);
}

// The last argument is the colour the text will sit on. It is not painted; it only selects light
// ink with a dark shadow or the reverse, so callers with a translucent background pass whatever
// colour gives readable text.
void label(LabelFont& font, Canvas& c, const std::string& text, int x, int y, int w, int h, Rgba under) {
  Rgba ink = isDark(under) ? Rgba{255, 255, 255, 255} : Rgba{30, 30, 40, 255};
  Rgba shadow = isDark(under) ? Rgba{0, 0, 0, 160} : Rgba{255, 255, 255, 170};
  font.drawCentred(c, text, x, y, w, h, ink, shadow);
}

/// Draws one placeholder picture; the layout follows the manifest "style".
void paintPicture(Canvas& c, LabelFont& font, const json& e) {
  const std::string name = e["name"];
  const std::string style = e.value("style", "icon");
  const std::string text = stem(name);
  // The shorter side m scales corner radii, borders and insets, so a layout holds its proportions
  // at different manifest sizes.
  const int w = c.width(), h = c.height(), m = std::min(w, h);
  const Rgba col = nameColour(name);
  const uint32_t hash = nameHash(name);
  // Hue 195 to 219 at alpha 120: water pieces stay within one family of blues instead of taking
  // any hue from nameColour.
  const Rgba water = hsv(195.0f + float(hash % 25), 0.45f, 0.95f, 120);

  if (style == "background") {
    c.verticalGradient(scaled(nameColour(name), 1.35f), scaled(nameColour(name), 0.7f));
    // Seeded from the name and local to this call, so the picture is the same on every run,
    // whatever thread paints it and in whatever order.
    std::mt19937 rng(hash);
    for (int i = 0; i < 9; ++i) {
      // The radius runs from 40 to 40 + m / 4. The + 1 keeps the divisor from being zero on a
      // picture under 4 pixels.
      float cx = float(rng() % w), cy = float(rng() % h), r = float(40 + rng() % (m / 4 + 1));
      c.fillEllipse(cx, cy, r * 1.6f, r, Rgba{255, 255, 255, 28});
    }
    int bw = w * 6 / 10, bh = h / 4;
    c.fillRoundRect((w - bw) / 2, (h - bh) / 2, bw, bh, 20, Rgba{255, 255, 255, 70});
    // The panel is mostly transparent, but passing white here makes label() choose dark ink.
    label(font, c, text, (w - bw) / 2 + 8, (h - bh) / 2 + 8, bw - 16, bh - 16, Rgba{255, 255, 255, 255});
  } else if (style == "cover") {
    // Black cover with a small round window: scaled up it opens onto the scene.
    c.fill(Rgba{0, 0, 0, 255});
    // This has to set alpha to 0 directly: blending a transparent colour over the black would
    // leave it black.
    c.clearDisc(w / 2.0f, h / 2.0f, 40);
  } else if (style == "layer") {
    // A full-canvas layer: transparent except its regions (bottom-left origin).
    bool isWater = e.value("tone", "") == "water";
    // Only the first region carries the label, so a layer of many regions shows its name once.
    bool first = true;
    for (const auto& r : e.value("regions", json::array())) {
      int rx = r[0], ry = r[1], rw = r[2], rh = r[3];
      // Regions are [x, y, width, height] measured from the bottom left, while the canvas counts
      // from the top. With h 768, y 100 and height 200 the top row is 768 - 100 - 200 = 468.
      int top = h - ry - rh;
      Rgba fill = isWater ? water : nameColour(name, 225);
      c.fillRoundRect(rx, top, rw, rh, std::min(rw, rh) / 6, fill);
      // Ripples start 12 pixels below the top and repeat every 28, so a region 60 high gets two,
      // at 12 and 40.
      if (isWater)
        for (int yy = top + 12; yy < top + rh; yy += 28) c.fillRect(rx, yy, rw, 3, Rgba{255, 255, 255, 60});
      // The label box is at most 120 high, which keeps the text near the top of a tall region.
      if (first) label(font, c, text, rx + 6, top + 6, rw - 12, std::min(rh - 12, 120), fill);
      first = false;
    }
  } else if (style == "water") {
    c.fillRoundRect(0, 0, w, h, m / 5, water);
    std::mt19937 rng(hash);
    // The first stripe lies 6 to 15 pixels down. The minimum step of 8 also keeps the loop moving
    // when h is under 6 and h / 6 is zero.
    for (int yy = 6 + int(rng() % 10); yy < h; yy += std::max(8, h / 6))
      c.fillRect(w / 10, yy, w * 8 / 10, std::max(2, h / 40), Rgba{255, 255, 255, 70});
    label(font, c, text, 4, 4, w - 8, h - 8, Rgba{120, 170, 220, 255});
  } else if (style == "foam") {
    std::mt19937 rng(hash);
    c.fillEllipse(w / 2.0f, h / 2.0f, w / 2.0f - 2, h / 2.0f - 2, Rgba{255, 255, 255, 150});
    for (int i = 0; i < 14; ++i) {
      float r = float(m / 10 + rng() % (m / 5 + 1));
      // The centre stays at least r from the edges so the bubble is not cut off: width 100 and r
      // 20 give centres from 20 to 79. The minimum of 1 avoids a modulo by zero.
      float cx = r + float(rng() % std::max(1, int(w - 2 * r))), cy = r + float(rng() % std::max(1, int(h - 2 * r)));
      c.fillEllipse(cx, cy, r, r, Rgba{255, 255, 255, 120});
      c.fillRing(cx, cy, r, r - 2, Rgba{200, 225, 255, 200});
    }
    label(font, c, text, 4, 4, w - 8, h - 8, Rgba{240, 240, 250, 255});
  } else if (style == "button") {
    // The rim grows with the button: 10 pixels at a shorter side of 180, and never under 3.
    outlinedEllipse(c, w / 2.0f, h / 2.0f, w / 2.0f - 1, h / 2.0f - 1, col, std::max(3.0f, m / 18.0f));
    c.fillEllipse(w / 2.0f, h * 0.36f, w * 0.32f, h * 0.16f, Rgba{255, 255, 255, 60});
    int inset = m / 7;
    label(font, c, text, inset, inset, w - 2 * inset, h - 2 * inset, col);
  } else if (style == "card") {
    c.fillRoundRect(0, 0, w, h, 34, Rgba{255, 255, 255, 255});
    c.fillRoundRect(10, 10, w - 20, h - 20, 26, col);
    label(font, c, text, 24, 24, w - 48, h - 48, col);
  } else if (style == "caption" || style == "panel") {
    Rgba fill = style == "panel" ? nameColour(name, 200) : nameColour(name, 235);
    // scaled() keeps alpha, so this backing is as translucent as the fill, and the two blend where
    // they overlap.
    c.fillRoundRect(0, 0, w, h, m / 5, scaled(fill, 0.6f));
    c.fillRoundRect(4, 4, w - 8, h - 8, std::max(0, m / 5 - 4), fill);
    // A panel's text is held to the top 90 pixels, while a caption may use its full height.
    label(font, c, text, 10, 10, w - 20, style == "panel" ? std::min(h - 20, 90) : h - 20, fill);
  } else if (style == "bar") {
    // A radius of half the height turns the ends into half circles. The label begins h / 2 in and
    // is w - h wide, which keeps it between them.
    outlinedRoundRect(c, 0, 0, w, h, h / 2, col, std::max(2, h / 10));
    label(font, c, text, h / 2, 2, w - h, h - 4, col);
  } else if (style == "ring") {
    float r = m / 2.0f - 2;
    // With a shorter side of 180, r is 88: the yellow band spans 88 down to 68, and the thin white
    // ring below spans 52 down to 48.
    c.fillRing(w / 2.0f, h / 2.0f, r, r - std::max(6.0f, m / 9.0f), Rgba{255, 235, 80, 240});
    c.fillRing(w / 2.0f, h / 2.0f, r - m / 5.0f, r - m / 5.0f - 4, Rgba{255, 255, 255, 200});
  } else if (style == "hand") {
    Rgba skin{250, 205, 160, 255};
    outlinedRoundRect(c, w * 2 / 5, 0, w / 5, h * 3 / 5, w / 10, skin);  // pointing finger, up
    // The palm is painted after the finger so that it covers the finger's lower end.
    outlinedEllipse(c, w / 2.0f, h * 0.7f, w * 0.42f, h * 0.29f, skin);
    label(font, c, text, w / 8, int(h * 0.52f), w * 3 / 4, int(h * 0.36f), skin);
  } else if (style == "bubble") {
    c.fillEllipse(w / 2.0f, h / 2.0f, w / 2.0f - 1, h / 2.0f - 1, Rgba{220, 240, 255, 90});
    c.fillRing(w / 2.0f, h / 2.0f, m / 2.0f - 1, m / 2.0f - 3, Rgba{255, 255, 255, 220});
    c.fillEllipse(w * 0.35f, h * 0.33f, m * 0.12f, m * 0.1f, Rgba{255, 255, 255, 220});
  } else if (style == "thought") {
    Rgba cloud{255, 255, 255, 240};
    c.fillEllipse(w * 0.55f, h * 0.42f, w * 0.44f, h * 0.38f, Rgba{150, 160, 190, 255});
    // Repeating the grey ellipse 3 pixels smaller in white leaves a grey outline. The two small
    // puffs that follow have none.
    c.fillEllipse(w * 0.55f, h * 0.42f, w * 0.44f - 3, h * 0.38f - 3, cloud);
    c.fillEllipse(w * 0.16f, h * 0.86f, w * 0.08f, h * 0.07f, cloud);
    c.fillEllipse(w * 0.07f, h * 0.95f, w * 0.04f, h * 0.04f, cloud);
    label(font, c, text, int(w * 0.2f), int(h * 0.14f), int(w * 0.7f), int(h * 0.56f), cloud);
  } else if (style == "heap") {
    Rgba sand{232, 200, 130, 255};
    // Both ellipses are centred on the bottom edge, so only their upper halves lie on the canvas
    // and form a mound.
    c.fillEllipse(w / 2.0f, float(h), w / 2.0f - 1, float(h) - 1, scaled(sand, 0.7f));
    c.fillEllipse(w / 2.0f, float(h), w / 2.0f - 4, float(h) - 4, sand);
    label(font, c, text, w / 8, h / 3, w * 3 / 4, h * 2 / 3 - 4, sand);
  } else if (style == "character") {
    outlinedEllipse(c, w / 2.0f, h / 2.0f, w / 2.0f - 1, h / 2.0f - 1, col, std::max(3.0f, m / 30.0f));
    label(font, c, text, w / 7, h / 7, w * 5 / 7, h * 5 / 7, col);
  } else if (style == "scenery") {
    outlinedRoundRect(c, 0, 0, w, h, m / 3, col, std::max(3, m / 40));
    label(font, c, text, m / 8, m / 8, w - m / 4, h - m / 4, col);
  } else {  // "icon" and anything else
    outlinedRoundRect(c, 0, 0, w, h, m / 5, col, std::max(2, m / 24));
    label(font, c, text, 3, 3, w - 6, h - 6, col);
  }
}

// Runs as a task on a worker thread. The canvas belongs to this call; the font is shared, and
// drawCentred does its own locking. On failure err holds the line that the worker prints.
bool writePicture(const json& e, const fs::path& out, LabelFont& font, std::string& err) {
  int w = e["size"][0], h = e["size"][1];
  Canvas c(w, h);
  // A failed allocation leaves the surface null, so it is turned away before paintPicture draws on
  // it.
  if (!c.ok()) {
    err = "cannot allocate a picture for " + e["name"].get<std::string>();
    return false;
  }
  paintPicture(c, font, e);
  if (!c.savePng((out / e["name"].get<std::string>()).string())) {
    err = "cannot write " + e["name"].get<std::string>() + ": " + IMG_GetError();
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- skeletons

double r3(double v) { return std::round(v * 1000.0) / 1000.0; }

// Case-sensitive and matches anywhere in the name, so several motions can apply to one animation.
bool has(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

/// An animation whose motion follows its name: turns for Left/Right, nods for
/// Up/Down, a blink for "EB", drooping for Sad, bouncing for Happy, and a
/// small name-derived sway on every bone so no two animations look the same.
ordered_json makeAnimation(const std::string& anim, const json& rig) {
  const uint32_t h = nameHash(anim);
  const double d = 0.5 + double(h % 16) / 10.0;  // 0.5 .. 2.0 s
  const json roles = rig.value("roles", json::object());
  // A missing role gives an empty string, which the code below tests before touching a bone.
  auto role = [&](const char* k) { return roles.value(k, std::string()); };
  // A missing role, or one that is not an array, gives an empty list.
  auto roleList = [&](const char* k) {
    std::vector<std::string> v;
    if (roles.contains(k) && roles[k].is_array())
      for (auto& x : roles[k]) v.push_back(x.get<std::string>());
    return v;
  };
  // The pose at the peak of a stroke, relative to rest. The defaults mean no movement, and
  // translation or scale keys are written only for values that differ from them.
  struct Motion {
    double rot = 0, tx = 0, ty = 0, sx = 1, sy = 1;
    bool blink = false;
  };
  // Ordered by bone name, which keeps the output stable between runs. The role code below uses
  // operator[], which adds a resting entry for a bone the loop skipped, such as a root used as the
  // body.
  std::map<std::string, Motion> motion;
  for (const auto& b : rig["bones"]) {
    std::string bn = b["name"];
    // A root bone gets no sway, since turning it would tilt the whole figure.
    if (!b.contains("parent") || b["parent"].is_null()) continue;
    uint32_t hb = nameHash(anim + "/" + bn);
    // 2 to 8 degrees, with bit 8 of the hash giving the direction. A hash of 261 has remainder 2
    // and bit 8 set, so the bone turns +4.
    motion[bn].rot = (2.0 + double(hb % 7)) * ((hb >> 8) & 1 ? 1 : -1);
  }
  const std::string head = role("head"), body = role("body"), eyes = role("eyes"), tail = role("tail");
  const auto arms = roleList("arms"), fins = roleList("fins");
  // The order of these tests matters. Left and Right set the angle, Up, Down and Sad adjust what
  // they find, and Drinking and Eating replace it. "LeftUp" ends at 14 * 0.5 = 7 degrees,
  // "RightDown" at -14 - 6 = -20.
  if (!head.empty()) {
    Motion& m = motion[head];
    if (has(anim, "Left")) m.rot = 14;
    if (has(anim, "Right")) m.rot = -14;
    if (has(anim, "Up")) { m.ty = 14; m.rot *= 0.5; }
    if (has(anim, "Down")) { m.ty = -14; m.rot -= 6; }
    if (has(anim, "Sad") || has(anim, "Cry")) { m.rot -= 8; m.ty -= 10; }
    if (has(anim, "Drinking")) m.rot = 16;
    if (has(anim, "Eating")) { m.rot = -12; m.tx = 10; }
  }
  if (!body.empty()) {
    // Later matches overwrite earlier ones: a name with both Happy and Play ends with a rise of
    // 16, not 12.
    Motion& m = motion[body];
    if (has(anim, "Happy")) { m.sx = 1.06; m.sy = 1.1; m.ty = 12; }
    if (has(anim, "Idle") || has(anim, "Idel")) m.sy = 1.03;
    // The lowest hash bit picks the side, so animations of this group do not all lean the same
    // way.
    if (has(anim, "With_")) m.tx = (h & 1) ? 25 : -25;
    if (has(anim, "Movement")) { m.tx = 45; m.ty = 10; }
    if (has(anim, "Play")) m.ty = 16;
  }
  for (size_t i = 0; i < arms.size(); ++i) {
    Motion& m = motion[arms[i]];
    // Neighbouring arms in the list turn in opposite directions, which mirrors a left and right
    // pair.
    double side = i % 2 ? -1 : 1;
    if (has(anim, "Cross") || has(anim, "Coss")) m.rot = 28 * side;
    if (has(anim, "Happy") || has(anim, "Clap") || has(anim, "Play")) m.rot = 32 * side;
    // Only the last arm listed is raised to drink. This comes last so that it overrides the
    // gestures above.
    if (has(anim, "Drinking") && i == arms.size() - 1) m.rot = -40;
  }
  // Fins and tail amplify their sway rather than replace it, keeping its direction: 2 to 8 degrees
  // become 5 to 20 for fins and 4 to 16 for the tail.
  for (const auto& f : fins) motion[f].rot *= 2.5;
  if (!tail.empty()) motion[tail].rot *= 2.0;
  // Only a flag; the loop over the bones turns it into scale keys.
  if (!eyes.empty() && (has(anim, "_EB") || anim == "Idle_EB")) motion[eyes].blink = true;

  // Quick repeated strokes for clapping; one smooth there-and-back otherwise.
  const int strokes = has(anim, "Clap") ? 4 : (has(anim, "Play") ? 2 : 1);
  ordered_json bones = ordered_json::object();
  for (const auto& [bn, m] : motion) {
    ordered_json tl = ordered_json::object();
    ordered_json rot = ordered_json::array(), tr = ordered_json::array(), sc = ordered_json::array();
    // Each stroke adds a rest key at its start and the peak at its middle. With d = 1 and two
    // strokes the times are 0, 0.25, 0.5 and 0.75, and the closing rest key at 1 follows the loop.
    for (int s = 0; s < strokes; ++s) {
      double t0 = d * s / strokes, t1 = d * (s + 0.5) / strokes;
      rot.push_back({{"time", r3(t0)}, {"angle", 0}});
      rot.push_back({{"time", r3(t1)}, {"angle", r3(m.rot)}});
      if (m.tx != 0 || m.ty != 0) {
        tr.push_back({{"time", r3(t0)}, {"x", 0}, {"y", 0}});
        tr.push_back({{"time", r3(t1)}, {"x", r3(m.tx)}, {"y", r3(m.ty)}});
      }
      if (m.sx != 1 || m.sy != 1) {
        sc.push_back({{"time", r3(t0)}, {"x", 1}, {"y", 1}});
        sc.push_back({{"time", r3(t1)}, {"x", r3(m.sx)}, {"y", r3(m.sy)}});
      }
    }
    // Every bone in the map gets this key, so each has a key at d. It equals the first one, so a
    // repeated animation joins up without a jump.
    rot.push_back({{"time", r3(d)}, {"angle", 0}});
    tl["rotate"] = rot;
    if (!tr.empty()) {
      tr.push_back({{"time", r3(d)}, {"x", 0}, {"y", 0}});
      tl["translate"] = tr;
    }
    if (m.blink) {
      // A blink replaces any scale keys gathered above. With d = 1 the eyes start closing at 0.42,
      // are down to a tenth of their height at 0.5 and are open again at 0.58. The key at d is
      // left to the shared code below.
      sc = ordered_json::array({{{"time", 0}, {"x", 1}, {"y", 1}},
                                {{"time", r3(d * 0.42)}, {"x", 1}, {"y", 1}},
                                {{"time", r3(d * 0.5)}, {"x", 1}, {"y", 0.1}},
                                {{"time", r3(d * 0.58)}, {"x", 1}, {"y", 1}}});
    }
    if (!sc.empty()) {
      sc.push_back({{"time", r3(d)}, {"x", 1}, {"y", 1}});
      tl["scale"] = sc;
    }
    bones[bn] = tl;
  }
  ordered_json out = {{"bones", bones}};
  // Sad and crying faces turn blue for a moment; happy ones warm up.
  std::string tintSlot;
  // If several slots hang on the head bone, the last one listed takes the tint.
  for (const auto& s : rig["slots"])
    if (s["bone"] == head) tintSlot = s["name"];
  if (!tintSlot.empty() && (has(anim, "Sad") || has(anim, "Cry") || has(anim, "Happy"))) {
    // Happy is tested first, so it wins in a name that also contains Sad or Cry.
    std::string tint = has(anim, "Happy") ? "ffe0c0ff" : "a0b4ffff";
    // The tint peaks halfway and returns to ffffffff, the colour writeSkeleton gives each slot at
    // rest.
    out["slots"] = {{tintSlot,
                     {{"color", ordered_json::array({{{"time", 0}, {"color", "ffffffff"}},
                                                     {{"time", r3(d / 2)}, {"color", tint}},
                                                     {{"time", r3(d)}, {"color", "ffffffff"}}})}}}};
  }
  return out;
}

// A slot's rectangle on the atlas page, in pixels from the top left. The size comes from the rig,
// and writeSkeleton fills in x and y when it packs the page.
struct Region {
  std::string name;
  int w = 0, h = 0, x = 0, y = 0;
};

// Keeps to the region's own rectangle because neighbours on the page are only 2 pixels away. Eyes
// and mouths are drawn as such, without a label; the rest become labelled boxes.
void paintRegion(Canvas& page, LabelFont& font, const std::string& skeleton, const Region& r) {
  // Hashing skeleton and region together lets equally named parts of different skeletons take
  // different colours.
  Rgba col = nameColour(skeleton + "/" + r.name);
  int m = std::min(r.w, r.h);
  if (has(r.name, "Eye") || has(r.name, "eye")) {
    // A region more than twice as wide as high holds a pair of eyes, centred at 27% and 73% of its
    // width. At 100 by 40 the centres are at 27 and 73 with radius min(22.2, 20) - 1 = 19.
    bool two = r.w > r.h * 2;
    for (int i = 0; i < (two ? 2 : 1); ++i) {
      float cx = r.x + (two ? r.w * (0.27f + 0.46f * i) : r.w / 2.0f), cy = r.y + r.h / 2.0f;
      float rr = (two ? std::min(r.w / 4.5f, r.h / 2.0f) : m / 2.0f) - 1;
      page.fillEllipse(cx, cy, rr, rr, Rgba{40, 40, 60, 255});
      page.fillEllipse(cx, cy, rr - 2, rr - 2, Rgba{255, 255, 255, 255});
      page.fillEllipse(cx, cy, rr * 0.45f, rr * 0.45f, Rgba{30, 30, 50, 255});
    }
    return;
  }
  if (has(r.name, "Mouth") || has(r.name, "mouth")) {
    page.fillEllipse(r.x + r.w / 2.0f, r.y + r.h / 2.0f, r.w / 2.0f - 1, r.h / 2.0f - 1, Rgba{200, 60, 80, 255});
    return;
  }
  page.fillRoundRect(r.x, r.y, r.w, r.h, m / 4, scaled(col, 0.55f));
  page.fillRoundRect(r.x + 2, r.y + 2, r.w - 4, r.h - 4, std::max(0, m / 4 - 2), col);
  label(font, page, r.name, r.x + 3, r.y + 3, r.w - 6, r.h - 6, col);
}

// Checks the rig before writing, then writes the page picture, the atlas text and the skeleton
// JSON. The slot name ties them together: it is the region in the atlas and both the slot and the
// attachment in the JSON.
bool writeSkeleton(const json& e, const fs::path& out, LabelFont& font, std::string& err) {
  const std::string name = e["name"], atlasName = e["atlas"];
  const json& rig = e["rig"];
  std::set<std::string> bones, slots;
  for (const auto& b : rig["bones"]) bones.insert(b["name"].get<std::string>());
  for (const auto& s : rig["slots"]) slots.insert(s["name"].get<std::string>());
  // The entry's own "bones" and "slots" lists name what must exist. The rig may have more, but a
  // missing one stops the skeleton before a file is written.
  for (const auto& b : e.value("bones", json::array()))
    if (!bones.count(b.get<std::string>())) {
      err = name + ": the rig lacks the bone " + b.dump();
      return false;
    }
  for (const auto& s : e.value("slots", json::array()))
    if (!slots.count(s.get<std::string>())) {
      err = name + ": the rig lacks the slot " + s.dump();
      return false;
    }

  // Regions: one per slot, shelf-packed onto one page.
  std::vector<Region> regions;
  for (const auto& s : rig["slots"]) regions.push_back({s["name"], s["size"][0], s["size"][1]});
  // Sorting pointers leaves regions in slot order for painting and for the atlas. They stay valid
  // only while regions does not grow, so nothing may be added to it from here on.
  std::vector<Region*> order;
  for (auto& r : regions) order.push_back(&r);
  // Tallest first, so the first region of a shelf sets its height and later ones waste little
  // space. The stable sort keeps equal heights in slot order, and with it the layout repeatable.
  std::stable_sort(order.begin(), order.end(), [](Region* a, Region* b) { return a->h > b->h; });
  const int pageW = 1024, pad = 2;
  // The next free position, the height of the current shelf and the width in use so far.
  int x = pad, y = pad, shelf = 0, usedW = 0;
  for (Region* r : order) {
    // After a region 600 wide, x is 604; one of 500 would end at 1106, so it starts a new shelf. A
    // region too wide for any shelf is still placed, and usedW widens the page to hold it.
    if (x + r->w + pad > pageW) {
      x = pad;
      y += shelf + pad;
      shelf = 0;
    }
    r->x = x;
    r->y = y;
    x += r->w + pad;
    usedW = std::max(usedW, x);
    shelf = std::max(shelf, r->h);
  }
  // The last shelf has not been added to y yet, so its height is added here.
  int pageH = y + shelf + pad;
  const std::string pageName = rig.value("page", stem(name) + ".png");
  Canvas page(usedW, pageH);
  if (!page.ok()) {
    err = name + ": cannot allocate the atlas page";
    return false;
  }
  for (const auto& r : regions) paintRegion(page, font, stem(name), r);
  if (!page.savePng((out / pageName).string())) {
    err = "cannot write " + pageName + ": " + IMG_GetError();
    return false;
  }

  std::ostringstream atlas;
  atlas << pageName << "\nsize: " << usedW << "," << pageH
        << "\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n";
  // Regions are neither rotated nor trimmed, so orig repeats size and the offset is zero. The
  // canvas also counts from the top left, so the packed x and y go out unchanged.
  for (const auto& r : regions)
    atlas << r.name << "\n  rotate: false\n  xy: " << r.x << ", " << r.y << "\n  size: " << r.w << ", " << r.h
          << "\n  orig: " << r.w << ", " << r.h << "\n  offset: 0, 0\n  index: -1\n";
  std::ofstream(out / atlasName) << atlas.str();

  ordered_json sk;
  sk["skeleton"] = {{"width", e["size"][0]}, {"height", e["size"][1]}, {"images", ""}};
  ordered_json jb = ordered_json::array();
  // Bones keep the rig's order; nothing here moves parents ahead of their children.
  for (const auto& b : rig["bones"]) {
    ordered_json o = {{"name", b["name"]}};
    // The same root test as in makeAnimation: an absent or null parent marks a root, and the key
    // is then left out.
    if (b.contains("parent") && !b["parent"].is_null()) o["parent"] = b["parent"];
    o["length"] = b.value("length", 0);
    o["x"] = b.value("x", 0.0);
    o["y"] = b.value("y", 0.0);
    // The rest pose has no rotation or scaling, which matches the rest keys of angle 0 and scale 1
    // in makeAnimation.
    o["rotation"] = 0;
    o["scaleX"] = 1;
    o["scaleY"] = 1;
    jb.push_back(o);
  }
  sk["bones"] = jb;
  ordered_json js = ordered_json::array(), skin = ordered_json::object();
  for (const auto& s : rig["slots"]) {
    std::string sn = s["name"];
    js.push_back({{"name", sn}, {"bone", s["bone"]}, {"color", "ffffffff"}, {"attachment", sn}});
    // The outer key is the slot and the inner one the attachment. Both use the slot name, which
    // must also equal the region name in the atlas.
    skin[sn] = {{sn,
                 {{"x", s.value("x", 0.0)}, {"y", s.value("y", 0.0)}, {"rotation", 0}, {"scaleX", 1}, {"scaleY", 1},
                  {"width", s["size"][0]}, {"height", s["size"][1]}}}};
  }
  sk["slots"] = js;
  sk["skins"] = {{"default", skin}};
  ordered_json anims = ordered_json::object();
  for (const auto& a : e["animations"]) anims[a.get<std::string>()] = makeAnimation(a.get<std::string>(), rig);
  sk["animations"] = anims;
  std::ofstream(out / name) << sk.dump(1) << "\n";
  return true;
}

// ---------------------------------------------------------------- particles

std::string xmlEscape(const std::string& s) {
  std::string o;
  // Each input character is handled once, so the ampersands added here are not escaped again.
  // Bytes of multi-byte UTF-8 characters never equal these ASCII characters and pass through
  // unchanged.
  for (char c : s) {
    switch (c) {
      case '&': o += "&amp;"; break;
      case '<': o += "&lt;"; break;
      case '>': o += "&gt;"; break;
      case '"': o += "&quot;"; break;
      default: o += c;
    }
  }
  return o;
}

// The shapes are drawn in white, and the colours are set apart from them by the start and finish
// keys of writeParticles.
bool writeParticleTexture(const json& tex, const fs::path& out, std::string& err) {
  const std::string name = tex["name"], shape = tex.value("shape", "bubble");
  int w = tex["size"][0], h = tex["size"][1];
  Canvas c(w, h);
  // One pixel less than half the shorter side keeps the edge inside the canvas.
  float cx = w / 2.0f, cy = h / 2.0f, r = std::min(w, h) / 2.0f - 1;
  Rgba white{255, 255, 255, 255};
  if (shape == "star") {
    c.fillStar(cx, cy, r, r * 0.45f, white);
  } else if (shape == "heart") {
    c.fillHeart(cx, cy, r, white);
  } else {
    c.fillEllipse(cx, cy, r, r, Rgba{255, 255, 255, 70});
    c.fillRing(cx, cy, r, r - 3, white);
    c.fillEllipse(cx - r * 0.35f, cy - r * 0.35f, r * 0.22f, r * 0.18f, white);
  }
  if (!c.savePng((out / name).string())) {
    err = "cannot write " + name;
    return false;
  }
  return true;
}

// Collects the settings as key and value pairs, then writes them out in the order they were added.
// What "look" leaves out takes the default given at the call.
bool writeParticles(const json& e, const fs::path& out, std::string& err) {
  const json look = e.value("look", json::object());
  auto num = [&](const char* k, double dflt) { return look.value(k, dflt); };
  // Only an array of exactly two elements is accepted; other shapes fall back to the defaults
  // without an error.
  auto pair = [&](const char* k, double a, double b) {
    if (look.contains(k) && look[k].is_array() && look[k].size() == 2)
      return std::pair<double, double>(look[k][0].get<double>(), look[k][1].get<double>());
    return std::pair<double, double>(a, b);
  };
  const json col = e.value("colour", json::array({1, 1, 1, 1}));
  // By default the finish colour is the start colour with alpha 0, so particles fade out as they
  // age.
  const json fin = look.value("finishColour", json::array({col[0], col[1], col[2], 0.0}));
  double life = num("life", 1.5), size = num("size", 24), speed = num("speed", 80);
  auto gravity = pair("gravity", 0, 0), src = pair("source", 0, 0), srcVar = pair("sourceVariance", 10, 10);
  std::vector<std::pair<std::string, std::string>> kv;  // key -> typed xml value
  auto real = [&](const std::string& k, double v) {
    std::ostringstream s;
    s << "<real>" << r3(v) << "</real>";
    kv.push_back({k, s.str()});
  };
  auto integer = [&](const std::string& k, long v) { kv.push_back({k, "<integer>" + std::to_string(v) + "</integer>"}); };
  integer("maxParticles", long(num("maxParticles", 50)));
  real("duration", num("duration", -1));
  integer("emitterType", 0);
  real("particleLifespan", life);
  // Variances are fractions of the main value, so they follow it when the manifest changes it: a
  // life of 1.5 varies by 0.375 and a speed of 80 by 24.
  real("particleLifespanVariance", life * 0.25);
  real("angle", num("angle", 90));
  real("angleVariance", num("angleVariance", 20));
  real("speed", speed);
  real("speedVariance", speed * 0.3);
  real("gravityx", gravity.first);
  real("gravityy", gravity.second);
  real("radialAcceleration", 0);
  real("radialAccelVariance", 0);
  real("tangentialAcceleration", 0);
  real("tangentialAccelVariance", 0);
  real("startParticleSize", size);
  real("startParticleSizeVariance", size * 0.3);
  // Without a finish size the particles end at their start size.
  real("finishParticleSize", num("finishSize", size));
  real("finishParticleSizeVariance", num("finishSize", size) * 0.2);
  const char* ch[] = {"Red", "Green", "Blue", "Alpha"};
  for (int i = 0; i < 4; ++i) {
    real(std::string("startColor") + ch[i], col[i].get<double>());
    // Red, green and blue vary a little between particles, but alpha does not, so they start
    // equally opaque.
    real(std::string("startColorVariance") + ch[i], i < 3 ? 0.1 : 0.0);
    real(std::string("finishColor") + ch[i], fin[i].get<double>());
    real(std::string("finishColorVariance") + ch[i], 0.0);
  }
  real("rotationStart", 0);
  real("rotationStartVariance", 180);
  real("rotationEnd", 0);
  real("rotationEndVariance", 180);
  real("sourcePositionx", src.first);
  real("sourcePositiony", src.second);
  real("sourcePositionVariancex", srcVar.first);
  real("sourcePositionVariancey", srcVar.second);
  real("maxRadius", 0);
  real("maxRadiusVariance", 0);
  real("minRadius", 0);
  real("rotatePerSecond", 0);
  real("rotatePerSecondVariance", 0);
  integer("blendFuncSource", 770);
  integer("blendFuncDestination", 771);
  // Must be the name under which writeParticleTexture saves the picture; both read it from the
  // entry's "texture".
  kv.push_back({"textureFileName", "<string>" + xmlEscape(e["texture"]["name"]) + "</string>"});
  std::ofstream f(out / e["name"].get<std::string>());
  f << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
       "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
       "<plist version=\"1.0\">\n<dict>\n";
  for (const auto& [k, v] : kv) f << "\t<key>" << xmlEscape(k) << "</key>\n\t" << v << "\n";
  f << "</dict>\n</plist>\n";
  // A stream that fails stays failed, so one test here covers the opening and the write errors
  // seen up to this point.
  if (!f) {
    err = "cannot write " + e["name"].get<std::string>();
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- language table

bool writeLanguageTable(const json& e, const fs::path& out, const std::vector<std::string>& titles,
                        std::string& err) {
  int languages = e.value("languages", 60);
  std::vector<std::string> keys = {"Loading . . ."};
  // Repeated titles, and one equal to the fixed first key, are dropped so that no key appears
  // twice in the dictionary.
  for (const auto& t : titles)
    if (std::find(keys.begin(), keys.end(), t) == keys.end()) keys.push_back(t);
  // Maps a key to an object of translations, whose own keys are language numbers written as text.
  // Only keys gathered above are written, so translations for others are ignored.
  const json tr = e.value("keys", json::object());
  std::ofstream f(out / e["name"].get<std::string>());
  f << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
       "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
       "<plist version=\"1.0\">\n<dict>\n";
  for (const auto& k : keys) {
    f << "\t<key>" << xmlEscape(k) << "</key>\n\t<array>\n";
    json t = tr.contains(k) ? tr[k] : json::object();
    // The position in the array is the language number, so gaps are filled with the key itself.
    // With three languages and only "2" translated, "Play" gives Play, Play and then the
    // translation.
    for (int i = 0; i < languages; ++i)
      f << "\t\t<string>" << xmlEscape(t.value(std::to_string(i), k)) << "</string>\n";
    f << "\t</array>\n";
  }
  f << "</dict>\n</plist>\n";
  if (!f) {
    err = "cannot write " + e["name"].get<std::string>();
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- driver

bool parseArgs(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the following argument and moves i past it. At the end of the line it gives an empty
    // string, which the check after the loop refuses for the required options.
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--manifest") o.manifest = next();
    else if (a == "--out") o.out = next();
    else if (a == "--font") o.font = next();
    else if (a == "--title") o.titles.push_back(next());
    else if (a.rfind("--title=", 0) == 0) {
      if (a.size() > 8) o.titles.push_back(a.substr(8));  // an empty setting adds no key
    }
    else if (a == "--jobs") o.jobs = std::max(1, std::atoi(next().c_str()));
    else if (a == "--no-speech") o.speech = false;
    else if (a == "--sounds") o.sounds = next();
    else if (a == "--cache") o.cache = next();
    else if (a == "--only") o.only.insert(next());
    else {
      std::cerr << "tl_packgen: unknown argument " << a << "\n";
      return false;
    }
  }
  if (o.manifest.empty() || o.out.empty() || o.font.empty()) {
    std::cerr << "usage: tl_packgen --manifest FILE --out DIR --font TTF [--title=KEY]... [--jobs N]\n"
                 "                  [--sounds RECIPES.json] [--cache DIR] [--only NAME]... [--no-speech]\n";
    return false;
  }
  return true;
}

// Returns 2 for a bad command line or an unknown --only name, 1 when setup or a task fails, and 0
// when every task succeeded. Arguments, manifest, folder, sounds and font are dealt with in turn
// before a worker starts.
int run(int argc, char** argv) {
  Options opt;
  if (!parseArgs(argc, argv, opt)) return 2;
  auto start = std::chrono::steady_clock::now();
  Manifest man;
  std::string err;
  if (!loadManifest(opt.manifest, man, err)) {
    std::cerr << "tl_packgen: " << err << "\n";
    return 1;
  }
  fs::path out(opt.out);
  std::error_code ec;
  // An existing folder is not an error, so a pack can be written over an earlier one.
  fs::create_directories(out, ec);
  if (ec) {
    std::cerr << "tl_packgen: cannot create " << opt.out << ": " << ec.message() << "\n";
    return 1;
  }
  // A mistyped name is reported before any pack file is written; otherwise it would match nothing
  // and the run would appear to succeed.
  for (const std::string& name : opt.only) {
    bool known = false;
    for (const auto& en : man.entries) known = known || en.data.value("name", "") == name;
    if (!known) {
      std::cerr << "tl_packgen: --only " << name << ": the manifest has no such file\n";
      return 2;
    }
  }
  // Prepared once, before the tasks that share it by reference are started.
  SoundSetup sound;
  if (!prepareSounds(opt.sounds, opt.cache, opt.speech, sound, err)) {
    std::cerr << "tl_packgen: " << err << "\n";
    return 1;
  }
  if (TTF_Init() != 0) {
    std::cerr << "tl_packgen: " << TTF_GetError() << "\n";
    return 1;
  }
  int status = 0;
  {
    LabelFont font;
    if (!font.open(opt.font)) {
      std::cerr << "tl_packgen: cannot open the label font " << opt.font << ": " << TTF_GetError() << "\n";
      TTF_Quit();
      return 1;
    }
    // Atomic because sound tasks on several threads add to it; each adds 0 or 1.
    std::atomic<int> spokenFromCache{0};
    // The list is complete before the first thread starts and is not changed afterwards, so the
    // workers can read it without a lock. The tasks refer to locals of run(), which outlive them
    // because the pool is joined inside this block.
    std::vector<std::function<bool(std::string&)>> tasks;
    // Several particle files may use one texture. Queuing it only once keeps two workers from
    // writing the same file at the same time; the first entry that names it supplies its shape and
    // size.
    std::set<std::string> textures;
    for (const auto& en : man.entries) {
      // Refers to the entry inside the manifest, not to a loop copy, so the tasks can keep the
      // reference after this pass ends. The entries must not be moved or added to until the pool
      // is joined.
      const json& e = en.data;
      // The filter compares entry names, so a particle file that is selected brings its texture
      // along.
      if (!opt.only.empty() && !opt.only.count(e.value("name", ""))) continue;
      switch (en.kind) {
        case Kind::Picture:
          tasks.push_back([&e, &out, &font](std::string& er) { return writePicture(e, out, font, er); });
          break;
        case Kind::Skeleton:
          tasks.push_back([&e, &out, &font](std::string& er) { return writeSkeleton(e, out, font, er); });
          break;
        case Kind::Particles:
          tasks.push_back([&e, &out](std::string& er) { return writeParticles(e, out, er); });
          if (e.contains("texture") && textures.insert(e["texture"]["name"].get<std::string>()).second)
            tasks.push_back([&e, &out](std::string& er) { return writeParticleTexture(e["texture"], out, er); });
          break;
        case Kind::Sound:
          tasks.push_back([&e, &out, &sound, &spokenFromCache](std::string& er) {
            bool cached = false;
            const bool ok = writeSound(e, out, sound, cached, er);
            spokenFromCache += cached;
            return ok;
          });
          break;
        case Kind::LanguageTable:
          tasks.push_back(
              [&e, &out, &opt](std::string& er) { return writeLanguageTable(e, out, opt.titles, er); });
          break;
        case Kind::Atlas:  // written with its skeleton
        case Kind::Font:   // the engine maps font names to installed fonts
          break;
      }
    }
    // The whole queue is this counter: fetch_add gives each index to exactly one worker.
    std::atomic<size_t> nextTask{0};
    std::atomic<int> failures{0};
    std::mutex errMutex;
    auto worker = [&]() {
      // A worker stops at the first index past the end. With three tasks and two workers, 0 to 2
      // are shared out, and 3 and 4 end the two loops.
      for (size_t i; (i = nextTask.fetch_add(1)) < tasks.size();) {
        std::string er;
        bool ok = false;
        // An exception leaving a thread's function would end the whole program. Caught here, a
        // manifest value of the wrong type fails just its own task, and the worker goes on to the
        // next.
        try {
          ok = tasks[i](er);
        } catch (const std::exception& ex) {
          er = ex.what();
        }
        if (!ok) {
          ++failures;
          // Keeps the messages of different workers from mixing within a line.
          std::lock_guard<std::mutex> lock(errMutex);
          std::cerr << "tl_packgen: " << er << "\n";
        }
      }
    };
    std::vector<std::thread> pool;
    // More threads than tasks does no harm, as the extra ones find no index left and return.
    for (int i = 0; i < opt.jobs; ++i) pool.emplace_back(worker);
    // All workers must be finished before the counters are read as final and before the locals
    // they use go away.
    for (auto& t : pool) t.join();
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (failures > 0) {
      std::cerr << "tl_packgen: " << failures << " of " << tasks.size() << " files failed\n";
      status = 1;
    } else {
      std::string voices = " (no espeak-ng: voice lines are tones)";
      // The closing text depends on the tools found: tones without espeak-ng, otherwise the number
      // of cached voice lines, with a note when voice recipes exist but sox does not.
      if (!sound.espeak.empty())
        voices = " (" + std::to_string(spokenFromCache.load()) + " voice lines from the cache" +
                 (sound.sox.empty() && sound.recipes.contains("voice") ? "; no sox: spoken plain" : "") + ")";
      // Counts tasks, so a skeleton is one here although it writes a page, an atlas and a JSON
      // file.
      std::printf("tl_packgen: wrote %zu files into %s in %.1f s%s\n", tasks.size(), opt.out.c_str(), secs,
                  voices.c_str());
    }
  }
  // The block above has ended, so the LabelFont was destroyed while SDL_ttf was still running.
  TTF_Quit();
  return status;
}

}  // namespace
}  // namespace tlpack

int main(int argc, char** argv) { return tlpack::run(argc, argv); }
