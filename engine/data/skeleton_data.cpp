/*
 * Parses a skeleton's JSON into bones, slots, skins and animations, and samples the animations'
 * key tracks at a given time. Parsing runs in a fixed order, because later parts refer to earlier
 * ones by index: bones, then slots, then skins and animations, and last a check of the sizes that
 * all of them together allow. Helpers throw on bad input, and the one public parsing function
 * turns that into false and a reason. Atlas regions are bound in a separate step, and sampling
 * relies on the keys having been sorted here.
 */
#include "engine/data/skeleton_data.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include <nlohmann/json.hpp>

#include "engine/data/files.h"

namespace reef {

using nlohmann::json;

namespace {

// Names and values in messages: a short prefix in single quotes.
std::string named(const std::string& text) { return quotePrefix(text, 40, '\''); }

// Carries the reason from any depth of the parsing helpers up to parseSkeletonJson, which catches
// it; it must not escape from there.
struct Failure {
  std::string why;
};

[[noreturn]] void failWith(const std::string& why) { throw Failure{why}; }

// A number that fits a float (a cast of a larger double is undefined).
float finite(const json& v, const char* key) {
  const double d = v.get<double>();
  // Written as a negated test so that NaN fails too. A value such as 1e39 is a good double but
  // lies beyond a float's range of about 3.4e38.
  if (!(std::fabs(d) <= double(std::numeric_limits<float>::max())))
    failWith(std::string("'") + key + "' is out of range");
  return static_cast<float>(d);
}

// Absent and null give the default, but a value of the wrong type is an error, so that a damaged
// file is not quietly read as defaults.
float num(const json& j, const char* key, float def) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return def;
  if (!it->is_number()) failWith(std::string("'") + key + "' is not a number");
  return finite(*it, key);
}

std::string str(const json& j, const char* key, const std::string& def = "") {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return def;
  if (!it->is_string()) failWith(std::string("'") + key + "' is not a string");
  return it->get<std::string>();
}

// The result refers into `j`, or to the static empty object, which outlives the call; `j` must
// therefore stay alive while the result is used.
const json& objectOrEmpty(const json& j, const char* key) {
  static const json empty = json::object();
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return empty;
  if (!it->is_object()) failWith(std::string("'") + key + "' is not an object");
  return *it;
}

const json& arrayOrEmpty(const json& j, const char* key) {
  static const json empty = json::array();
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return empty;
  if (!it->is_array()) failWith(std::string("'") + key + "' is not an array");
  return *it;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "rrggbbaa" or "rrggbb" -> components 0..1.
void parseColor(const std::string& hex, float& r, float& g, float& b, float& a) {
  if (hex.size() != 8 && hex.size() != 6) failWith("bad colour " + named(hex));
  // Alpha starts at 1 and six digits fill only the first three places, so "rrggbb" is opaque.
  float c[4] = {1, 1, 1, 1};
  for (size_t i = 0; i < hex.size() / 2; ++i) {
    int hi = hexDigit(hex[2 * i]), lo = hexDigit(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) failWith("bad colour " + named(hex));
    // For example, "80" is 8 * 16 + 0 = 128, which gives about 0.502.
    c[i] = float(hi * 16 + lo) / 255.0f;
  }
  r = c[0]; g = c[1]; b = c[2]; a = c[3];
}

// Accepts a word, a number with the other three handles in "c2" to "c4", or an array of four
// numbers. An array of another shape raises no error and leaves the curve at its default.
Curve parseCurve(const json& key) {
  Curve curve;
  auto it = key.find("curve");
  if (it == key.end() || it->is_null()) return curve;
  if (it->is_string()) {
    std::string s = it->get<std::string>();
    if (s == "stepped") curve.type = Curve::Type::Stepped;
    return curve;  // "linear" and unknown words interpolate linearly
  }
  if (it->is_number()) {
    curve.type = Curve::Type::Bezier;
    curve.cx1 = finite(*it, "curve");
    curve.cy1 = num(key, "c2", 0);
    curve.cx2 = num(key, "c3", 1);
    curve.cy2 = num(key, "c4", 1);
    return curve;
  }
  if (it->is_array() && it->size() == 4 && std::all_of(it->begin(), it->end(), [](const json& v) { return v.is_number(); })) {
    curve.type = Curve::Type::Bezier;
    curve.cx1 = finite((*it)[0], "curve");
    curve.cy1 = finite((*it)[1], "curve");
    curve.cx2 = finite((*it)[2], "curve");
    curve.cy2 = finite((*it)[3], "curve");
  }
  return curve;
}

template <class K>
void sortKeys(std::vector<K>& keys) {
  // Sampling searches by halves and needs ascending times. The sort is stable so that keys with
  // equal times stay in file order, which decides the value that a jump ends on.
  std::stable_sort(keys.begin(), keys.end(), [](const K& a, const K& b) { return a.time < b.time; });
}

// Reads a track of two values a key, or of one when `k2` is null; `scale` applies only to the
// two-value form. `duration` is raised, never lowered, so one variable can gather the latest key
// time over all the tracks of an animation.
std::vector<ValueKey> parseValueKeys(const json& arr, const char* what, const char* k1, const char* k2,
                                     float def, float scale, float& duration) {
  if (!arr.is_array()) failWith(std::string("'") + what + "' is not an array");
  std::vector<ValueKey> keys;
  for (const json& k : arr) {
    if (!k.is_object()) failWith(std::string("a '") + what + "' key is not an object");
    ValueKey v;
    v.time = num(k, "time", 0);
    if (k2) {
      v.v1 = num(k, k1, def) * scale;
      v.v2 = num(k, k2, def) * scale;
    } else {
      // Older files say "angle", newer ones "value".
      v.v1 = k.contains(k1) ? num(k, k1, def) : num(k, "value", def);
    }
    v.curve = parseCurve(k);
    duration = std::max(duration, v.time);
    keys.push_back(v);
  }
  sortKeys(keys);
  return keys;
}

void parseBones(const json& root, SkeletonData& out, float scale) {
  const json& bones = arrayOrEmpty(root, "bones");
  if (bones.empty()) failWith("no bones");
  for (const json& b : bones) {
    if (!b.is_object()) failWith("a bone is not an object");
    BoneData bone;
    bone.name = str(b, "name");
    if (bone.name.empty()) failWith("a bone has no name");
    // Names must be unique because every later reference is resolved by name to the first match.
    if (out.findBone(bone.name) >= 0) failWith("bone " + named(bone.name) + " is defined twice");
    std::string parent = str(b, "parent");
    if (!parent.empty()) {
      // Only the bones read so far are searched, so a parent must come before its children in the
      // file. This rules out cycles and gives each parent a lower index than its child, which
      // checkDrawnSizes depends on.
      bone.parent = out.findBone(parent);
      if (bone.parent < 0) failWith("unknown bone parent " + named(parent) + " of bone " + named(bone.name));
    }
    // The import scale applies to lengths and positions; angles and scale factors have no unit of
    // length and stay as they are.
    bone.length = num(b, "length", 0) * scale;
    bone.x = num(b, "x", 0) * scale;
    bone.y = num(b, "y", 0) * scale;
    bone.rotation = num(b, "rotation", 0);
    bone.scaleX = num(b, "scaleX", 1);
    bone.scaleY = num(b, "scaleY", 1);
    out.bones.push_back(bone);
  }
}

void parseSlots(const json& root, SkeletonData& out) {
  for (const json& s : arrayOrEmpty(root, "slots")) {
    if (!s.is_object()) failWith("a slot is not an object");
    SlotData slot;
    slot.name = str(s, "name");
    if (slot.name.empty()) failWith("a slot has no name");
    if (out.findSlot(slot.name) >= 0) failWith("slot " + named(slot.name) + " is defined twice");
    std::string bone = str(s, "bone");
    // A slot without a bone fails here as well: the empty name matches nothing, as no bone may
    // have one.
    slot.bone = out.findBone(bone);
    if (slot.bone < 0) failWith("unknown bone " + named(bone) + " of slot " + named(slot.name));
    std::string color = str(s, "color");
    if (!color.empty()) parseColor(color, slot.r, slot.g, slot.b, slot.a);
    slot.attachment = str(s, "attachment");
    out.slots.push_back(slot);
  }
}

void parseSkin(const std::string& name, const json& slots, SkeletonData& out, float scale) {
  if (!slots.is_object()) failWith("skin " + named(name) + " is not an object");
  SkinData skin;
  skin.name = name;
  // One entry for each slot of the skeleton, empty or not, so that a slot's index works in every
  // skin. The slots must all be parsed before this.
  skin.slots.resize(out.slots.size());
  for (auto it = slots.begin(); it != slots.end(); ++it) {
    int slot = out.findSlot(it.key());
    if (slot < 0) failWith("skin " + named(name) + " names unknown slot " + named(it.key()));
    if (!it->is_object()) failWith("skin " + named(name) + " slot " + named(it.key()) + " is not an object");
    for (auto a = it->begin(); a != it->end(); ++a) {
      if (!a->is_object()) failWith("attachment " + named(a.key()) + " is not an object");
      std::string type = str(*a, "type", "region");
      if (type != "region") continue;  // meshes, bounding boxes and the rest are not drawn
      RegionAttachmentData att;
      att.name = a.key();
      // The picture's path falls back to "name" and then to the attachment's key: key "hand" with
      // name "img/hand" and no path looks for "img/hand". The attachment itself is still filed
      // under "hand".
      att.path = str(*a, "path", str(*a, "name", a.key()));
      att.x = num(*a, "x", 0) * scale;
      att.y = num(*a, "y", 0) * scale;
      att.rotation = num(*a, "rotation", 0);
      att.scaleX = num(*a, "scaleX", 1);
      att.scaleY = num(*a, "scaleY", 1);
      att.width = num(*a, "width", 0) * scale;
      att.height = num(*a, "height", 0) * scale;
      std::string color = str(*a, "color");
      if (!color.empty()) parseColor(color, att.r, att.g, att.b, att.a);
      skin.slots[slot][att.name] = att;
    }
  }
  out.skins.push_back(std::move(skin));
}

// Takes both layouts: an object with skins keyed by name, or an array of objects that hold "name"
// and "attachments". A skeleton without skins is accepted.
void parseSkins(const json& root, SkeletonData& out, float scale) {
  auto it = root.find("skins");
  if (it == root.end() || it->is_null()) return;
  if (it->is_object()) {
    for (auto s = it->begin(); s != it->end(); ++s) parseSkin(s.key(), *s, out, scale);
  } else if (it->is_array()) {
    for (const json& s : *it) {
      if (!s.is_object()) failWith("a skin is not an object");
      parseSkin(str(s, "name", "default"), objectOrEmpty(s, "attachments"), out, scale);
    }
  } else {
    failWith("'skins' is neither an object nor an array");
  }
}

void parseAnimations(const json& root, SkeletonData& out, float scale) {
  const json& anims = objectOrEmpty(root, "animations");
  for (auto it = anims.begin(); it != anims.end(); ++it) {
    if (!it->is_object()) failWith("animation " + named(it.key()) + " is not an object");
    AnimationData anim;
    anim.name = it.key();
    const json& bones = objectOrEmpty(*it, "bones");
    for (auto b = bones.begin(); b != bones.end(); ++b) {
      BoneTimeline tl;
      tl.bone = out.findBone(b.key());
      if (tl.bone < 0) failWith("animation " + named(anim.name) + " names unknown bone " + named(b.key()));
      if (!b->is_object()) failWith("animation " + named(anim.name) + " bone " + named(b.key()) + " is not an object");
      // Null for the second key selects the one-value form, and angles are not scaled.
      if (b->contains("rotate")) tl.rotate = parseValueKeys((*b)["rotate"], "rotate", "angle", nullptr, 0, 1, anim.duration);
      if (b->contains("translate"))
        tl.translate = parseValueKeys((*b)["translate"], "translate", "x", "y", 0, scale, anim.duration);
      // Scale keys are factors, so a missing axis means 1 and the import scale is left out: a key
      // with only "x" of 2 gives 2 and 1.
      if (b->contains("scale")) tl.scale = parseValueKeys((*b)["scale"], "scale", "x", "y", 1, 1, anim.duration);
      anim.bones.push_back(std::move(tl));
    }
    const json& slots = objectOrEmpty(*it, "slots");
    for (auto s = slots.begin(); s != slots.end(); ++s) {
      SlotTimeline tl;
      tl.slot = out.findSlot(s.key());
      if (tl.slot < 0) failWith("animation " + named(anim.name) + " names unknown slot " + named(s.key()));
      if (!s->is_object()) failWith("animation " + named(anim.name) + " slot " + named(s.key()) + " is not an object");
      for (const json& k : arrayOrEmpty(*s, "color")) {
        if (!k.is_object()) failWith("a colour key is not an object");
        ColorKey c;
        c.time = num(k, "time", 0);
        // Uses "rgba" when there is no "color", and opaque white when there is neither.
        std::string hex = k.contains("color") ? str(k, "color") : str(k, "rgba", "ffffffff");
        parseColor(hex, c.r, c.g, c.b, c.a);
        c.curve = parseCurve(k);
        anim.duration = std::max(anim.duration, c.time);
        tl.color.push_back(c);
      }
      sortKeys(tl.color);
      for (const json& k : arrayOrEmpty(*s, "attachment")) {
        if (!k.is_object()) failWith("an attachment key is not an object");
        AttachmentKey a;
        a.time = num(k, "time", 0);
        // Attachment keys carry no curve, as a name cannot be blended; a null or absent name reads
        // as empty.
        a.name = str(k, "name");
        anim.duration = std::max(anim.duration, a.time);
        tl.attachment.push_back(a);
      }
      sortKeys(tl.attachment);
      anim.slots.push_back(std::move(tl));
    }
    out.animations.push_back(std::move(anim));
  }
}

// The largest magnitude a scale key track can reach: its values, and between
// two keys what a Bezier's handles can carry it past them.
double largestScale(const std::vector<ValueKey>& keys) {
  // An empty track gives 0, which the caller's maximum with 1 then passes over.
  double most = 0;
  for (size_t i = 0; i < keys.size(); ++i) {
    const ValueKey& k = keys[i];
    most = std::max({most, double(std::fabs(k.v1)), double(std::fabs(k.v2))});
    if (i + 1 < keys.size() && k.curve.type == Curve::Type::Bezier) {
      // A Bezier's output is a weighted mean of 0, its two handles and 1, so it never goes beyond
      // the largest of these in magnitude. For keys 1 and 2 with a handle at 3, the bound is 1 + 1
      // * 3 = 4.
      const double reach = std::max({1.0, double(std::fabs(k.curve.cy1)), double(std::fabs(k.curve.cy2))});
      const ValueKey& n = keys[i + 1];
      most = std::max({most, std::fabs(k.v1) + std::fabs(n.v1 - k.v1) * reach,
                       std::fabs(k.v2) + std::fabs(n.v2 - k.v2) * reach});
    }
  }
  return most;
}

// Every region attachment must stay drawable at the largest size its bones'
// setup and animated scales can give it: at most kMaxAttachmentSize design
// units across (the drawing of a larger one needs memory by its size).
void checkDrawnSizes(const SkeletonData& out) {
  // Starts at 1 to cover the setup pose and animations that do not scale the bone, so keys that
  // only shrink it do not lower the bound.
  std::vector<double> animated(out.bones.size(), 1.0);  // largest scale key factor per bone
  for (const AnimationData& a : out.animations)
    for (const BoneTimeline& t : a.bones)
      animated[size_t(t.bone)] = std::max(animated[size_t(t.bone)], largestScale(t.scale));
  std::vector<double> world(out.bones.size(), 1.0);  // largest world scale per bone
  // One forward pass is enough because a parent's entry is final before its children are reached.
  // A bone with setup scale 1.5 and a largest key of 2 under a parent of 2 gets 1.5 * 2 * 2 = 6.
  for (size_t i = 0; i < out.bones.size(); ++i) {
    const BoneData& b = out.bones[i];
    const double local = std::max(std::fabs(b.scaleX), std::fabs(b.scaleY)) * animated[i];
    world[i] = local * (b.parent >= 0 ? world[size_t(b.parent)] : 1.0);
  }
  for (const SkinData& skin : out.skins)
    for (size_t slot = 0; slot < skin.slots.size(); ++slot)
      for (const auto& [key, att] : skin.slots[slot]) {
        const double across = std::max(std::fabs(double(att.width) * att.scaleX), std::fabs(double(att.height) * att.scaleY)) *
                              world[size_t(out.slots[slot].bone)];
        // Negated so that NaN is refused too; it can arise when an overflowed, infinite scale
        // meets a size of 0.
        if (!(across <= kMaxAttachmentSize)) {
          char size[32];
          std::snprintf(size, sizeof size, "%.3g", across);
          failWith("attachment " + named(key) + " of slot " + named(out.slots[slot].name) +
                   " can be drawn " + size + " units across, over the limit of " +
                   std::to_string(int(kMaxAttachmentSize)));
        }
      }
}

// The nesting and the number of values, counted before anything is parsed
// (values: containers and commas, which is one a value but for the first of
// each container): "" within the budget.
std::string jsonBudgetProblem(const std::string& t) {
  // For example, "[1,2,3]" counts one bracket and two commas, 3 in all.
  size_t depth = 0, values = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    switch (t[i]) {
      case '"':  // a string: to its closing quote
        // Brackets and commas inside a string are text and must not count. A backslash skips the
        // next character, so an escaped quote does not end the string.
        for (++i; i < t.size() && t[i] != '"'; ++i)
          if (t[i] == '\\') ++i;
        break;
      case '[':
      case '{':
        if (++depth > size_t(kMaxJsonDepth))
          return "nests deeper than " + std::to_string(kMaxJsonDepth) + " levels";
        ++values;
        break;
      case ']':
      case '}':
        // A stray closing bracket is left for the parser to refuse; the guard keeps the unsigned
        // depth from wrapping round to a huge number.
        if (depth > 0) --depth;
        break;
      case ',':
        if (++values > kMaxJsonValues) return "holds more than " + std::to_string(kMaxJsonValues) + " values";
        break;
      default:
        break;
    }
  }
  return "";
}

float bezier(float p0, float p1, float t) {
  // One coordinate of a cubic from 0 to 1 with handles p0 and p1.
  float u = 1 - t;
  // The start point's term is missing because it is 0, and the last term is the end point 1. With
  // handles 0 and 1, t = 0.5 gives 0.375 + 0.125 = 0.5.
  return 3 * u * u * t * p0 + 3 * u * t * t * p1 + t * t * t;
}

}  // namespace

