// Baby bath: the mother's and the baby's reactions, the numbered voice lines,
// tool effects and expression sounds, the wish bubble and the end of the bath.
#include "Phase3_BabyBath.h"
#include "activities/babybath/babybath_tools.h"
#include "app/activity_kit.h"
#include "components/ParticleSetup.h"
#include "components/SettingPanel.h"
#include "engine/actions/action.h"
#include "engine/audio/audio.h"
#include "engine/base/random.h"
#include "engine/scene/particle_system.h"

using namespace reef;

namespace {

// Everything plays on one track, so setAnimation cuts off what is running there and addAnimation
// waits behind it.
constexpr int kTrack = 1;

// A null skeleton or name is ignored, so charAnimation can pass its empty defaults for a tool
// without a look.
void setOnce(SkeletonNode* s, const char* name) {
  if (s && name) s->setAnimation(kTrack, name, false);
}
void queue(SkeletonNode* s, const char* name, bool loop) {
  if (s && name) s->addAnimation(kTrack, name, loop);
}
/// Queued behind every reaction: a blink, then the idle loop.
void queueBlinkIdle(SkeletonNode* s) {
  // The blink plays once and the idle then loops, so a skeleton does not freeze on the last pose
  // of its reaction.
  queue(s, "P_3_Idle_EB", false);
  queue(s, "P_3_Idle", true);
}

struct Expression {
  const char* name;
  bool sound;  ///< Schedules charExpSound 0.7 s later.
};

// Idle glances, by random k mod 7.
const Expression kMotherGlance[7] = {{"P_3_Idle_EB", false}, {"P_3_Left", true},  {"P_3_Idle", true},
                                     {"P_3_Left", true},     {"P_3_Idle_EB", true}, {"P_3_Right", false},
                                     {"P_3_Idle", false}};
// The size must equal the divisor in characterEyeBlink. A draw of 15 gives 15 % 7 = 1, a look to
// the left; three rows of seven are a plain blink.
const Expression kBabyGlance[7] = {{"P_3_Idle_EB", false}, {"P_3_Left", true},     {"P_3_Down", true},
                                   {"P_3_Left", true},     {"P_3_Right", true},    {"P_3_Idle_EB", false},
                                   {"P_3_Idle_EB", false}};
// Sad faces, by random k mod 9.
const Expression kMotherSad[9] = {{"P_3_Sad_EB", false}, {"P_3_Sad", true},    {"P_3_Sad_EB", false},
                                  {"P_3_Sad", true},     {"P_3_Sad_EB", false}, {"P_3_Sad_EB", true},
                                  {"P_3_Sad_EB", false}, {"P_3_Sad", true},    {"P_3_Sad", false}};
// Rows 4 and 6 are ordinary idle poses, so a sad turn of the baby can pass without a sad face: a
// draw of 22 gives 22 % 9 = 4.
const Expression kBabySad[9] = {{"P_3_Sad", false},
                                {"P_3_Sad_EB", false},
                                {"P_3_Sad_EB", false},
                                {"P_3_Sad_Down", true},
                                {"P_3_Idle", false},
                                {"P_3_Sad_Left_Crossdown", true},
                                {"P_3_Idle_EB", false},
                                {"P_3_Sad_Right_Crossdown", true},
                                {"P_3_Sad", true}};

}  // namespace

// Unscheduling first restarts the count, so a new reaction gets firstDelay seconds before the next
// blink whatever was left of the old interval.
void Phase3_BabyBath::restartBlinks(float firstDelay) {
  unschedule(&Phase3_BabyBath::characterEyeBlink);
  schedule(&Phase3_BabyBath::characterEyeBlink, 3.0f, 10000, firstDelay);
}

// --- looks and faces ----------------------------------------------------------

void Phase3_BabyBath::charAnimation() {
  // A pick blocks further looks for 1.5 s, and charHappy tests the same flag. A tool brought to
  // the bath 0.8 s after the pick therefore gets no happy face, though the rest of its arrival
  // goes on.
  if (isReacting) return;
  isReacting = true;
  restartBlinks(1.0f);
  scheduleOnce(&Phase3_BabyBath::charAnimStop, 1.5f);

  const char* mother = nullptr;
  const char* child = nullptr;
  // Both look towards the tool being picked, so this has to run while currentTool is still that
  // tool, as it does at the start of pickTool.
  switch (currentTool) {
    case BabyTool::BubbleBath: mother = "P_3_Right_Crossdown"; child = "P_3_Right"; break;
    case BabyTool::Flowers: mother = "P_3_Left_Crossdown"; child = "P_3_Left"; break;
    case BabyTool::Shampoo: mother = "P_3_Right_Crossdown"; child = "P_3_Right_Crossdown"; break;
    case BabyTool::Water:
    case BabyTool::WaterAgain: mother = "P_3_Cross_Right"; child = "P_3_Right_Crossdown"; break;
    case BabyTool::Soap: mother = "P_3_Left_Crossdown"; child = "P_3_Left_Crossdown"; break;
    case BabyTool::Rattle: mother = "P_3_Right_Crossdown"; child = "P_3_Right_Crossdown"; break;
    default: break;
  }
  setOnce(mermaidFace, mother);
  setOnce(baby, child);
  queueBlinkIdle(mermaidFace);
  queueBlinkIdle(baby);
}

