/*
 * Forwards sound calls to an inner backend that open() creates. Until that exists, the calls only
 * update the fields, and open() replays them into the new backend: volumes first, then the music,
 * then the loops. The music and volume fields go on being updated afterwards, while loops_ is
 * emptied and gains no more entries.
 */
#include "platform/web/web_audio.h"

namespace web {

bool DeferredAudioBackend::open() {
  // A failed attempt is final too: tried_ stays set, so a later call returns false without asking
  // for a device again.
  if (tried_) return inner_ != nullptr;
  tried_ = true;
  inner_ = reef::makeMixerAudioBackend();
  if (!inner_) return false;
  // A sound the mixer cannot decode is reported as the game's audio reports
  // it (a message and "asset_missing"), through whoever listens here.
  inner_->undecodable = [this](const std::string& path, const std::string& why) {
    if (undecodable) undecodable(path, why);
  };
  inner_->setMusicVolume(musicVolume_);
  inner_->setEffectsVolume(effectsVolume_);
  if (!music_.empty()) {
    inner_->playMusic(music_, loop_);
    // The pause has to follow playMusic, since there is no track to hold before it.
    if (paused_) inner_->pauseMusic();
  }
  for (const auto& [id, loop] : loops_) inner_->playEffect(id, loop.path, true, loop.volume);
  loops_.clear();
  return true;
}

void DeferredAudioBackend::playMusic(const std::string& path, bool loop) {
  music_ = path;
  loop_ = loop;
  paused_ = false;
  if (inner_) inner_->playMusic(path, loop);
}

void DeferredAudioBackend::stopMusic() {
  music_.clear();
  paused_ = false;
  if (inner_) inner_->stopMusic();
}

void DeferredAudioBackend::pauseMusic() {
  paused_ = true;
  if (inner_) inner_->pauseMusic();
}

void DeferredAudioBackend::resumeMusic() {
  paused_ = false;
  if (inner_) inner_->resumeMusic();
}

void DeferredAudioBackend::setMusicVolume(float v) {
  musicVolume_ = v;
  if (inner_) inner_->setMusicVolume(v);
}

void DeferredAudioBackend::playEffect(unsigned id, const std::string& path, bool loop, float volume) {
  if (inner_) inner_->playEffect(id, path, loop, volume);
  else if (loop) loops_[id] = {path, volume};
}

void DeferredAudioBackend::stopEffect(unsigned id) {
  loops_.erase(id);
  if (inner_) inner_->stopEffect(id);
}

void DeferredAudioBackend::stopAllEffects() {
  loops_.clear();
  if (inner_) inner_->stopAllEffects();
}

void DeferredAudioBackend::setEffectsVolume(float v) {
  effectsVolume_ = v;
  if (inner_) inner_->setEffectsVolume(v);
}

}  // namespace web