// Maps the linear fraction `p` between two keys to the eased one. Stepped gives 0, which holds the
// earlier key's value until the next key is reached.
float Curve::apply(float p) const {
  switch (type) {
    case Type::Linear: return p;
    case Type::Stepped: return 0;
    case Type::Bezier: {
      // The curve gives x and y by t, so the t whose x equals `p` is found by halving, which
      // expects x to rise with t; y is then taken at that t. With x handles 0 and 1 and y handles
      // 0 and 0, `p` of 0.5 gives t = 0.5 and y = 0.125. Thirty halvings leave an interval of
      // about 1e-9. The result can leave 0..1 when the y handles do.
      float lo = 0, hi = 1, t = p;
      for (int i = 0; i < 30; ++i) {
        t = (lo + hi) / 2;
        if (bezier(cx1, cx2, t) < p) lo = t; else hi = t;
      }
      return bezier(cy1, cy2, t);
    }
  }
  return p;
}

// A linear search for the first match, or -1. Parsing calls it while the list is still growing and
// then sees only the bones added so far.
int SkeletonData::findBone(const std::string& name) const {
  for (size_t i = 0; i < bones.size(); ++i)
    if (bones[i].name == name) return int(i);
  return -1;
}

int SkeletonData::findSlot(const std::string& name) const {
  for (size_t i = 0; i < slots.size(); ++i)
    if (slots[i].name == name) return int(i);
  return -1;
}

