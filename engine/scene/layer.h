// Layer: a full-canvas node that can receive touch sets and the back key.
//
// Touch input and the back key start off. While touch is on, the layer gets
// every touch set of the running scene that no menu claimed; a touch that began
// while the layer's touch was off is never delivered to it later (its moves and
// end included). Callbacks run on the main thread between frames.
#pragma once

#include <vector>

#include "engine/scene/node.h"
#include "engine/scene/touch_area.h"

namespace reef {

/// One finger. Locations are in view coordinates of the frame: pixels, origin
/// at the top-left corner, y downwards (convert with Director::convertToGL).
class Touch : public Ref {
 public:
  Touch(int id, Vec2 viewLocation) : id_(id), location_(viewLocation), previous_(viewLocation), start_(viewLocation) {}
  int getId() const { return id_; }
  Vec2 getLocationInView() const { return location_; }
  Vec2 getPreviousLocationInView() const { return previous_; }
  Vec2 getStartLocationInView() const { return start_; }
  /// Canvas (GL) coordinates: design units, origin bottom-left.
  Vec2 getLocation() const;
  void moveTo(Vec2 viewLocation) { previous_ = location_; location_ = viewLocation; }
  /// The finger is still on the glass: false from the frame its end (or
  /// cancel) was dispatched, whether or not any layer heard it.
  bool isDown() const { return down_; }
  void lift() { down_ = false; }

 private:
  int id_;
  Vec2 location_, previous_, start_;
  bool down_ = true;
};

using TouchSet = std::vector<Touch*>;

class Layer : public Node {
 public:
  static Layer* create();  ///< Autoreleased, or null.
  Layer();
  ~Layer() override;
  bool init() override;

  void setTouchEnabled(bool on);
  bool isTouchEnabled() const { return touchEnabled_; }
  void setKeypadEnabled(bool on);
  bool isKeypadEnabled() const { return keypadEnabled_; }
  /// Running with touch on: the input dispatch gives it touch sets.
  bool takesTouches() const { return isRunning() && touchEnabled_; }
  /// Where this layer takes touches and drops at this moment, in its own
  /// space (the touch-area overlay draws them). Default: nothing listed.
  virtual std::vector<TouchArea> touchAreas() const { return {}; }

  virtual void onTouchesBegan(const TouchSet& touches);
  virtual void onTouchesMoved(const TouchSet& touches);
  virtual void onTouchesEnded(const TouchSet& touches);
  virtual void onTouchesCancelled(const TouchSet& touches);  ///< Default: onTouchesEnded.
  /// The Android back key (Escape/Backspace on the desktop).
  virtual void onKeyBack();

  void onExit() override;

  /// Input dispatch bookkeeping: ids of touches that began while touch was on.
  bool hasSeenTouch(int id) const;
  void noteTouchBegan(int id);
  void forgetTouch(int id);

 private:
  std::vector<int> seenTouches_;
  bool touchEnabled_ = false;
  bool keypadEnabled_ = false;
};

}  // namespace reef
