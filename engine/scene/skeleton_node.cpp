/*
 * Plays skeleton animations and draws the resulting pose as textured quads. step advances the
 * clock of each track, lets queued entries take over, writes sampled values into the local pose of
 * bones and slots, and then has updateWorldTransform combine bones from parent to child. draw and
 * attachmentBounds read those world values, so a bone moved by hand shows only after the next
 * updateWorldTransform. The pose is not reset between steps: what no timeline writes stays as it
 * was. Loaded data and live state are parallel arrays joined by index.
 */
#include "engine/scene/skeleton_node.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <memory>

#include "engine/base/event_log.h"
#include "engine/data/files.h"
#include "engine/data/skeleton_data.h"
#include "engine/data/texture.h"
#include "engine/render/renderer.h"
#include "engine/runtime/director.h"
#include "engine/runtime/scheduler.h"

namespace reef {

namespace {

struct TrackEntry {
  int animation = -1;  ///< -1: nothing (a track waiting out a delay).
  bool loop = false;
  // Keeps growing past the duration, for loops too; apply wraps or clamps it when sampling.
  double time = 0;        ///< Seconds played.
  double startAfter = 0;  ///< Queued: starts when the entry before it has played this long.
};

// Frame times add up with rounding; a time this close to a key or an end counts as reached.
constexpr double kTimeTolerance = 1e-6;

// The front of the queue is timed against the clock of current, and each further entry against the
// one before it.
struct Track {
  TrackEntry current;
  std::deque<TrackEntry> queue;
};

float radians(float deg) { return deg * kPi / 180.0f; }
float degrees(float rad) { return rad * 180.0f / kPi; }

// Rotation (degrees counter-clockwise) and scale as an affine transform.
AffineTransform rotateScale(float x, float y, float rotation, float sx, float sy) {
  const float c = std::cos(radians(rotation)), s = std::sin(radians(rotation));
  AffineTransform t;
  // Here x' = a*x + c*y + tx, so b and c sit the other way round from those in Bone. A quarter
  // turn with sx = 2 gives a = 0, b = 2 and sends (1, 0) to (0, 2).
  t.a = c * sx;
  t.b = s * sx;
  t.c = -s * sy;
  t.d = c * sy;
  t.tx = x;
  t.ty = y;
  return t;
}

}  // namespace

// Bones and slots match data.bones and data.slots index by index. Slots and child bones point into
// the bones vector, so it must not be resized after loading. The map keeps tracks in ascending
// number, which is the order they are applied in.
struct SkeletonNode::Impl {
  SkeletonData data;
  Atlas atlas;
  std::vector<Bone> bones;
  std::vector<Slot> slots;
  std::map<int, Track> tracks;

  float duration(int animation) const {
    return animation >= 0 ? data.animations[size_t(animation)].duration : 0.0f;
  }