// Changes the mother's face only; the baby's joy is the clapping that each arrival schedules
// separately.
void Phase3_BabyBath::charHappy() {
  if (isReacting) return;
  isReacting = true;
  scheduleOnce(&Phase3_BabyBath::charAnimStop, 1.5f);
  restartBlinks(1.0f);
  setOnce(mermaidFace, "P_3_Happy");
  queueBlinkIdle(mermaidFace);
}

void Phase3_BabyBath::charAnimStop(float) { isReacting = false; }

void Phase3_BabyBath::charSeeLeftDownSide(float) {
  restartBlinks(1.0f);
  setOnce(mermaidFace, "P_3_Left");
  queue(mermaidFace, "P_3_Idle", true);
}

void Phase3_BabyBath::babyCharClapping(float) {
  // characterEyeBlink cancels a pending charExpSound and overwrites expressionSoundNo, so the
  // blinks are put off until the 3 s of clapping are over.
  restartBlinks(3.0f);
  expressionSoundNo = 3;
  // The clapping loop starts at 0.5 s and is stopped here at 1.5 s, so it is heard for one second.
  scheduleOnce(&Phase3_BabyBath::clapSoundStop, 1.5f);
  scheduleOnce(&Phase3_BabyBath::charExpSound, 0.5f);
  scheduleOnce(&Phase3_BabyBath::babyCharIdle, 3.0f);
  setOnce(baby, "P_3_Clap");
}

void Phase3_BabyBath::babyCharIdle(float) {
  if (baby) baby->setAnimation(kTrack, "P_3_Idle", true);
}

void Phase3_BabyBath::characterEyeBlink(float) {
  // Drops a sound still waiting from an earlier expression, since the number it would play is
  // replaced two lines below.
  unschedule(&Phase3_BabyBath::charExpSound);
  // The lowest bit decides who glances: an odd draw means the mother, with her table and sound
  // number 2.
  const bool mother = (randomU32() & 1u) != 0;
  expressionSoundNo = mother ? 2 : 1;
  const Expression* table = mother ? kMotherGlance : kBabyGlance;
  const Expression e = table[randomU32() % 7];
  // Queued rather than set, so a reaction in progress is not cut off; both then get the blink and
  // the idle behind it.
  queue(mother ? mermaidFace : baby, e.name, false);
  if (e.sound) scheduleOnce(&Phase3_BabyBath::charExpSound, 0.7f);
  queueBlinkIdle(baby);
  queueBlinkIdle(mermaidFace);
}

void Phase3_BabyBath::charSadExp(float) {
  // Remembered so that a tap can bring the blinks back. They are unscheduled here so that cheerful
  // glances do not mix with the sad faces.
  sadShown = true;
  unschedule(&Phase3_BabyBath::characterEyeBlink);
  const bool mother = (randomU32() & 1u) != 0;
  expressionSoundNo = mother ? 2 : 1;
  const Expression* table = mother ? kMotherSad : kBabySad;
  const Expression e = table[randomU32() % 9];
  SkeletonNode* who = mother ? mermaidFace : baby;
  queue(who, e.name, false);
  if (e.sound) scheduleOnce(&Phase3_BabyBath::charExpSound, 0.7f);
  queue(who, "P_3_Idle", true);
}

// --- sounds ---------------------------------------------------------------------

void Phase3_BabyBath::charExpSound(float) {
  Audio& audio = Audio::instance();
  // Each sound clears its number, so a repeated call plays nothing until a new expression sets
  // one.
  switch (expressionSoundNo) {
    // Used by the baby's glances and sad faces, and silent: just the number is cleared.
    case 1:
      expressionSoundNo = 0;
      break;
    case 2:
      expressionSoundNo = 0;
      audio.playEffect("after any activity.mp3");
      break;
    case 3:
      expressionSoundNo = 0;
      audio.playEffect("baby happy.mp3");
      // The clapping loops until stopped, so its id is kept for clapSoundStop.
      clapId = audio.playEffect("CLAP.mp3", true);
      break;
    default:
      break;
  }
}

void Phase3_BabyBath::clapSoundStop(float) { Audio::instance().stopEffect(clapId); }

