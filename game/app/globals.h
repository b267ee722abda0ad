// Process-wide game state. Everything runs on the main thread, so no locking.
// Component handles are weak: a handle to a component of a scene that is gone
// reads empty.
#pragma once

#include "engine/base/math.h"
#include "engine/base/ref.h"

class ParticleSetup;
class SettingPanel;
class HintAnimation;

extern reef::Size My_ScreenSize;  ///< Zero until launch, then 1024 x 768.

extern int musicBG;                 ///< 1 = background music on.
extern int musicVocal;              ///< 1 = voice lines and effects on.
extern int whichLevel;              ///< Current activity, 1..6.
extern int LanguageID;              ///< Current language number.
extern float ScalePixels;           ///< Target height of every scene in percent; sign picks the fixed edge.
extern bool IsScaleWithAnimation;   ///< A new ScalePixels waits to be applied with animation.
extern bool isScroolFirstTime;      ///< The level selection has not been shown yet.
extern bool isLevelScreen;          ///< Play was pressed; next main-screen visit asks for the host popup.

extern reef::Weak<ParticleSetup> parOBJ;
extern reef::Weak<ParticleSetup> ParticalOBJLvel;
extern reef::Weak<SettingPanel> settingObjPhase1;
extern reef::Weak<HintAnimation> hintPhase1;
extern reef::Weak<ParticleSetup> particalObjPhase1;
extern reef::Weak<SettingPanel> Settingphase2;
extern reef::Weak<HintAnimation> Hintphase2;
extern reef::Weak<ParticleSetup> Particalphase2;
extern reef::Weak<SettingPanel> Settingphase4;
extern reef::Weak<HintAnimation> Hintphase4;
extern reef::Weak<ParticleSetup> Particalphase4;
extern reef::Weak<SettingPanel> Settingphase5;
extern reef::Weak<HintAnimation> Hintphase5;
extern reef::Weak<ParticleSetup> Particalphase5;
extern reef::Weak<SettingPanel> Settingphase6;
extern reef::Weak<HintAnimation> HintObjphase6;
extern reef::Weak<ParticleSetup> partObjphase6;

/// Scaling rule over My_ScreenSize (all 1 on the 1024 x 768 canvas).
float ratioX();
float ratioY();
float ratioMean();

/// Back to the values at process start (tests start each case from here).
void resetGlobals();
