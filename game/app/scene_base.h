// The scaffold every screen follows: static create()/scene(), the touch
// position rule, view scaling, and (for the six activities) the shared back-key
// exit and the nodes the settings panel hides from the saved picture.
#pragma once

#include <functional>
#include <vector>

#include "engine/scene/layer.h"
#include "engine/scene/scene.h"

/// create(): allocate, run the set-up (init), autorelease; null on failure.
template <class T>
T* createLayer() {
  T* layer = new T();
  if (layer->init()) {
    layer->autorelease();
    return layer;
  }
  delete layer;
  return nullptr;
}

/// scene(): an empty scene holding create()'s layer as its only child.
template <class T>
reef::Scene* sceneWith() {
  reef::Scene* scene = reef::Scene::create();
  if (!scene) return nullptr;
  if (T* layer = T::create()) scene->addChild(layer);
  return scene;
}

/// A screen's table of the areas its hit tests use, each as it stands now:
/// its rectangle (or its node's box) and whether the screen takes it at this
/// moment. The hit tests ask the table, and the touch-area overlay shows its
/// live rows, so what is drawn is what is tested.
class AreaTable {
 public:
  AreaTable() { rows_.reserve(40); }  // room for the largest screen's table

  void add(int id, reef::TouchArea area, bool live);
  /// A touch area on `node`'s box (in the node's parent's space, as the hit
  /// tests compare it); never live without the node. The box is read when
  /// the area is asked for, so a table costs little to make at every move.
  void addNode(int id, const char* name, const reef::Node* node, bool live);
  /// Area `id` is live and a touch at `p` lands in it.
  bool takes(int id, reef::Vec2 p) const;
  /// Area `id` as it stands (an empty touch area when the table has none).
  reef::TouchArea area(int id) const;
  bool isLive(int id) const;
  /// The live areas, in the order of the table.
  std::vector<reef::TouchArea> live() const;

 private:
  struct Row {
    int id = 0;  ///< The screen's own number for the area.
    reef::TouchArea area;
    bool live = false;
    const reef::Node* node = nullptr;  ///< Whose box is the rectangle, if any.
  };
  const Row* find(int id) const;
  static reef::TouchArea areaOf(const Row& row);

  std::vector<Row> rows_;
};

/// The rectangle `node` covers when it is carried at a touch point plus
/// `offset`, relative to the touch point (for TouchArea::drop): its box as it
/// stands, moved by wherever it is now.
reef::Rect carriedBox(const reef::Node* node, reef::Vec2 offset);

class GameLayer : public reef::Layer {
 public:
  reef::Vec2 touchPoint;  ///< Last touch, in this layer's space.

  /// The screen's table of touch areas as they stand now (none by default).
  virtual AreaTable areaTable() const { return {}; }
  /// The table's live areas (what the overlay draws).
  std::vector<reef::TouchArea> touchAreas() const override { return areaTable().live(); }

  /// Applies the current ScalePixels at once.
  void ScaleMyView_Init();
  /// Every frame: applies a newly arrived ScalePixels with a 0.5 s animation.
  void ScaleMyView(float dt);
  /// Schedules ScaleMyView every frame.
  void scheduleScaleMyView();

  /// Takes the first touch of the set, converts it view → GL → this layer's
  /// space and stores it in touchPoint. Returns false for an empty set.
  bool updateTouchPoint(const reef::TouchSet& touches);

  // --- the carrying finger ------------------------------------------------
  // What a screen picks up belongs to the finger that picked it: that
  // finger's moves carry it and its lift drops it, while other fingers'
  // moves and lifts do what a free finger does.

  /// The set's first finger (where touchPoint came from) carries from now on.
  void carryWith(const reef::TouchSet& touches);
  /// The set holds the carrying finger (touchPoint is then its point), or no
  /// finger carries any more (any finger may then take it on).
  bool followCarrier(const reef::TouchSet& touches);
  /// Calls `fn` on the frame the carrying finger lifts, whether this layer
  /// hears that lift or not (a step that ends under the finger turns touch
  /// off, and the lift of a touch the layer no longer follows is not
  /// delivered); on the next frame when no finger carries.
  template <class T>
  void whenCarrierLifts(void (T::*fn)(float)) {
    T* self = static_cast<T*>(this);
    watchCarrierLift([self, fn] { (self->*fn)(0); });
  }

 private:
  void watchCarrierLift(std::function<void()> then);
  reef::RefPtr<reef::Touch> carrier_;
};

/// Base of the six activity scenes.
class ActivityLayer : public GameLayer {
 public:
  /// Back key: keypad and touch off, the activity stops (stopForLeaving), all
  /// effects stop, round fade (1.5 s) to the level selection. The background
  /// music keeps playing.
  void onKeyBack() override;
  /// The shared exit (also usable from other callbacks).
  void exitToLevelSelection();
  /// The leaving activity stops what could reach the game after it: the
  /// timers, and the callbacks inside running actions, of this layer and of
  /// every node under it (its panel, hint and particles included). What only
  /// moves pictures (skeletons, particles, frame animations, motion, the
  /// bone-following sprites) goes on until the transition swaps the scenes,
  /// so the screen stays alive under the closing cover, but nothing of it is
  /// heard after the exit.
  void stopForLeaving();
  /// Nodes that the settings panel hides while it takes the saved picture.
  virtual std::vector<reef::Node*> nodesHiddenInPicture() { return {}; }
};