int SkeletonData::findAnimation(const std::string& name) const {
  for (size_t i = 0; i < animations.size(); ++i)
    if (animations[i].name == name) return int(i);
  return -1;
}

// Falls back to the first skin when none is named "default", and to null when there are no skins.
// The pointer leads into `skins` and lasts only until that vector changes.
const SkinData* SkeletonData::defaultSkin() const {
  for (const SkinData& s : skins)
    if (s.name == "default") return &s;
  return skins.empty() ? nullptr : &skins.front();
}

bool parseSkeletonJson(const std::string& text, float scale, SkeletonData& out, std::string* error) {
  out = SkeletonData();
  // Checked on the raw text, so an oversized document is turned away before the parser builds any
  // values from it.
  if (std::string why = jsonBudgetProblem(text); !why.empty()) {
    if (error) *error = why;
    return false;
  }
  // With exceptions turned off, a syntax error comes back as a discarded value.
  json root = json::parse(text, nullptr, false);
  if (root.is_discarded()) {
    if (error) *error = "not valid JSON";
    return false;
  }
  if (!root.is_object()) {
    if (error) *error = "the top level is not an object";
    return false;
  }
  try {
    const json& header = objectOrEmpty(root, "skeleton");
    out.width = num(header, "width", 0) * scale;
    out.height = num(header, "height", 0) * scale;
    parseBones(root, out, scale);
    parseSlots(root, out);
    parseSkins(root, out, scale);
    parseAnimations(root, out, scale);
    checkDrawnSizes(out);
  } catch (const Failure& f) {
    if (error) *error = f.why;
    // Parts may already be filled in when a later one fails; the reset makes sure the caller never
    // sees half a skeleton.
    out = SkeletonData();
    return false;
  } catch (const json::exception& e) {
    if (error) *error = std::string("malformed: ") + e.what();
    out = SkeletonData();
    return false;
  }
  return true;
}

