/*
 * Adds a settings panel to a layer and configures it.
 */
#include "components/screen_components.h"

SettingPanel* addSettingPanel(reef::Node* layer, reef::Weak<SettingPanel>& handle, bool hasPrevious, bool hasNext,
                              int corner, int z) {
  SettingPanel* panel = addComponent(layer, handle, z);
  if (!panel) return nullptr;
  panel->setSettingPanel(hasPrevious, hasNext, corner);
  // Offsets whatever position the corner gave, so it has to follow setSettingPanel.
  panel->setPosition(panel->getPosition() + reef::Vec2(10, -10));
  return panel;
}
