// A sprite inside a skeleton node that follows one bone every frame.
#pragma once

#include <string>

#include "engine/scene/skeleton_node.h"
#include "engine/scene/sprite.h"

class SkeletonSprite : public reef::Sprite {
 public:
  /// Picture `file`, added to `skeleton` as a child; null when the picture
  /// cannot be loaded ("Invalid filename for sprite" for an empty name).
  static SkeletonSprite* create(const std::string& file, reef::SkeletonNode* skeleton);
  /// Follows bone `name` with a position offset; an unknown bone is reported
  /// and leaves the sprite unattached.
  void AttachBone(const std::string& name, float offsetX, float offsetY);
  void CanUpdateRotation(bool on) { followRotation = on; }
  void CanUpdatePosition(bool on) { followPosition = on; }
  void CanUpdateScaling(bool on) { followScale = on; }
  void update(float dt) override;

  reef::Weak<reef::SkeletonNode> skeletonNode;
  std::string boneName;
  reef::Bone* bone = nullptr;
  float offsetX = 0, offsetY = 0, offsetRotation = 0, offsetScaleX = 0, offsetScaleY = 0;
  bool followScale = true, followRotation = true, followPosition = true;
};