// All calls share one cache. The value it gives is shared and const, so a caller needs a copy of
// its own before bindAtlas can write regions into it.
Parsed<SkeletonData> loadSkeletonJson(const std::string& file, float scale) {
  static ParsedCache<SkeletonData> cache;
  char variant[32];
  // Nine significant digits tell any two floats apart, so each scale gets its own cache entry.
  std::snprintf(variant, sizeof variant, "%.9g", double(scale));
  return cache.get(file, variant, [scale](const std::string& text, SkeletonData& out, std::string& why) {
    return parseSkeletonJson(text, scale, out, &why);
  });
}

// Stops at the first region that is missing: attachments before it are already bound then, and the
// rest are not.
bool bindAtlas(SkeletonData& data, const Atlas& atlas, std::string* error) {
  for (SkinData& skin : data.skins) {
    for (auto& slot : skin.slots) {
      for (auto& [key, att] : slot) {
        att.region = atlas.findRegion(att.path);
        if (att.region < 0) {
          if (error) *error = "region " + named(att.path) + " missing from the atlas";
          return false;
        }
      }
    }
  }
  return true;
}

namespace {
// Index of the last key at or before `time` (0 when before the first).
template <class K>
size_t keyBefore(const std::vector<K>& keys, float time) {
  // `lo` is the answer so far and `hi` is past it. With keys at 0, 1, 1 and 2, time 1 gives index
  // 2, the later of the equal pair.
  size_t lo = 0, hi = keys.size();
  while (hi - lo > 1) {
    size_t mid = (lo + hi) / 2;
    if (keys[mid].time <= time) lo = mid; else hi = mid;
  }
  return lo;
}

// Key i + 1 must exist, which the callers ensure by handling times at or past the last key first.
// The curve used is that of the earlier key.
template <class K>
float fractionTo(const std::vector<K>& keys, size_t i, float time) {
  float span = keys[i + 1].time - keys[i].time;
  // Keys at 1 and 3 with time 1.5 give 0.25 before the curve; keys at the same time count as
  // passed, which avoids a division by zero.
  float p = span > 0 ? (time - keys[i].time) / span : 1;
  return keys[i].curve.apply(std::clamp(p, 0.0f, 1.0f));
}
}  // namespace

