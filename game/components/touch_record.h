// The components keep where the last touch fell without reacting to it.
#pragma once

#include "engine/scene/layer.h"

/// Stores the first touch of `touches` in `layer`'s own space in `point`;
/// leaves `point` alone when there is none.
inline void recordTouch(const reef::Layer* layer, const reef::TouchSet& touches, reef::Vec2& point) {
  if (touches.empty() || !touches.front()) return;
  point = layer->convertToNodeSpace(touches.front()->getLocation());
}
