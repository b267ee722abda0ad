/*
 * Fires a one-off particle burst with its sound a set time after it was asked for. ResetParticle
 * keeps the request in fields and arms a timer; ResetTimer reads those fields when it fires, so
 * their values at that moment count. Emitters become children of this layer, so burst positions
 * are in its coordinates.
 */
#include "components/ParticleSetup.h"

#include "app/scene_base.h"
#include "components/touch_record.h"
#include "engine/audio/audio.h"
#include "engine/scene/particle_system.h"

using namespace reef;

ParticleSetup* ParticleSetup::create() { return createLayer<ParticleSetup>(); }

bool ParticleSetup::init() {
  if (!Layer::init()) return false;
  setTouchEnabled(true);
  return true;
}

// Touches are only recorded: the layer reacts to none.
void ParticleSetup::onTouchesBegan(const TouchSet& touches) { recordTouch(this, touches, touchPoint); }
void ParticleSetup::onTouchesMoved(const TouchSet& touches) { recordTouch(this, touches, touchPoint); }
void ParticleSetup::onTouchesEnded(const TouchSet& touches) { recordTouch(this, touches, touchPoint); }

void ParticleSetup::ResetParticle(bool isFinal, Vec2 point, float delay) {
  isFinalBurst = isFinal;
  burstPoint = point;
  // The same key replaces a pending burst: one burst fires.
  scheduleOnce(&ParticleSetup::ResetTimer, delay);
}

void ParticleSetup::ResetTimer(float /*dt*/) {
  if (!isFinalBurst) {
    Audio::instance().playEffect("particleSound.mp3");
    // An emitter that cannot be made costs only the picture: the sound has already been started.
    if (ParticleSystem* burst = ParticleSystem::create("eventPartical1.plist")) {
      burst->setScale(1);
      burst->setPosition(burstPoint);
      addChild(burst, 10000);
      burst->resetSystem();
    }
  } else {
    Audio::instance().playEffect("Ending sparkle.mp3");
    if (ParticleSystem* burst = ParticleSystem::create("PhaseCompleteParticle.plist")) {
      burst->setScale(1);
      // The final burst ignores burstPoint and sits in the middle of 1024 x 768.
      burst->setPosition(Vec2(512, 384));
      addChild(burst, 9990);
      burst->resetSystem();
    }
    scheduleOnce(&ParticleSetup::finalBurstDone, 2.0f);
  }
}

void ParticleSetup::finalBurstDone(float /*dt*/) {}
