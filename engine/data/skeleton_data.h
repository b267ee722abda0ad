// Skeleton data as read from a skeleton ".json" (see docs/formats.md): the
// setup pose of bones and slots, region attachments of the skins, and the
// animations' keyframes. Lengths are design units after the load scale;
// angles are degrees counter-clockwise.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/data/atlas.h"
#include "engine/data/parsed_cache.h"

namespace reef {

struct BoneData {
  std::string name;
  int parent = -1;  ///< Index of the parent bone (always before this one), -1 for a root.
  float length = 0, x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1;
};

struct SlotData {
  std::string name;
  int bone = 0;
  float r = 1, g = 1, b = 1, a = 1;
  std::string attachment;  ///< Setup attachment ("" = none).
};

struct RegionAttachmentData {
  std::string name;  ///< Key in the skin.
  std::string path;  ///< Atlas region name.
  float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, width = 0, height = 0;
  float r = 1, g = 1, b = 1, a = 1;
  int region = -1;  ///< Index into the atlas, set when the atlas is bound.
};

struct SkinData {
  std::string name;
  /// Per slot index: attachment key -> region attachment.
  std::vector<std::map<std::string, RegionAttachmentData>> slots;
};

/// Interpolation from a key to the next one.
struct Curve {
  enum class Type { Linear, Stepped, Bezier } type = Type::Linear;
  float cx1 = 0, cy1 = 0, cx2 = 1, cy2 = 1;  ///< Bezier handles on the unit square.
  /// Eased fraction for a linear fraction p in [0, 1].
  float apply(float p) const;
};

struct ValueKey {
  float time = 0;
  float v1 = 0, v2 = 0;  ///< Angle, or x and y.
  Curve curve;
};

struct ColorKey {
  float time = 0;
  float r = 1, g = 1, b = 1, a = 1;
  Curve curve;
};

struct AttachmentKey {
  float time = 0;
  std::string name;  ///< "" = no attachment.
};

struct BoneTimeline {
  int bone = 0;
  std::vector<ValueKey> rotate, translate, scale;
};

struct SlotTimeline {
  int slot = 0;
  std::vector<ColorKey> color;
  std::vector<AttachmentKey> attachment;
};

struct AnimationData {
  std::string name;
  float duration = 0;  ///< Time of the last key.
  std::vector<BoneTimeline> bones;
  std::vector<SlotTimeline> slots;
};

struct SkeletonData {
  float width = 0, height = 0;
  std::vector<BoneData> bones;
  std::vector<SlotData> slots;
  std::vector<SkinData> skins;
  std::vector<AnimationData> animations;

  int findBone(const std::string& name) const;
  int findSlot(const std::string& name) const;
  int findAnimation(const std::string& name) const;
  const SkinData* defaultSkin() const;  ///< "default", else the first skin, else null.
};

/// Largest size a region attachment may be drawn at, in design units across:
/// its size times its scale times the largest scale its bone can reach
/// (setup pose and scale keys, through its parents).
inline constexpr double kMaxAttachmentSize = 4096;

/// Most levels of nesting and values a skeleton file may hold: checked
/// before it is parsed.
inline constexpr int kMaxJsonDepth = 64;
inline constexpr size_t kMaxJsonValues = 1000000;

/// Parses skeleton JSON, scaling lengths by `scale`. False (and the reason)
/// when the text nests deeper than kMaxJsonDepth or holds more than
/// kMaxJsonValues values, is not JSON, the skeleton is inconsistent, a number does not
/// fit a float, or an attachment could be drawn larger than kMaxAttachmentSize.
bool parseSkeletonJson(const std::string& text, float scale, SkeletonData& out,
                       std::string* error = nullptr);

/// The skeleton resource `file` parsed at `scale`, once while the file stays
/// as it is (ParsedCache).
Parsed<SkeletonData> loadSkeletonJson(const std::string& file, float scale);

/// Points every region attachment at its atlas region. False (and the reason)
/// when a region is missing from the atlas.
bool bindAtlas(SkeletonData& data, const Atlas& atlas, std::string* error = nullptr);

/// Value of a key track at `time` (clamped to its first and last keys).
void sampleValue(const std::vector<ValueKey>& keys, float time, float& v1, float& v2);
void sampleColor(const std::vector<ColorKey>& keys, float time, float& r, float& g, float& b,
                 float& a);

}  // namespace reef
