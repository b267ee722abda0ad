// The mermaid's life: reactions to tools and finished steps, idle and sad
// expressions, voice lines and effects, the thought bubble, the pulse of the
// tool icons and the end of the bath.
#include "Phase1_SwinmingView.h"
#include "app/activity_kit.h"
#include "app/globals.h"
#include "components/ParticleSetup.h"
#include "components/SettingPanel.h"
#include "engine/actions/action.h"
#include "engine/audio/audio.h"
#include "engine/base/random.h"

namespace {

// One row of an expression table: the animation queued and whether the
// expression sound follows 0.7 s later.
struct Expression {
  const char* animation;
  bool sound;
};

// Drawn with equal chance per row. P_1_Idle_EB stands here twice, with and without sound, and so
// comes up in two of seven draws. Change the modulus in characterEyeBlink when rows are added or
// removed.
const Expression kIdleExpressions[7] = {
    {"P_1_Idle", false}, {"P_1_Left", true},    {"P_1_Right", true},    {"P_1_Idle_2", true},
    {"P_1_Down", true},  {"P_1_Idle_EB", true}, {"P_1_Idle_EB", false},
};

// Repeated rows set the weights: P_1_Sad_EB fills four of the nine rows and P_1_Sad three. The
// modulus in charSadExp must match the number of rows.
const Expression kSadExpressions[9] = {
    {"P_1_Sad_EB", false},  {"P_1_Down_Sad", true}, {"P_1_Sad_EB", false},
    {"P_1_Left_Sad", true}, {"P_1_Sad_EB", false},  {"P_1_Sad", true},
    {"P_1_Sad_EB", false},  {"P_1_Sad", true},      {"P_1_Sad", false},
};

}  // namespace

// --- reactions -------------------------------------------------------------------

void Phase1_SwinmingView::charAnimation() {
  // The flag is shared with charHappy: for 1.5 s after either of them starts, new reactions are
  // dropped, not queued.
  if (isCharAnimating) return;
  isCharAnimating = true;
  unschedule(&Phase1_SwinmingView::characterEyeBlink);
  // Idle expressions are put off by the reaction and resume after 1 s, then come every 5 s.
  schedule(&Phase1_SwinmingView::characterEyeBlink, 5.0f, 10000, 1.0f);
  scheduleOnce(&Phase1_SwinmingView::charAnimStop, 1.5f);
  // Without the face the timers and the flag still work as usual; only the animation is left out.
  if (!mermaidFace) return;

  if (playDownNext) {
    // Used up by one reaction, after which the step decides again.
    playDownNext = false;
    mermaidFace->setAnimation(1, "P_1_Down", false);
  } else {
    // The look belongs to the step in force now, so callers that advance bathStep call this first.
    switch (bathStep) {
      case BathStep::Tap:
      case BathStep::Shampoo:
      case BathStep::Soap:
        mermaidFace->setAnimation(1, "P_1_Left", false);
        break;
      case BathStep::Spray:
        mermaidFace->setAnimation(1, "P_1_Cross_Right", false);
        break;
      case BathStep::FirstShower:
      case BathStep::SecondShower:
        mermaidFace->setAnimation(1, "P_1_Up", false);
        break;
      case BathStep::Towel:
        mermaidFace->setAnimation(1, "P_1_Down", false);
        break;
      default:
        break;  // 3 and 9 keep what plays.
    }
  }
  // Queued behind the reaction and looped, so the face always comes back to idle.
  mermaidFace->addAnimation(1, "P_1_Idle", true);
}

void Phase1_SwinmingView::charAnimStop(float) { isCharAnimating = false; }

