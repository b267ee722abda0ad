#include "engine/audio/audio.h"

#include <algorithm>

#include "engine/base/event_log.h"
#include "engine/data/files.h"

namespace reef {

namespace {
class SilentBackend : public AudioBackend {
 public:
  void playMusic(const std::string&, bool) override {}
  void stopMusic() override {}
  void pauseMusic() override {}
  void resumeMusic() override {}
  void setMusicVolume(float) override {}
  void playEffect(unsigned, const std::string&, bool, float) override {}
  void stopEffect(unsigned) override {}
  void stopAllEffects() override {}
  void setEffectsVolume(float) override {}
};

float clampVolume(float v) { return std::clamp(v, 0.0f, 1.0f); }
}  // namespace

std::unique_ptr<AudioBackend> makeSilentAudioBackend() { return std::make_unique<SilentBackend>(); }

Audio& Audio::instance() {
  static Audio a;
  return a;
}

void Audio::setBackend(std::unique_ptr<AudioBackend> backend) {
  backend_ = std::move(backend);
  if (backend_) {
    backend_->setMusicVolume(musicVolume_);
    backend_->setEffectsVolume(effectsVolume_);
  }
}

AudioBackend& Audio::backend() {
  if (!backend_) backend_ = makeSilentAudioBackend();
  return *backend_;
}

std::string Audio::resolve(const std::string& file) {
  std::string path = Files::instance().fullPathFor(file);
  if (path.empty() && missing_.insert(file).second) {
    EventLog::instance().emit("asset_missing", {{"name", file}});
    logMessage("audio: cannot find \"" + file + "\"");
  }
  return path;
}

void Audio::playBackgroundMusic(const std::string& file, bool loop) {
  EventLog::instance().emit("music", {{"name", file}, {"loop", loop}});
  music_ = file;
  musicPaused_ = false;
  std::string path = resolve(file);
  if (path.empty()) {
    backend().stopMusic();
    return;
  }
  backend().playMusic(path, loop);
}

void Audio::stopBackgroundMusic() {
  EventLog::instance().emit("music_stop");
  music_.clear();
  musicPaused_ = false;
  backend().stopMusic();
}

void Audio::pauseBackgroundMusic() {
  EventLog::instance().emit("music_pause");
  musicPaused_ = true;
  backend().pauseMusic();
}

void Audio::resumeBackgroundMusic() {
  EventLog::instance().emit("music_resume");
  musicPaused_ = false;
  backend().resumeMusic();
}

void Audio::setBackgroundMusicVolume(float v) {
  musicVolume_ = clampVolume(v);
  EventLog::instance().emit("music_volume", {{"value", static_cast<double>(musicVolume_)}});
  backend().setMusicVolume(musicVolume_);
}

unsigned Audio::playEffect(const std::string& file, bool loop) {
  const unsigned id = nextId_++;
  EventLog::instance().emit("sound", {{"name", file}, {"loop", loop}, {"id", static_cast<double>(id)}});
  std::string path = resolve(file);
  if (!path.empty()) backend().playEffect(id, path, loop, effectsVolume_);
  if (loop) liveLoops_[id] = file;
  return id;
}

unsigned Audio::liveLoopOf(const std::string& file) const {
  for (const auto& [id, name] : liveLoops_)
    if (name == file) return id;
  return 0;
}

void Audio::stopEffect(unsigned id) {
  EventLog::instance().emit("sound_stop", {{"id", static_cast<double>(id)}});
  liveLoops_.erase(id);
  if (id > 0 && id < nextId_) backend().stopEffect(id);
}

void Audio::stopAllEffects() {
  EventLog::instance().emit("sound_stop_all");
  liveLoops_.clear();
  backend().stopAllEffects();
}

void Audio::setEffectsVolume(float v) {
  effectsVolume_ = clampVolume(v);
  EventLog::instance().emit("effects_volume", {{"value", static_cast<double>(effectsVolume_)}});
  backend().setEffectsVolume(effectsVolume_);
}

void Audio::reset() {
  backend_.reset();
  musicVolume_ = effectsVolume_ = 1;
  music_.clear();
  musicPaused_ = false;
  nextId_ = 1;
  liveLoops_.clear();
  missing_.clear();
}

}  // namespace reef
