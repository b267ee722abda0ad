// How an activity takes on its shared components (settings panel, hint layer,
// particle layer): each one made, kept in a weak handle (the activity's
// global, or the baby bath's own member) and added to the activity's layer.
// Every activity holds its three the same way.
#pragma once

#include "components/SettingPanel.h"
#include "engine/base/ref.h"
#include "engine/scene/node.h"

/// Makes a `T`, stores it in `handle` and adds it to `layer` at `z`. The
/// handle always names this screen's component: empty when it cannot be made
/// (not one of a screen still leaving).
template <class T>
T* addComponent(reef::Node* layer, reef::Weak<T>& handle, int z) {
  T* component = T::create();
  handle = component;
  if (!component) return nullptr;
  layer->addChild(component, z);
  return component;
}

/// The settings panel at `z`, with its neighbour buttons and corner set,
/// moved 10 right and 10 down from where the corner puts it.
SettingPanel* addSettingPanel(reef::Node* layer, reef::Weak<SettingPanel>& handle, bool hasPrevious, bool hasNext,
                              int corner, int z = 100);
