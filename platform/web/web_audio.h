// Sound on the page. Browsers let a page start sound only from a user's
// gesture, so the page opens SDL2_mixer at the first touch or key. Until then
// this backend keeps what the game asked for (music track, loop, paused,
// volumes) and hands it to the mixer when it opens, so the music the launch
// started is heard from the first touch on, with the looping effects still
// running. One-shot effects asked for before that are not heard (they would
// come late).
#pragma once

#include <map>
#include <memory>
#include <string>

#include "engine/audio/audio.h"

namespace web {

class DeferredAudioBackend : public reef::AudioBackend {
 public:
  /// Opens the device (SDL2_mixer) and carries the kept state over. False when
  /// no device can be opened (one message); later calls do nothing.
  bool open();
  bool isOpen() const { return inner_ != nullptr; }

  void playMusic(const std::string& path, bool loop) override;
  void stopMusic() override;
  void pauseMusic() override;
  void resumeMusic() override;
  void setMusicVolume(float v) override;
  void playEffect(unsigned id, const std::string& path, bool loop, float volume) override;
  void stopEffect(unsigned id) override;
  void stopAllEffects() override;
  void setEffectsVolume(float v) override;

 private:
  std::unique_ptr<reef::AudioBackend> inner_;
  bool tried_ = false;
  std::string music_;  ///< Full path of the track playing ("" = none).
  bool loop_ = false, paused_ = false;
  float musicVolume_ = 1, effectsVolume_ = 1;
  struct Loop {
    std::string path;
    float volume;
  };
  std::map<unsigned, Loop> loops_;  ///< Looping effects not stopped yet, by id.
};

}  // namespace web
