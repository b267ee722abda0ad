/*
 * Vets sound files before they reach a playback backend and keeps the state of music, volumes and
 * effect ids on this side of it. A play request is logged, then resolve() turns the name into a
 * full path or an empty string, and only a full path is passed on to be played. Verdicts are
 * remembered by name or by path, so a file is examined and reported once until reset() forgets
 * them. Volumes are held here and handed to each new backend, and a silent backend steps in when
 * none is set.
 */
#include "engine/audio/audio.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/audio/sound_length.h"
#include "engine/base/event_log.h"
#include "engine/data/files.h"

namespace reef {

namespace {
// Lets backend() return a reference in every case, so callers need no null check.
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

std::string soundHeaderProblem(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer, O_NOCTTY keeps a terminal
  // from becoming the controlling one, and O_CLOEXEC keeps the descriptor out of programs started
  // later.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::string("cannot be opened (") + std::strerror(errno) + ")";
  // Twelve bytes reach just far enough for the second tag of RIFF and FORM files, at offsets 8 to
  // 11.
  unsigned char h[12] = {};
  ssize_t n;
  do n = ::read(fd, h, sizeof h);
  while (n < 0 && errno == EINTR);
  ::close(fd);
  if (n < 0) return "cannot be read";
  if (n == 0) return "is empty";
  // Compares only bytes that were really read: in a 10-byte file the tag at offset 8 fails, as 8 +
  // 4 > 10.
  auto at = [&](size_t offset, const char* tag) {
    const size_t len = std::strlen(tag);
    return size_t(n) >= offset + len && std::memcmp(h + offset, tag, len) == 0;
  };
  // RIFF and FORM are general containers, so their second tag must match too. The last test wants
  // eleven set bits in a row: FF FB passes, because FB & E0 is E0.
  const bool known = (at(0, "RIFF") && at(8, "WAVE")) || at(0, "OggS") || at(0, "ID3") || at(0, "fLaC") ||
                     (at(0, "FORM") && (at(8, "AIFF") || at(8, "AIFC"))) || at(0, "MThd") ||
                     (n >= 2 && h[0] == 0xFF && (h[1] & 0xE0) == 0xE0);  // an MPEG audio frame
  if (!known) return "does not start like a sound file (WAV, Ogg, MP3, FLAC, AIFF or MIDI)";
  return "";
}

// A sound of exactly the limit passes. A 90 s one is refused, with its decoded size given as 90 *
// 176400 = 15876000 bytes; that figure is capped at 1e18 because converting a double too large for
// the integer type is undefined.
std::string effectLengthProblem(const std::vector<unsigned char>& bytes) {
  const SoundLength length = measureSound(bytes);
  if (!length.problem.empty()) return length.problem;
  if (length.seconds <= kMaxEffectSeconds) return "";
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.0f", length.seconds);
  return std::string("plays for ") + seconds + " s (" +
         byteSize(static_cast<unsigned long long>(std::min(length.seconds * kMixerBytesPerSecond, 1e18))) +
         " decoded), over the limit of " + std::to_string(int(kMaxEffectSeconds)) + " s for a sound effect";
}

void Audio::setBackend(std::unique_ptr<AudioBackend> backend) {
  backend_ = std::move(backend);
  if (backend_) {
    backend_->undecodable = [this](const std::string& path, const std::string& why) {
      // The backend knows only full paths, while reports and missing_ go by the name that was
      // asked for, so the path is mapped back through checked_.
      auto it = checked_.find(path);
      report(it != checked_.end() ? it->second : path, why);
    };
    backend_->setMusicVolume(musicVolume_);
    backend_->setEffectsVolume(effectsVolume_);
  }
}

// Also covers a null passed to setBackend(), for instance when no audio device could be opened.
AudioBackend& Audio::backend() {
  if (!backend_) setBackend(makeSilentAudioBackend());
  return *backend_;
}

// Being in missing_ does two things: it keeps the report to one per name, and it makes resolve()
// turn the name away from then on, also after a decoding failure.
void Audio::report(const std::string& file, const std::string& why) {
  if (missing_.insert(file).second) Files::instance().report("audio", file, why);
}

std::string Audio::resolve(const std::string& file, bool effect) {
  if (missing_.count(file) || (effect && tooLong_.count(file))) {
    Files::instance().fullPathFor(file);  // still recorded as asked for
    return "";
  }
  const std::string path = Files::instance().fullPathFor(file);
  // Keyed by path, so two names for one file share the check. The name stored is the first that
  // passed.
  if (!checked_.count(path)) {
    // A regular file within the limit for sounds, starting like one.
    std::string why = Files::instance().problemWith(file);
    if (why.empty()) why = soundHeaderProblem(path);
    if (!why.empty()) {
      report(file, why);
      return "";
    }
    checked_[path] = file;
  }
  if (effect && !shortEnough_.count(path)) {
    // Decoded whole before it plays: how long it is, before anything is decoded.
    FileBytes bytes = Files::instance().readData(file);
    const std::string why = bytes ? effectLengthProblem(*bytes) : bytes.problem;
    if (!why.empty()) {
      // Kept apart from missing_, which would bar the file as music as well.
      tooLong_.insert(file);
      Files::instance().report("audio", file, why);
      return "";
    }
    shortEnough_.insert(path);
  }
  return path;
}

void Audio::playBackgroundMusic(const std::string& file, bool loop) {
  EventLog::instance().emit("music", {{"name", file}, {"loop", loop}});
  // Set before the file is checked, so currentMusic() gives the requested name even when nothing
  // can play.
  music_ = file;
  musicPaused_ = false;
  std::string path = resolve(file, false);
  if (path.empty()) {
    // The previous track must not go on playing under the new name.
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
  // Clamped before logging, so the event shows the volume in effect: a request for 1.5 is logged
  // as 1.
  musicVolume_ = clampVolume(v);
  EventLog::instance().emit("music_volume", {{"value", static_cast<double>(musicVolume_)}});
  backend().setMusicVolume(musicVolume_);
}

unsigned Audio::playEffect(const std::string& file, bool loop) {
  // Taken before the file is checked, so numbering depends only on the calls made: if the first
  // file is missing it still uses up id 1, and the next call gets 2.
  const unsigned id = nextId_++;
  EventLog::instance().emit("sound", {{"name", file}, {"loop", loop}, {"id", static_cast<double>(id)}});
  std::string path = resolve(file, true);
  if (!path.empty()) backend().playEffect(id, path, loop, effectsVolume_);
  if (loop) liveLoops_[id] = file;
  return id;
}

// The map is ordered by id, so with several loops of one file the oldest is returned. 0 can mean
// none because ids start at 1.
unsigned Audio::liveLoopOf(const std::string& file) const {
  for (const auto& [id, name] : liveLoops_)
    if (name == file) return id;
  return 0;
}

void Audio::stopEffect(unsigned id) {
  EventLog::instance().emit("sound_stop", {{"id", static_cast<double>(id)}});
  liveLoops_.erase(id);
  // Id 0 must not get through: the mixer backend marks unowned channels with 0 and would match
  // them all. Ids from nextId_ up have not been handed out.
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

// The backend goes together with the ids, since numbering restarts at 1 and old ids would clash
// with new ones in a backend that lived on.
void Audio::reset() {
  backend_.reset();
  musicVolume_ = effectsVolume_ = 1;
  music_.clear();
  musicPaused_ = false;
  nextId_ = 1;
  liveLoops_.clear();
  missing_.clear();
  checked_.clear();
  shortEnough_.clear();
  tooLong_.clear();
}

}  // namespace reef