void Phase3_BabyBath::setAudio(float) {
  Audio& audio = Audio::instance();
  // One voice at a time: the line still being spoken is cut off before the next begins.
  audio.stopEffect(voiceId);
  const char* line = nullptr;
  // Some lines name a successor, which is how one repeated schedule speaks two lines: 12 leads to
  // 2, 4 to 5 and 6 to 8. Lines without one keep their number and would be repeated by another
  // call.
  int next = voiceLineNo;
  switch (voiceLineNo) {
    case 1: line = "IT'S BATHING TIME FOR YOU .mp3"; break;
    case 2:
      line = (randomU32() & 1u) == 0 ? "HEY LITTLE 1 LET ME BATH YOU .mp3" : "IT'S BATHING TIME FOR YOU .mp3";
      break;
    case 4: line = "SOME FRESH FLOWERS FOR YOU .mp3"; next = 5; break;
    case 5: line = "TIME TO WASH YOUR HAIR .mp3"; break;
    case 6: line = "COOL WATER .mp3"; next = 8; break;
    case 7: line = "YOUR FAVORITE SOAP .mp3"; break;
    case 8: line = "IT'S SO FRESH .mp3"; break;
    case 9: line = "YOU WILL LOVE THE RATTLE .mp3"; break;
    case 10: line = "HOPE YOU HAD GREAT TIME .mp3"; break;
    case 11: line = "THIS SHAMPOO IS AWESOME .mp3"; break;
    case 12: line = "NICE FREGRENCE OF THE BUBBLE BATH .mp3"; next = 2; break;
    default: break;
  }
  // An unknown number plays nothing and leaves the stored number and voice id as they were.
  if (!line) return;
  voiceId = audio.playEffect(line);
  voiceLineNo = next;
}

void Phase3_BabyBath::setSFX(float) {
  Audio& audio = Audio::instance();
  // Ends the previous looping sound first, because loopSfxId holds a single id and the old loop
  // could not be stopped once it is overwritten.
  audio.stopEffect(loopSfxId);
  switch (effectNo) {
    case 1:
      audio.playEffect("Water Ambiance.mp3", true);  // runs until the scene ends
      break;
    case 2:
      audio.playEffect("liquid pour.mp3");
      break;
    case 3:
      if (ParticleSystem* sparkle = ParticleSystem::create("eventPartical1.plist")) {
        sparkle->setScale(1);
        sparkle->setPosition(Vec2(740, 128));
        addChild(sparkle, 10000);
        sparkle->resetSystem();
      }
      audio.playEffect("flower sparkle.mp3");
      break;
    case 4:
      audio.playEffect("Shampoo pour.mp3");
      // Prepares the second call one second later, which starts the rubbing loop in the next case.
      effectNo = 5;
      break;
    case 5:
      loopSfxId = audio.playEffect("shampoo rub.mp3", true);
      break;
    case 6:
      // The bowl's pour: heard from 1.3 s until stopSFX ends it at 3 s.
      loopSfxId = audio.playEffect("liquid pour.mp3", true);
      break;
    case 7:
      loopSfxId = audio.playEffect("soap rub.mp3", true);
      break;
    case 9:
      loopSfxId = audio.playEffect("toy shaker 3.mp3", true);
      break;
    default:
      break;
  }
}

// Reaches just the loops whose id was stored in setSFX; the single effects play out by themselves.
void Phase3_BabyBath::stopSFX(float) { Audio::instance().stopEffect(loopSfxId); }

// --- the wish bubble and the end --------------------------------------------------

void Phase3_BabyBath::setThinkingBubble(float) {
  if (!thinkingBubble) return;
  // The picture follows the tool current when the bubble opens, so currentTool must have been set
  // beforehand. For a tool that is not offered the old picture stays.
  if (babybath::isOffered(currentTool))
    thinkingBubble->setTexture(numbered("Phase3_ThinkingPopUp%d.png", number(currentTool)));
  thinkingBubble->runAction(FadeIn::create(0.5f));
  Audio::instance().playEffect("thinking pop up.mp3");
}

// Takes 0.5 s, well inside the 4 s or more that the arrivals leave before the next bubble.
void Phase3_BabyBath::hideThinkingBubble() {
  if (thinkingBubble) thinkingBubble->runAction(FadeOut::create(0.5f));
}

void Phase3_BabyBath::levelComplete(float) {
  // The bath is over, so touch goes off without a touchOnOff to follow, and the next button starts
  // to pulse without end.
  setTouchEnabled(false);
  if (settingPanel) {
    settingPanel->ShowSettingPanel();
    if (settingPanel->nextButton)
      settingPanel->nextButton->runAction(
          RepeatForever::create(Sequence::create({ScaleTo::create(0.2f, 0.9f), ScaleTo::create(0.2f, 1.0f)})));
  }
  if (particleLayer) particleLayer->ResetParticle(true, Vec2(1, 2), 0);
  // The farewell number has to be in place before setAudio runs, since that is all it goes by.
  voiceLineNo = 10;
  scheduleOnce(&Phase3_BabyBath::setAudio, 0);
}
