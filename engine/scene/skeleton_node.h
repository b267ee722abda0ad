// Skeleton animation node: loads a skeleton ".json" (bones, slots, skins with
// region attachments, animations with bone rotate/translate/scale and slot
// alpha/attachment timelines) with its text ".atlas" of regions. See
// docs/formats.md for the subset read.
//
// Animation state on numbered tracks: setAnimation replaces what a track plays;
// addAnimation appends behind the last entry of the track (after a looping
// entry, the queued one starts when the entry's current loop ends). World values
// of bones are computed once per frame in the skeleton phase.
#pragma once

#include <string>
#include <vector>

#include "engine/scene/node.h"

namespace reef {

struct SkeletonData;  // engine/data/skeleton_data.h

/// A bone's state for the current frame. Skeleton angles are counter-clockwise.
struct Bone {
  std::string name;
  Bone* parent = nullptr;
  // Local pose (setup pose plus animation).
  float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1;
  // World values in the skeleton node's space.
  float worldX = 0, worldY = 0, worldRotation = 0, worldScaleX = 1, worldScaleY = 1;
  float a = 1, b = 0, c = 0, d = 1;  ///< World linear part (x' = a*x + b*y + worldX).
};

struct Slot {
  std::string name;
  Bone* bone = nullptr;
  float r = 1, g = 1, b = 1, a = 1;  ///< Slot colour; a is the alpha 0..1.
  std::string attachment;            ///< Current region attachment name ("" = none).
};

class SkeletonNode : public Node {
 public:
  /// Null (one message) when the skeleton or atlas is missing or malformed.
  /// `scale` scales the skeleton data when loading.
  static SkeletonNode* createWithFile(const std::string& jsonFile, const std::string& atlasFile,
                                      float scale = 1.0f);
  SkeletonNode();
  ~SkeletonNode() override;
  bool initWithFile(const std::string& jsonFile, const std::string& atlasFile, float scale);

  /// Replaces what `track` plays. A name the skeleton lacks: one message, the
  /// track is left as it was, returns false.
  bool setAnimation(int track, const std::string& name, bool loop);
  /// Appends behind the track's last entry; on an empty track it starts at
  /// once. `delay` > 0 adds that many seconds before it starts.
  bool addAnimation(int track, const std::string& name, bool loop, float delay = 0);
  void clearTracks();
  void clearTrack(int track);
  /// Name playing on a track now ("" when empty).
  std::string currentAnimation(int track) const;
  /// Names waiting behind the current entry of a track, in order.
  std::vector<std::string> queuedAnimations(int track) const;
  bool hasAnimation(const std::string& name) const;
  float animationDuration(const std::string& name) const;  ///< 0 when unknown.

  /// Bounds of the attachments of the current pose in the node's space
  /// (an empty rectangle at the origin when nothing is attached).
  Rect attachmentBounds() const;
  /// The attachments' bounds in the parent's space, so hit tests cover what is drawn.
  Rect getBoundingBox() const override;

  void setToSetupPose();       ///< Bones and slots back to the setup pose.
  void setBonesToSetupPose();
  void setSlotsToSetupPose();
  Bone* findBone(const std::string& name) const;  ///< Null when absent.
  Slot* findSlot(const std::string& name) const;  ///< Null when absent.
  void setTimeScale(float s) { timeScale_ = s; }
  float getTimeScale() const { return timeScale_; }
  const std::string& getJsonFile() const { return jsonFile_; }

  /// Advances tracks and recomputes world values (the director's skeleton phase).
  void step(float dt);
  void updateWorldTransform();

  void onEnter() override;
  void onExit() override;
  void draw(Renderer& renderer, const AffineTransform& world, float opacity) override;

 private:
  struct Impl;
  Impl* impl_ = nullptr;
  std::string jsonFile_;
  float timeScale_ = 1;
};

}  // namespace reef
