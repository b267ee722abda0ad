// The scaffold every screen follows: static create()/scene(), the touch
// position rule, view scaling, and (for the six activities) the shared back-key
// exit and the nodes the settings panel hides from the saved picture.
#pragma once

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

class GameLayer : public reef::Layer {
 public:
  reef::Vec2 touchPoint;  ///< Last touch, in this layer's space.

  /// Applies the current ScalePixels at once.
  void ScaleMyView_Init();
  /// Every frame: applies a newly arrived ScalePixels with a 0.5 s animation.
  void ScaleMyView(float dt);
  /// Schedules ScaleMyView every frame.
  void scheduleScaleMyView();

  /// Takes the first touch of the set, converts it view → GL → this layer's
  /// space and stores it in touchPoint. Returns false for an empty set.
  bool updateTouchPoint(const reef::TouchSet& touches);
};

/// Base of the six activity scenes.
class ActivityLayer : public GameLayer {
 public:
  /// Back key: keypad and touch off, stop all effects, round fade (1.5 s) to
  /// the level selection. The background music keeps playing.
  void onKeyBack() override;
  /// The shared exit (also usable from other callbacks).
  void exitToLevelSelection();
  /// Nodes that the settings panel hides while it takes the saved picture.
  virtual std::vector<reef::Node*> nodesHiddenInPicture() { return {}; }
};
