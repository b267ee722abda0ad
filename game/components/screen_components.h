// How a screen takes on its shared components: each one made, kept in the
// screen's global handle and added to the screen's layer.
#pragma once

#include "components/SettingPanel.h"
#include "engine/base/ref.h"
#include "engine/scene/node.h"

/// Makes a `T`, stores it in `handle` and adds it to `layer` at `z`; null (and
/// nothing stored) when it cannot be made.
template <class T>
T* addComponent(reef::Node* layer, reef::Weak<T>& handle, int z) {
  T* component = T::create();
  if (!component) return nullptr;
  handle = component;
  layer->addChild(component, z);
  return component;
}

/// The settings panel at z 100, with its neighbour buttons and corner set,
/// moved 10 right and 10 down from where the corner puts it.
SettingPanel* addSettingPanel(reef::Node* layer, reef::Weak<SettingPanel>& handle, bool hasPrevious, bool hasNext,
                              int corner);