  // Writes only the properties the animation has timelines for, each computed from the setup pose
  // and not from the current one. Where two tracks drive the same property, the one applied later
  // wins.
  void apply(const TrackEntry& entry) {
    if (entry.animation < 0) return;
    const AnimationData& anim = data.animations[size_t(entry.animation)];
    double played = entry.time + kTimeTolerance;
    // With a duration of 1, a loop at 2.5 s samples at about 0.5, while a single play holds its
    // end at 1. The duration check keeps fmod from dividing by zero, which would give NaN.
    if (entry.loop && anim.duration > 0) played = std::fmod(played, double(anim.duration));
    else played = std::min(played, double(anim.duration));
    const float t = float(played);
    for (const BoneTimeline& tl : anim.bones) {
      Bone& bone = bones[size_t(tl.bone)];
      const BoneData& setup = data.bones[size_t(tl.bone)];
      float v1 = 0, v2 = 0;
      if (!tl.rotate.empty()) {
        sampleValue(tl.rotate, t, v1, v2);
        bone.rotation = setup.rotation + v1;
      }
      if (!tl.translate.empty()) {
        sampleValue(tl.translate, t, v1, v2);
        bone.x = setup.x + v1;
        bone.y = setup.y + v2;
      }
      if (!tl.scale.empty()) {
        // Scale keys multiply the setup scale where the others add to it, so the neutral value is
        // 1.
        v1 = v2 = 1;
        sampleValue(tl.scale, t, v1, v2);
        bone.scaleX = setup.scaleX * v1;
        bone.scaleY = setup.scaleY * v2;
      }
    }
    for (const SlotTimeline& tl : anim.slots) {
      Slot& slot = slots[size_t(tl.slot)];
      if (!tl.color.empty()) sampleColor(tl.color, t, slot.r, slot.g, slot.b, slot.a);
      // Attachments switch at keys without blending. With keys at 0.2 and 0.5, a time of 0.1
      // leaves the slot alone, 0.3 takes the first name and 0.5 the second.
      if (!tl.attachment.empty() && t >= tl.attachment.front().time) {
        size_t i = 0;
        while (i + 1 < tl.attachment.size() && tl.attachment[i + 1].time <= t) ++i;
        slot.attachment = tl.attachment[i].name;
      }
    }
  }
};

SkeletonNode* SkeletonNode::createWithFile(const std::string& jsonFile, const std::string& atlasFile, float scale) {
  SkeletonNode* node = new SkeletonNode();
  if (node->initWithFile(jsonFile, atlasFile, scale)) {
    node->autorelease();
    return node;
  }
  delete node;
  return nullptr;
}

SkeletonNode::SkeletonNode() = default;

SkeletonNode::~SkeletonNode() { delete impl_; }

// Everything is built in a local Impl that replaces impl_ only after the last check, so a failed
// load keeps the skeleton the node already had.
bool SkeletonNode::initWithFile(const std::string& jsonFile, const std::string& atlasFile, float scale) {
  if (!Node::init()) return false;
  auto failed = [](const std::string& file, const std::string& why) {
    Files::instance().report("skeleton", file, why);
    return false;
  };
  const Parsed<SkeletonData> parsed = loadSkeletonJson(jsonFile, scale);
  if (!parsed.value) return failed(jsonFile, parsed.problem);
  auto impl = std::make_unique<Impl>();
  impl->data = *parsed.value;
  std::string why;
  if (!loadAtlas(atlasFile, impl->atlas, &why)) return failed(atlasFile, why);
  // draw indexes the atlas by each attachment's region without a range check, so a skeleton that
  // fails to bind must not be kept.
  if (!bindAtlas(impl->data, impl->atlas, &why)) return failed(jsonFile, why + " " + atlasFile);

  // Sized in one go before any address is taken; growing the vector later could move the bones and
  // leave parent and slot pointers dangling.
  impl->bones.resize(impl->data.bones.size());
  for (size_t i = 0; i < impl->bones.size(); ++i) {
    const BoneData& d = impl->data.bones[i];
    impl->bones[i].name = d.name;
    impl->bones[i].parent = d.parent >= 0 ? &impl->bones[size_t(d.parent)] : nullptr;
  }
  impl->slots.resize(impl->data.slots.size());
  for (size_t i = 0; i < impl->slots.size(); ++i) {
    impl->slots[i].name = impl->data.slots[i].name;
    impl->slots[i].bone = &impl->bones[size_t(impl->data.slots[i].bone)];
  }
  delete impl_;
  impl_ = impl.release();
  jsonFile_ = jsonFile;
  // Must follow the assignment of impl_, which both calls work on. They make the pose and world
  // values valid before the first step.
  setToSetupPose();
  updateWorldTransform();
  return true;
}

// The pose does not change here; the next step samples the new animation. The name is checked
// first, so an unknown one neither creates a track nor disturbs its queue.
bool SkeletonNode::setAnimation(int track, const std::string& name, bool loop) {
  if (!impl_) return false;
  int anim = impl_->data.findAnimation(name);
  if (anim < 0) {
    logMessage("skeleton " + jsonFile_ + ": no animation '" + name + "'");
    return false;
  }
  Track& t = impl_->tracks[track];
  t.queue.clear();
  t.current = TrackEntry{anim, loop, 0, 0};
  EventLog::instance().emit("animation", {{"skeleton", jsonFile_}, {"name", name}, {"mode", std::string("set")}, {"loop", loop}});
  return true;
}

bool SkeletonNode::addAnimation(int track, const std::string& name, bool loop, float delay) {
  if (!impl_) return false;
  int anim = impl_->data.findAnimation(name);
  if (anim < 0) {
    logMessage("skeleton " + jsonFile_ + ": no animation '" + name + "'");
    return false;
  }
  delay = std::max(0.0f, delay);
  auto found = impl_->tracks.find(track);
  const bool empty = found == impl_->tracks.end() ||
                     (found->second.current.animation < 0 && found->second.queue.empty());
  Track& t = impl_->tracks[track];
  TrackEntry entry{anim, loop, 0, 0};
  if (empty) {
    if (delay > 0) {
      // An empty track with a delay gets a placeholder that plays nothing but whose clock runs, so
      // the queued entry can wait on it like on any other.
      t.current = TrackEntry{-1, false, 0, 0};
      entry.startAfter = delay;
      t.queue.push_back(entry);
    } else {
      t.current = entry;
    }
  } else if (t.queue.empty()) {
    const TrackEntry& cur = t.current;
    const float d = impl_->duration(cur.animation);
    if (!cur.loop && cur.time + kTimeTolerance >= d && delay <= 0) {
      t.current = entry;  // the entry before has finished: start now
    } else {
      // A loop of 2 s at 3.1 s ends its current round at 4. A single play of 2 s at 1.2 s ends at
      // 2; if it is already at 5 s and the delay is 1, the new entry starts at 6.
      double end = cur.loop && d > 0 ? d * (std::floor((cur.time + kTimeTolerance) / d) + 1) : std::max(double(d), cur.time);
      entry.startAfter = end + delay;
      t.queue.push_back(entry);
    }
  } else {
    // Counted on the clock of the entry ahead, which restarts when that entry takes over. Behind a
    // 1.5 s entry with a delay of 0.5 this is 2; a looping entry ahead gets one round.
    entry.startAfter = impl_->duration(t.queue.back().animation) + delay;
    t.queue.push_back(entry);
  }
  EventLog::instance().emit("animation", {{"skeleton", jsonFile_}, {"name", name}, {"mode", std::string("queue")}, {"loop", loop}});
  return true;
}

// Stops the animations but leaves bones and slots in their last pose; setToSetupPose puts them
// back.
void SkeletonNode::clearTracks() {
  if (impl_) impl_->tracks.clear();
}

void SkeletonNode::clearTrack(int track) {
  if (impl_) impl_->tracks.erase(track);
}

// A track still waiting out its first delay also gives "", although queuedAnimations lists what is
// coming.
std::string SkeletonNode::currentAnimation(int track) const {
  if (!impl_) return "";
  auto it = impl_->tracks.find(track);
  if (it == impl_->tracks.end() || it->second.current.animation < 0) return "";
  return impl_->data.animations[size_t(it->second.current.animation)].name;
}

std::vector<std::string> SkeletonNode::queuedAnimations(int track) const {
  std::vector<std::string> names;
  if (!impl_) return names;
  auto it = impl_->tracks.find(track);
  if (it == impl_->tracks.end()) return names;
  // Queued entries come only from addAnimation after a successful lookup, so their index is never
  // -1.
  for (const TrackEntry& e : it->second.queue) names.push_back(impl_->data.animations[size_t(e.animation)].name);
  return names;
}

bool SkeletonNode::hasAnimation(const std::string& name) const {
  return impl_ && impl_->data.findAnimation(name) >= 0;
}

float SkeletonNode::animationDuration(const std::string& name) const {
  if (!impl_) return 0;
  int a = impl_->data.findAnimation(name);
  return a >= 0 ? impl_->data.animations[size_t(a)].duration : 0.0f;
}

void SkeletonNode::setToSetupPose() {
  setBonesToSetupPose();
  setSlotsToSetupPose();
}

void SkeletonNode::setBonesToSetupPose() {
  if (!impl_) return;
  for (size_t i = 0; i < impl_->bones.size(); ++i) {
    const BoneData& d = impl_->data.bones[i];
    Bone& b = impl_->bones[i];
    b.x = d.x;
    b.y = d.y;
    b.rotation = d.rotation;
    b.scaleX = d.scaleX;
    b.scaleY = d.scaleY;
  }
}

void SkeletonNode::setSlotsToSetupPose() {
  if (!impl_) return;
  for (size_t i = 0; i < impl_->slots.size(); ++i) {
    const SlotData& d = impl_->data.slots[i];
    Slot& s = impl_->slots[i];
    s.r = d.r;
    s.g = d.g;
    s.b = d.b;
    s.a = d.a;
    s.attachment = d.attachment;
  }
}

// Returns a pointer into the live pose, valid until the node is destroyed or loads another
// skeleton. Values written to it last until a timeline or a setup-pose call overwrites them.
Bone* SkeletonNode::findBone(const std::string& name) const {
  if (!impl_) return nullptr;
  for (Bone& b : impl_->bones)
    if (b.name == name) return &b;
  return nullptr;
}

Slot* SkeletonNode::findSlot(const std::string& name) const {
  if (!impl_) return nullptr;
  for (Slot& s : impl_->slots)
    if (s.name == name) return &s;
  return nullptr;
}

void SkeletonNode::step(float dt) {
  if (!impl_) return;
  dt *= timeScale_;
  // Written this way round so that NaN becomes 0 as well as negative steps; animations do not run
  // backwards. A step of 0 still applies the pose.
  if (!(dt > 0)) dt = 0;
  for (auto& [index, track] : impl_->tracks) {
    track.current.time += dt;
    // A long step can pass several entries, carrying the surplus along. With startAfter 1 and a
    // time of 1.25 the next entry begins at 0.25; if the one behind it waits for 0.2, that takes
    // over too, at 0.05.
    while (!track.queue.empty() && track.current.time + kTimeTolerance >= track.queue.front().startAfter) {
      const double excess = std::max(0.0, track.current.time - track.queue.front().startAfter);
      track.current = track.queue.front();
      track.queue.pop_front();
      track.current.time = excess;
      track.current.startAfter = 0;
    }
    // Only the entry left current is sampled; entries passed over within this step do not touch
    // the pose.
    impl_->apply(track.current);
  }
  updateWorldTransform();
}

// Works in a single pass that reads the parent's fresh world values, so it relies on parents
// standing before their children in the array.
void SkeletonNode::updateWorldTransform() {
  if (!impl_) return;
  for (Bone& b : impl_->bones) {
    const float c = std::cos(radians(b.rotation)), s = std::sin(radians(b.rotation));
    const float la = c * b.scaleX, lb = -s * b.scaleY, lc = s * b.scaleX, ld = c * b.scaleY;
    if (const Bone* p = b.parent) {
      b.a = p->a * la + p->b * lc;
      b.b = p->a * lb + p->b * ld;
      b.c = p->c * la + p->d * lc;
      b.d = p->c * lb + p->d * ld;
      b.worldX = p->a * b.x + p->b * b.y + p->worldX;
      b.worldY = p->c * b.x + p->d * b.y + p->worldY;
    } else {
      b.a = la;
      b.b = lb;
      b.c = lc;
      b.d = ld;
      b.worldX = b.x;
      b.worldY = b.y;
    }
    // Derived from the matrix for readers of the bone; drawing uses a to d. The scales are lengths
    // and never negative, so an unturned bone with scaleX -1 reads as half a turn with scale 1.
    b.worldRotation = degrees(std::atan2(b.c, b.a));
    b.worldScaleX = std::sqrt(b.a * b.a + b.c * b.c);
    b.worldScaleY = std::sqrt(b.b * b.b + b.d * b.d);
  }
}

void SkeletonNode::onEnter() {
  Node::onEnter();
  // Steps arrive only while the node is entered. The scheduler is given this pointer, so onExit
  // has to take it back.
  Director::instance().getScheduler().addSkeleton(this);
}

void SkeletonNode::onExit() {
  Director::instance().getScheduler().removeSkeleton(this);
  Node::onExit();
}

// Covers the full attachment rectangles, including margins trimmed from the packed picture and
// slots whose alpha is 0, which draw skips.
Rect SkeletonNode::attachmentBounds() const {
  if (!impl_) return Rect();
  const SkinData* skin = impl_->data.defaultSkin();
  if (!skin) return Rect();
  bool any = false;
  float minX = 0, minY = 0, maxX = 0, maxY = 0;
  for (size_t i = 0; i < impl_->slots.size(); ++i) {
    const Slot& slot = impl_->slots[i];
    if (slot.attachment.empty() || !slot.bone || i >= skin->slots.size()) continue;
    auto it = skin->slots[i].find(slot.attachment);
    if (it == skin->slots[i].end()) continue;
    const RegionAttachmentData& att = it->second;
    const Bone& bone = *slot.bone;
    AffineTransform boneT;
    boneT.a = bone.a;
    // b and c swap places because Bone stores its matrix by rows, x' = a*x + b*y; draw does the
    // same.
    boneT.b = bone.c;
    boneT.c = bone.b;
    boneT.d = bone.d;
    boneT.tx = bone.worldX;
    boneT.ty = bone.worldY;
    const AffineTransform t = boneT * rotateScale(att.x, att.y, att.rotation, att.scaleX, att.scaleY);
    const Rect r = t.apply(Rect(-att.width / 2, -att.height / 2, att.width, att.height));
    // The first rectangle sets the limits outright; starting from the zeros would stretch the
    // bounds to the origin.
    if (!any) {
      minX = r.minX(), minY = r.minY(), maxX = r.maxX(), maxY = r.maxY();
      any = true;
    } else {
      minX = std::min(minX, r.minX()), minY = std::min(minY, r.minY());
      maxX = std::max(maxX, r.maxX()), maxY = std::max(maxY, r.maxY());
    }
  }
  return any ? Rect(minX, minY, maxX - minX, maxY - minY) : Rect();
}

Rect SkeletonNode::getBoundingBox() const { return nodeToParentTransform().apply(attachmentBounds()); }

void SkeletonNode::draw(Renderer& renderer, const AffineTransform& world, float opacity) {
  if (!impl_ || opacity <= 0) return;
  const SkinData* skin = impl_->data.defaultSkin();
  if (!skin) return;
  // Slot order is drawing order, so later slots cover earlier ones.
  for (size_t i = 0; i < impl_->slots.size(); ++i) {
    const Slot& slot = impl_->slots[i];
    if (slot.attachment.empty() || slot.a <= 0 || i >= skin->slots.size()) continue;
    auto it = skin->slots[i].find(slot.attachment);
    if (it == skin->slots[i].end()) continue;
    const RegionAttachmentData& att = it->second;
    const AtlasRegion& region = impl_->atlas.regions[size_t(att.region)];
    const AtlasPage& page = impl_->atlas.pages[size_t(region.page)];
    Texture* texture = page.texture.get();
    if (!texture || region.width <= 0 || region.height <= 0 || region.originalWidth <= 0 || region.originalHeight <= 0)
      continue;

    const Bone& bone = *slot.bone;
    AffineTransform boneT;
    boneT.a = bone.a;
    boneT.b = bone.c;
    boneT.c = bone.b;
    boneT.d = bone.d;
    boneT.tx = bone.worldX;
    boneT.ty = bone.worldY;
    const AffineTransform attT = rotateScale(att.x, att.y, att.rotation, att.scaleX, att.scaleY);
    // The packed picture inside the attachment's rectangle (centred on its origin).
    const float rsx = att.width / float(region.originalWidth), rsy = att.height / float(region.originalHeight);
    AffineTransform place;
    place.a = rsx;
    place.d = rsy;
    // Maps region pixels to attachment units. For a width of 50, an original width of 100 and an
    // offset of 10, rsx is 0.5 and the picture starts at -25 + 5 = -20.
    place.tx = -att.width / 2 + float(region.offsetX) * rsx;
    place.ty = -att.height / 2 + float(region.offsetY) * rsy;

    // Page coordinates may be given for a page of another size than the picture.
    const float kx = page.width > 0 ? float(texture->width()) / float(page.width) : 1;
    const float ky = page.height > 0 ? float(texture->height()) / float(page.height) : 1;
    Quad q;
    // Read from the right: region pixels, attachment rectangle, bone, node space, then the world.
    q.world = world * boneT * attT * place;
    if (region.rotate) {
      // Stored turned a quarter counter-clockwise: turn it back.
      AffineTransform back;
      back.a = 0;
      back.b = -1;
      back.c = 1;
      back.d = 0;
      back.tx = 0;
      // A region 30 wide and 10 high is stored as 10 by 30. This sends stored (0, 0) to (0, 10)
      // and (10, 30) to (30, 0), back inside the upright rectangle.
      back.ty = float(region.height);
      q.world = q.world * back;
      q.width = float(region.height);
      q.height = float(region.width);
    } else {
      q.width = float(region.width);
      q.height = float(region.height);
    }
    // Uses the quad's size, already swapped for turned regions, so the source matches the stored
    // shape.
    q.source = Rect(float(region.x) * kx, float(region.y) * ky, q.width * kx, q.height * ky);
    // Slot and attachment colours multiply, and clamping before the cast keeps the byte from
    // wrapping: 0.5 gives 127.5, rounded to 128. The node's own colour plays no part.
    q.color = Color3B{uint8_t(std::lround(std::clamp(slot.r * att.r, 0.0f, 1.0f) * 255)),
                      uint8_t(std::lround(std::clamp(slot.g * att.g, 0.0f, 1.0f) * 255)),
                      uint8_t(std::lround(std::clamp(slot.b * att.b, 0.0f, 1.0f) * 255))};
    q.opacity = opacity * std::clamp(slot.a * att.a, 0.0f, 1.0f);
    renderer.drawQuad(texture, q);
  }
}

}  // namespace reef
