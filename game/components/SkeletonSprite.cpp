#include "components/SkeletonSprite.h"

#include "engine/base/event_log.h"

using namespace reef;

SkeletonSprite* SkeletonSprite::create(const std::string& file, SkeletonNode* skeleton) {
  if (file.empty()) {
    logMessage("Invalid filename for sprite");
    return nullptr;
  }
  auto* sprite = new SkeletonSprite();
  if (!sprite->initWithFile(file)) {
    delete sprite;
    return nullptr;
  }
  sprite->autorelease();
  sprite->skeletonNode = skeleton;
  // After the skeleton phase, so the bone's values are this frame's.
  sprite->scheduleUpdate(kLateUpdatePriority);
  if (skeleton) skeleton->addChild(sprite);
  return sprite;
}

void SkeletonSprite::AttachBone(const std::string& name, float x, float y) {
  SkeletonNode* skeleton = skeletonNode.get();
  Bone* found = skeleton ? skeleton->findBone(name) : nullptr;
  offsetX = x;
  offsetY = y;
  if (!found) {
    logMessage("Argument must be non-NULL, Can not find Bone");
    bone = nullptr;
    boneName.clear();
    return;
  }
  bone = found;
  boneName = name;
}

void SkeletonSprite::update(float /*dt*/) {
  // The bone belongs to the skeleton: never read it once the skeleton is gone.
  if (!bone || boneName.empty() || !skeletonNode) return;
  if (followScale) setScale(bone->worldScaleX + offsetScaleX, bone->worldScaleY + offsetScaleY);
  // The skeleton turns counter-clockwise, the engine clockwise.
  if (followRotation) setRotation(offsetRotation - bone->rotation);
  if (followPosition) setPosition(bone->worldX + offsetX, bone->worldY + offsetY);
}
