// The level selection: a carousel of six activity cards with arrows, a home
// button back to the main screen; the middle card opens its activity.
#pragma once

#include "app/scene_base.h"
#include "engine/scene/sprite.h"

class LevelScreen : public GameLayer {
 public:
  static reef::Scene* scene();
  static LevelScreen* create();
  bool init() override;

  void setKeyPadTouch(float dt);
  void touchOnOff(float dt);
  void AddDisplay(float dt);
  void callFunction(float dt);

  void onTouchesBegan(const reef::TouchSet& touches) override;
  void onTouchesMoved(const reef::TouchSet& touches) override;
  void onTouchesEnded(const reef::TouchSet& touches) override;
  void onKeyBack() override;
  /// Where the level selection takes touches (areaTable's ids; card i at
  /// kCard + i - 1). A card is live inside the middle strip only.
  enum Area { kNext, kPrevious, kHome, kCard };
  AreaTable areaTable() const override;
  /// The middle strip of the screen (x strictly between the two) where a
  /// card opens its activity.
  static constexpr float kStripLeft = 240, kStripRight = 783;

  /// Active arrows are fully opaque; a dimmed one (150) ignores taps.
  static bool isArrowActive(const reef::Node* arrow);

  int nextAction = 0;            ///< 2 = open activity whichLevel, 3 = main screen.
  reef::Sprite* homeButton = nullptr;
  reef::Sprite* levelCards[7] = {};  ///< Index 1..6.
  reef::Sprite* nextArrow = nullptr;
  reef::Sprite* prevArrow = nullptr;
  int currentCard = 1;

 private:
  void slideBy(int direction);
  bool arrowsIdle() const;
};
