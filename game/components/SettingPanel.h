// The fold-out settings panel every activity shows in a top corner: button 1
// opens and closes it; 2 back to the level selection; 3 music; 4 voice and
// effects; 5 save-and-share a picture; optional previous/next activity buttons.
#pragma once

#include "engine/scene/layer.h"
#include "engine/scene/menu.h"

class SettingPanel : public reef::Layer {
 public:
  static SettingPanel* create();
  bool init() override;

  /// Builds the buttons for a corner 0..3.
  void setSettingPanel(bool hasPrevious, bool hasNext, int corner);
  void ShowSettingPanel();
  void HideSettingPanel();
  void EnabledPanel(float dt = 0);
  void DisabledPanel();
  /// Opens without a sound and makes the next button flip.
  void OpenSettingPanel();
  void ActionOnSettingPanel(reef::MenuItem* item);
  /// Renders the activity layer into "Image_Save.png" (without panel, hand,
  /// bubbles). False when the picture could not be written.
  bool takePicture();
  void onTouchesBegan(const reef::TouchSet& touches) override;
  void onTouchesMoved(const reef::TouchSet& touches) override;
  void onTouchesEnded(const reef::TouchSet& touches) override;

  /// Delay before buttons 2 to 5 become usable after opening (1 s or 2 s by corner).
  float enableDelay() const;

  int panelCorner = 0;
  reef::MenuItemImage* panelButtons[6] = {};  ///< Index 1..5.
  reef::MenuItemImage* previousButton = nullptr;
  reef::MenuItemImage* nextButton = nullptr;
  bool hasNextButton = false;
  reef::Menu* panelMenu = nullptr;
  bool isOpen = false;
  bool isLeaving = false;
  reef::Vec2 touchPoint;

 private:
  void openingMotion();
  void pressFeedback(reef::MenuItem* item);
  void click();
  void leaveTo(int step, reef::MenuItem* pressed);
  /// The activity (the panel's parent) stops its timers, updates and actions.
  void stopActivity();
  reef::Vec2 homePoint() const;
};