void Phase1_SwinmingView::charHappy(float) {
  // During another reaction the happy face is dropped together with its sound.
  if (isCharAnimating) return;
  charExpSound();
  isCharAnimating = true;
  scheduleOnce(&Phase1_SwinmingView::charAnimStop, 1.5f);
  unschedule(&Phase1_SwinmingView::characterEyeBlink);
  schedule(&Phase1_SwinmingView::characterEyeBlink, 5.0f, 10000, 1.0f);
  if (!mermaidFace) return;
  mermaidFace->setToSetupPose();
  mermaidFace->setAnimation(1, "P_1_Happy", false);
  mermaidFace->addAnimation(1, "P_1_Idle_EB", false);
  mermaidFace->addAnimation(1, "P_1_Idle", true);
}

void Phase1_SwinmingView::characterEyeBlink(float) {
  // A sound still waiting from the previous expression is cancelled, so it cannot fall into this
  // one.
  unschedule(&Phase1_SwinmingView::charExpSound);
  if (mermaidFace) mermaidFace->setToSetupPose();
  const Expression& e = kIdleExpressions[reef::randomU32() % 7];
  // Added to the queue rather than set, so it does not cut off what is playing on the track.
  if (mermaidFace) mermaidFace->addAnimation(1, e.animation, false);
  if (e.sound) scheduleOnce(&Phase1_SwinmingView::charExpSound, 0.7f);
  if (mermaidFace) mermaidFace->addAnimation(1, "P_1_Idle", true);
}

void Phase1_SwinmingView::charSadExp(float) {
  // Tells onTouchesBegan that there is a mood to lift. The idle expressions stop here, and that
  // touch or a new reaction starts them again.
  isSad = true;
  unschedule(&Phase1_SwinmingView::characterEyeBlink);
  unschedule(&Phase1_SwinmingView::charExpSound);
  const Expression& e = kSadExpressions[reef::randomU32() % 9];
  if (mermaidFace) mermaidFace->addAnimation(1, e.animation, false);
  if (e.sound) scheduleOnce(&Phase1_SwinmingView::charExpSound, 0.7f);
  if (mermaidFace) mermaidFace->addAnimation(1, "P_1_Idle", true);
}

void Phase1_SwinmingView::charExpSound(float) { playSound("after any activity.mp3"); }

// --- voice and effects -----------------------------------------------------------

void Phase1_SwinmingView::appreaciation() {
  // Lets at most one praise through in 2 s, however fast the decorations are toggled.
  if (isAppreciating) return;
  isAppreciating = true;
  scheduleOnce(&Phase1_SwinmingView::stopAppreaciation, 2.0f);
  // Praise and step lines share voiceEffectId, so the newer one cuts off the older and two voices
  // do not overlap.
  reef::Audio::instance().stopEffect(voiceEffectId);
  static const char* const kPraise[3] = {"BEAUTIFUL .mp3", "SO FRESH .mp3", "LOVLY FREGRENCDE .mp3"};
  voiceEffectId = playSound(kPraise[reef::randomU32() % 3]);
}

void Phase1_SwinmingView::stopAppreaciation(float) { isAppreciating = false; }

void Phase1_SwinmingView::setAudio(float) {
  // The line of each voiceNo, and what voiceNo becomes after it: after the
  // shower line comes the towel line, after the soap line the shower reminder.
  struct Line {
    const char* file;
    int next;
  };
  // voiceNo is used directly as the index, so row 0 is only a filler. Most rows keep their number.
  // Row 6 leads to 9, which lets a timer that fires twice speak the shower line and then the towel
  // line.
  static const Line kLines[12] = {
      {nullptr, 0},
      {"TIME TO BATH NOW.mp3", 1},
      {"WOW CLEAN WATER .mp3", 2},
      {"LOVLY BUBBLE BATH .mp3", 3},
      {"IT'S SHAMPOO TIME .mp3", 4},
      {"WONDERFUL SHAMPOO .mp3", 5},
      {"COOL SHOWER .mp3", 9},
      {"LOVLY SOAP .mp3", 8},
      {"SHOWER AGAIN.mp3", 8},
      {"TIME TO WIPE THE BODY .mp3", 9},
      {"FEELING FRESH NOW .mp3", 10},
      {"HAD FUN IN THE BATH .mp3", 11},
  };
  // Stops the current voice even when the number is out of range, so such a call just brings
  // silence.
  reef::Audio::instance().stopEffect(voiceEffectId);
  if (voiceNo < 1 || voiceNo > 11) return;
  voiceEffectId = playSound(kLines[voiceNo].file);
  voiceNo = kLines[voiceNo].next;
}