void sampleValue(const std::vector<ValueKey>& keys, float time, float& v1, float& v2) {
  // Without keys the outputs are left untouched, so the caller should set them beforehand to the
  // values that then apply.
  if (keys.empty()) return;
  if (time <= keys.front().time) { v1 = keys.front().v1; v2 = keys.front().v2; return; }
  // Outside the track the end keys hold. Together the two tests also cover a track of one key, so
  // below there is always a next key to blend with.
  if (time >= keys.back().time) { v1 = keys.back().v1; v2 = keys.back().v2; return; }
  size_t i = keyBefore(keys, time);
  float p = fractionTo(keys, i, time);
  // From 10 at time 0 to 20 at time 2, a linear curve at time 0.5 gives 10 + 10 * 0.25 = 12.5.
  v1 = keys[i].v1 + (keys[i + 1].v1 - keys[i].v1) * p;
  v2 = keys[i].v2 + (keys[i + 1].v2 - keys[i].v2) * p;
}

void sampleColor(const std::vector<ColorKey>& keys, float time, float& r, float& g, float& b, float& a) {
  if (keys.empty()) return;
  const ColorKey* k0 = &keys.front();
  // Both pointers on one key with `p` at 0 yield that key's colour unchanged, so times outside the
  // track need no formula of their own.
  const ColorKey* k1 = k0;
  float p = 0;
  if (time >= keys.back().time) {
    k0 = k1 = &keys.back();
  } else if (time > keys.front().time) {
    size_t i = keyBefore(keys, time);
    p = fractionTo(keys, i, time);
    k0 = &keys[i];
    k1 = &keys[i + 1];
  }
  r = k0->r + (k1->r - k0->r) * p;
  g = k0->g + (k1->g - k0->g) * p;
  b = k0->b + (k1->b - k0->b) * p;
  a = k0->a + (k1->a - k0->a) * p;
}

}  // namespace reef
