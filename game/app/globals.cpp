/*
 * Holds the state the screens share: the design size, sound flags, level, language and the weak
 * handles through which an activity reaches its panel, hint and particles. A handle can be empty,
 * so its user checks get() for null. The ratios are computed from My_ScreenSize on each call, so
 * the launch code must have set it first.
 */
#include "app/globals.h"

#include "components/HintAnimation.h"
#include "components/ParticleSetup.h"
#include "components/SettingPanel.h"

reef::Size My_ScreenSize;

int musicBG = 1;
int musicVocal = 1;
int whichLevel = 1;
int LanguageID = 10;
float ScalePixels = 100.0f;
bool IsScaleWithAnimation = false;
bool isScroolFirstTime = true;
bool isLevelScreen = false;

reef::Weak<ParticleSetup> parOBJ;
reef::Weak<ParticleSetup> ParticalOBJLvel;
reef::Weak<SettingPanel> settingObjPhase1;
reef::Weak<HintAnimation> hintPhase1;
reef::Weak<ParticleSetup> particalObjPhase1;
reef::Weak<SettingPanel> Settingphase2;
reef::Weak<HintAnimation> Hintphase2;
reef::Weak<ParticleSetup> Particalphase2;
reef::Weak<SettingPanel> Settingphase4;
reef::Weak<HintAnimation> Hintphase4;
reef::Weak<ParticleSetup> Particalphase4;
reef::Weak<SettingPanel> Settingphase5;
reef::Weak<HintAnimation> Hintphase5;
reef::Weak<ParticleSetup> Particalphase5;
reef::Weak<SettingPanel> Settingphase6;
reef::Weak<HintAnimation> HintObjphase6;
reef::Weak<ParticleSetup> partObjphase6;

float ratioX() {
  const float w = My_ScreenSize.width, h = My_ScreenSize.height;
  // The longer side is measured against 1024 and the shorter against 768: 1024 x 768 and 768 x
  // 1024 both give 1.
  return h > w ? w / 768.0f : w / 1024.0f;
}

float ratioY() {
  const float w = My_ScreenSize.width, h = My_ScreenSize.height;
  return h < w ? h / 768.0f : h / 1024.0f;
}

float ratioMean() { return (ratioX() + ratioY()) / 2.0f; }

// Repeats the starting values above, so a changed default must be changed in both places.
void resetGlobals() {
  My_ScreenSize = reef::Size();
  musicBG = 1;
  musicVocal = 1;
  whichLevel = 1;
  LanguageID = 10;
  ScalePixels = 100.0f;
  IsScaleWithAnimation = false;
  isScroolFirstTime = true;
  isLevelScreen = false;
  parOBJ.reset();
  ParticalOBJLvel.reset();
  settingObjPhase1.reset();
  hintPhase1.reset();
  particalObjPhase1.reset();
  Settingphase2.reset();
  Hintphase2.reset();
  Particalphase2.reset();
  Settingphase4.reset();
  Hintphase4.reset();
  Particalphase4.reset();
  Settingphase5.reset();
  Hintphase5.reset();
  Particalphase5.reset();
  Settingphase6.reset();
  HintObjphase6.reset();
  partObjphase6.reset();
}