void Phase1_SwinmingView::setSFX(float) {
  // Ends the long sound held in effectId, such as the pouring water, before the new one starts.
  reef::Audio::instance().stopEffect(effectId);
  switch (sfxNo) {
    case 1:
      playSound("water Tap_On.mp3");
      break;
    case 2:
      playSound("color Drop.mp3");
      break;
    case 3:
      // Only the shower is stored, because stopSFX has to end it. The short sounds above keep no
      // id and simply play out.
      effectId = playSound("shower.mp3");
      break;
    default:
      break;
  }
}

void Phase1_SwinmingView::stopSFX(float) {
  // Also lets rubSound start again; the same method ends both the shower and the rubbing sounds.
  isRubSoundOn = false;
  reef::Audio::instance().stopEffect(effectId);
}

void Phase1_SwinmingView::setHeartPartical(float) {
  if (heartParticles) heartParticles->resetSystem();
}

// --- hints -----------------------------------------------------------------------

void Phase1_SwinmingView::thinkingBubble(float) {
  const char* picture = nullptr;
  // Reads the step when the timer fires, so callers may schedule this before or after they change
  // bathStep. In a step without a picture of its own the bubble keeps the last one.
  switch (bathStep) {
    case BathStep::Spray:
      picture = "Phase1_ThinkingPopUp1.png";
      break;
    case BathStep::Decorations:
      picture = "Phase1_ThinkingPopUp2.png";
      break;
    case BathStep::Shampoo:
      picture = "Phase1_ThinkingPopUp3.png";
      break;
    case BathStep::Soap:
      picture = "Phase1_ThinkingPopUp4.png";
      break;
    case BathStep::Towel:
      picture = "Phase1_ThinkingPopUp5.png";
      break;
    default:
      break;
  }
  if (picture) thoughtSprite->setTexture(picture);
  thoughtSprite->runAction(reef::FadeIn::create(0.5f));
  playSound("thinking pop up.mp3");
}

void Phase1_SwinmingView::zoomInZoomOut(float) {
  using namespace reef;
  Sprite* const* icons = nullptr;
  switch (bathStep) {
    case BathStep::Spray:
      icons = sprayIcons;
      break;
    case BathStep::Decorations:
      icons = decorIcons;
      break;
    case BathStep::Shampoo:
      icons = shampooIcons;
      break;
    case BathStep::Soap:
      icons = soapIcons;
      break;
    case BathStep::Towel:
      icons = towelIcons;
      break;
    default:
      // In the tap, shower and final steps there are no icons to pulse. The timer keeps running
      // and finds the next set by itself once the step changes.
      return;
  }
  // One random icon of the three shrinks and grows back in 0.3 s, well inside the 1 s between
  // calls, so each pulse ends at full size before the next.
  icons[randomU32() % 3]->runAction(
      Sequence::create({ScaleTo::create(0.15f, 0.8f), ScaleTo::create(0.15f, 1.0f)}));
}

// --- the end ---------------------------------------------------------------------

void Phase1_SwinmingView::levelComplete(float) {
  using namespace reef;
  // Touch was already turned off when the towel step ended; from here the way on is the panel,
  // whose next button, if there is one, pulses without end.
  setTouchEnabled(false);
  if (SettingPanel* panel = settingObjPhase1.get()) {
    panel->ShowSettingPanel();
    if (panel->nextButton)
      panel->nextButton->runAction(RepeatForever::create(
          Sequence::create({ScaleTo::create(0.2f, 0.9f), ScaleTo::create(0.2f, 1.0f)})));
  }
  if (ParticleSetup* particles = particalObjPhase1.get()) particles->ResetParticle(true, Vec2(1, 2), 0);
  voiceNo = 11;
  setAudio();
}
