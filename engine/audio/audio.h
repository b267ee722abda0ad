// Audio: looping background music and sound effects with ids, with separate
// music and effects volumes (0..1). The backend is chosen by the host: SDL2_mixer
// in the desktop player, recording (no device) headless and in tests. Every call
// reaches the event log ("music", "sound", "sound_stop", "sound_stop_all",
// "music_volume", "effects_volume", and "music_pause"/"music_resume"/"music_stop").
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace reef {

class AudioBackend {
 public:
  virtual ~AudioBackend() = default;
  virtual void playMusic(const std::string& path, bool loop) = 0;
  virtual void stopMusic() = 0;
  virtual void pauseMusic() = 0;
  virtual void resumeMusic() = 0;
  virtual void setMusicVolume(float v) = 0;
  /// Starts an effect under the engine's id.
  virtual void playEffect(unsigned id, const std::string& path, bool loop, float volume) = 0;
  virtual void stopEffect(unsigned id) = 0;
  virtual void stopAllEffects() = 0;
  virtual void setEffectsVolume(float v) = 0;
  /// Set by Audio: a backend calls it (once per file) for a file it cannot
  /// decode, so that it is reported like a missing one.
  std::function<void(const std::string& path, const std::string& why)> undecodable;
};

/// Why the sound file at `path` (a regular file) would not play: "" when it
/// starts with a header SDL2_mixer reads (WAV, Ogg, MP3, FLAC, AIFF, MIDI),
/// else the problem. Nothing is decoded.
std::string soundHeaderProblem(const std::string& path);

/// Longest sound effect (voice lines too): effects are decoded whole before
/// they play, music is streamed and may be of any length.
inline constexpr double kMaxEffectSeconds = 60;
/// Bytes a second of sound takes decoded as the mixer plays it (44.1 kHz, two
/// channels of 16 bits).
inline constexpr double kMixerBytesPerSecond = 44100.0 * 2 * 2;

/// Why the sound in `bytes` must not be decoded whole as an effect: "" when
/// it plays for at most kMaxEffectSeconds (measured from its headers and
/// frames, nothing decoded), else the problem.
std::string effectLengthProblem(const std::vector<unsigned char>& bytes);

/// Plays nothing; the event log is the record.
std::unique_ptr<AudioBackend> makeSilentAudioBackend();
/// SDL2_mixer; null when no audio device can be opened (one message).
std::unique_ptr<AudioBackend> makeMixerAudioBackend();

class Audio {
 public:
  static Audio& instance();
  void setBackend(std::unique_ptr<AudioBackend> backend);

  void playBackgroundMusic(const std::string& file, bool loop);
  void stopBackgroundMusic();
  void pauseBackgroundMusic();
  void resumeBackgroundMusic();
  void setBackgroundMusicVolume(float v);
  float getBackgroundMusicVolume() const { return musicVolume_; }
  const std::string& currentMusic() const { return music_; }
  bool isMusicPaused() const { return musicPaused_; }

  /// Returns a new id (> 0) for every call, even when the file is missing or
  /// cannot be played (then reported once: a message and "asset_missing"
  /// with the reason, and nothing plays).
  unsigned playEffect(const std::string& file, bool loop = false);
  void stopEffect(unsigned id);   ///< Unknown or finished ids are ignored.
  /// Id of a looping effect of `file` that is still playing (not stopped), or 0.
  unsigned liveLoopOf(const std::string& file) const;
  void stopAllEffects();
  void setEffectsVolume(float v);
  float getEffectsVolume() const { return effectsVolume_; }
  /// Ids started so far (reliability checks).
  unsigned lastEffectId() const { return nextId_ - 1; }
  /// Back to the start: silent backend, volumes 1, no music, ids from 1.
  void reset();

 private:
  AudioBackend& backend();
  /// Full path of an audio file that exists and has a known header (and as
  /// an effect, plays short enough to be decoded whole), or "" (reported
  /// once per name).
  std::string resolve(const std::string& file, bool effect);
  void report(const std::string& file, const std::string& why);
  std::unique_ptr<AudioBackend> backend_;
  std::set<std::string> missing_;
  std::map<std::string, std::string> checked_;  ///< Full path -> name, for files that passed.
  std::set<std::string> shortEnough_;           ///< Full paths that passed as effects.
  std::set<std::string> tooLong_;               ///< Names refused as effects (music may still play).
  float musicVolume_ = 1, effectsVolume_ = 1;
  std::string music_;
  bool musicPaused_ = false;
  unsigned nextId_ = 1;
  std::map<unsigned, std::string> liveLoops_;  ///< Looping effects not stopped yet.
};

}  // namespace reef
