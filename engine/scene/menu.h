// Menu and menu items. A menu claims a touch that begins on one of its enabled
// items (while the menu and its ancestors are visible and its scene runs): the
// touch is then not given to layers. The item is selected while the finger is on
// it and its callback runs when the finger is lifted on it.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>

#include "engine/scene/node.h"

namespace reef {

class Sprite;
class Touch;

class MenuItem : public Node {
 public:
  using Callback = std::function<void(MenuItem*)>;
  void setCallback(Callback cb) { callback_ = std::move(cb); }
  void setEnabled(bool e) { enabled_ = e; }
  bool isEnabled() const { return enabled_; }
  /// Visible and enabled: a touch may select it.
  bool takesTouches() const { return isVisible() && enabled_; }
  bool isSelected() const { return selected_; }
  virtual void selected() { selected_ = true; }
  virtual void unselected() { selected_ = false; }
  virtual void activate();  ///< Runs the callback when enabled.
  /// Hit area in the parent's (menu's) space.
  Rect rect() const { return getBoundingBox(); }

 protected:
  Callback callback_;
  bool enabled_ = true;
  bool selected_ = false;
};

/// An item that shows its normal picture, or its selected one while pressed.
class MenuItemImage : public MenuItem {
 public:
  /// Null when a picture cannot be loaded.
  static MenuItemImage* create(const std::string& normalFile, const std::string& selectedFile,
                               Callback cb = nullptr);
  bool initWith(const std::string& normalFile, const std::string& selectedFile, Callback cb);
  /// Replaces the normal picture (the item keeps its place and size rules).
  void setNormalImage(Sprite* sprite);
  void setNormalImage(const std::string& file);
  void setSelectedImage(Sprite* sprite);
  Sprite* getNormalImage() const { return normal_; }
  Sprite* getSelectedImage() const { return selected_image_; }
  void selected() override;
  void unselected() override;
  void setOpacity(uint8_t o) override;

 private:
  void layout();
  Sprite* normal_ = nullptr;          ///< Child.
  Sprite* selected_image_ = nullptr;  ///< Child.
};

class Menu : public Node {
 public:
  /// Items become children in the order given. Anchor (0.5, 0.5), content the canvas.
  static Menu* create(std::initializer_list<MenuItem*> items = {});
  bool init() override;
  void setEnabled(bool e) { enabled_ = e; }
  bool isEnabled() const { return enabled_; }
  /// Enabled, running, visible with its ancestors and not scaled to nothing:
  /// its items can claim touches that begin on them.
  bool takesTouches() const;

  void onEnter() override;
  void onExit() override;

  // Called by the input dispatch. Began returns true when the menu claims the touch.
  bool touchBegan(Touch* touch);
  void touchMoved(Touch* touch);
  void touchEnded(Touch* touch);
  void touchCancelled(Touch* touch);

 private:
  MenuItem* itemForTouch(Touch* touch);
  bool enabled_ = true;
  Weak<MenuItem> selectedItem_;
  int trackedTouch_ = -1;
};

}  // namespace reef
