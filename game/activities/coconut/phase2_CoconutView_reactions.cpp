// Reactions of activity 2: friends tapped out of turn, the re-arm timers, the
// mermaid's idle glances and sadness, and the level's completion.
#include "app/globals.h"
#include "components/ParticleSetup.h"
#include "components/SettingPanel.h"
#include "phase2_CoconutView.h"

using namespace reef;

// Answers friends tapped out of turn and keeps the mermaid alive while the child does nothing.
// Each reaction closes its own ready flag and a 3 s timer opens it again, so quick taps do not
// pile up animations. CounterAnimation steps through glances by idleCounter, which the play code
// sets to 0 on progress and to 20 for sadness.
void phase2_CoconutView::Fish1_MoveAnimation() {
  if (!jellyReactReady) return;
  jellyReactReady = false;
  queueIdle(jellyFish, "Idle");
  scheduleOnce(&phase2_CoconutView::Fish1Enable, 3.0f);
}

void phase2_CoconutView::Fish2_MoveAnimation() {
  if (!fishReactReady) return;
  fishReactReady = false;
  queueIdle(fish, "Idle_EB");
  scheduleOnce(&phase2_CoconutView::Fish2Enable, 3.0f);
}

void phase2_CoconutView::Fish3_MoveAnimation() {
  if (!pufferReactReady) return;
  pufferReactReady = false;
  queueIdle(pufferFish, "Idle_EB");
  scheduleOnce(&phase2_CoconutView::Fish3Enable, 3.0f);
}

void phase2_CoconutView::Fish1Enable(float) { jellyReactReady = true; }
void phase2_CoconutView::Fish2Enable(float) { fishReactReady = true; }
void phase2_CoconutView::Fish3Enable(float) { pufferReactReady = true; }
void phase2_CoconutView::FishEnableSound(float) { fishSoundReady = true; }
void phase2_CoconutView::setEnableRightActivity(float) { sadOnTapsEnabled = true; }

void phase2_CoconutView::CounterAnimation(float) {
  if (isBusy) return;
  // The old value picks the glance, so a counter set to 20 from outside plays the first sad glance
  // on the very next tick.
  const int k = idleCounter;
  idleCounter = k + 1;

  const char* once = nullptr;
  const char* loop = nullptr;
  switch (k) {
    case 2:
    case 14: once = "P_2_Up"; loop = "P_2_Idle"; break;
    case 5:
    case 17: once = "P_2_Left"; loop = "P_2_Idle_EB"; break;
    case 8: once = "P_2_Down"; loop = "P_2_Idle"; break;
    case 11: once = "P_2_Right"; loop = "P_2_Idle_EB"; break;
    case 20: once = "P_2_Down_Sad"; loop = "P_2_Sad"; break;
    case 23: once = "P_2_Left_Sad"; loop = "P_2_Sad"; break;
    case 26: once = "P_2_Up_Sad"; loop = "P_2_Sad"; break;
    case 29:
      // The sad loop: back to the start of the sad glances.
      idleCounter = 20;
      loop = "P_2_Sad_EB";
      break;
    // Most ticks end here, leaving the last queued loop running between glances.
    default: return;
  }
  if (!mermaid) return;
  // The glance is queued before its loop, so she settles into the loop after it.
  if (once) mermaid->addAnimation(1, once, false);
  mermaid->addAnimation(1, loop, true);
}

void phase2_CoconutView::Level_complete(float) {
  if (ParticleSetup* particles = Particalphase2.get()) particles->ResetParticle(true, Vec2(512, 384), 1.0f);
  if (mermaid) {
    mermaid->addAnimation(1, "P_2_Happy", false);
    mermaid->addAnimation(1, "P_2_Idle", true);
  }
  SettingPanel* panel = Settingphase2.get();
  if (panel && panel->nextButton) {
    // Endless, so the button keeps beckoning; hence FishAction1 schedules this method just once.
    panel->nextButton->runAction(
        RepeatForever::create(Sequence::create({ScaleTo::create(0.2f, 0.9f), ScaleTo::create(0.2f, 1.0f)})));
  }
}
