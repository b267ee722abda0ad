// SDL2_mixer backend: effects on mixer channels mapped to the engine's ids,
// music streamed with Mix_LoadMUS. Files that cannot be decoded are reported
// once each (through `undecodable`) and play nothing.
#include <SDL.h>
#include <SDL_mixer.h>

#if defined(__linux__) && !defined(__EMSCRIPTEN__) && __has_include(<mpg123.h>)
#include <dlfcn.h>
#include <mpg123.h>
#define REEF_QUIET_MPG123 1
#endif

#include <map>
#include <set>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/base/event_log.h"

#ifdef REEF_QUIET_MPG123
// The mixer decodes MP3 with libmpg123, whose handles print every damaged
// frame to stderr ("[src/libmpg123/layer3.c:...] error: ..."), dozens a file.
// The mixer makes its handles with mpg123_new; this one, found first, makes
// them through the library's own and switches that printing off. A file that
// does not decode at all is still reported once, by `report` below.
extern "C" mpg123_handle* mpg123_new(const char* decoder, int* error) {
  using New = mpg123_handle* (*)(const char*, int*);
  using Param = int (*)(mpg123_handle*, enum mpg123_parms, long, double);
  static const New made = reinterpret_cast<New>(dlsym(RTLD_NEXT, "mpg123_new"));
  static const Param param = reinterpret_cast<Param>(dlsym(RTLD_NEXT, "mpg123_param"));
  if (!made) {
    if (error) *error = MPG123_ERR;
    return nullptr;
  }
  mpg123_handle* handle = made(decoder, error);
  if (handle && param) param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
  return handle;
}
#endif

namespace reef {

namespace {
// Both the number of mixer channels and the length of owner_, so that a channel number can index
// owner_ directly.
constexpr int kChannels = 32;

// Adding 0.5 before the cast rounds to the nearest step: with a maximum of 128, 0.7 gives 89.6 +
// 0.5 = 90.1 and so 90.
int toMixerVolume(float v) { return static_cast<int>(v * MIX_MAX_VOLUME + 0.5f); }

class MixerBackend : public AudioBackend {
 public:
  MixerBackend() : owner_(kChannels, 0) {}
  // Playback is halted before the music and chunks are freed, since channels may still be reading
  // them, and both are freed while the mixer is still open.
  ~MixerBackend() override {
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    if (music_) Mix_FreeMusic(music_);
    for (auto& [path, chunk] : chunks_) Mix_FreeChunk(chunk);
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  bool open() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      logMessage(std::string("audio: no audio device: ") + SDL_GetError());
      return false;
    }
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
      logMessage(std::string("audio: cannot open the mixer: ") + Mix_GetError());
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return false;
    }
    Mix_Init(MIX_INIT_MP3 | MIX_INIT_OGG);
    Mix_AllocateChannels(kChannels);
    return true;
  }

  void playMusic(const std::string& path, bool loop) override {
    Mix_HaltMusic();
    if (music_) Mix_FreeMusic(music_);
    // Judge the format by the content first (a pack may hold WAV data under an
    // ".mp3" name), then by the name.
    if (SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb")) music_ = Mix_LoadMUS_RW(rw, 1);
    if (!music_) music_ = Mix_LoadMUS(path.c_str());
    if (!music_) {
      report(path, Mix_GetError());
      return;
    }
    Mix_VolumeMusic(toMixerVolume(musicVolume_));
    // SDL_mixer counts plays for music, so 1 is a single pass, but extra repeats for channels,
    // which is why playEffect passes 0. In both, -1 repeats without end.
    Mix_PlayMusic(music_, loop ? -1 : 1);
  }
  void stopMusic() override { Mix_HaltMusic(); }
  void pauseMusic() override { Mix_PauseMusic(); }
  void resumeMusic() override { Mix_ResumeMusic(); }
  // Stored as well as applied, so that playMusic can set it again for the next track.
  void setMusicVolume(float v) override {
    musicVolume_ = v;
    Mix_VolumeMusic(toMixerVolume(v));
  }

  void playEffect(unsigned id, const std::string& path, bool loop, float volume) override {
    Mix_Chunk* chunk = load(path);
    if (!chunk) return;
    int channel = Mix_PlayChannel(-1, chunk, loop ? -1 : 0);
    if (channel < 0 || channel >= kChannels) return;  // all channels busy
    Mix_Volume(channel, toMixerVolume(volume));
    // The slot keeps this id even after the effect ends by itself. Reusing the channel overwrites
    // it, so a late stopEffect for the old id cannot cut off the new sound.
    owner_[static_cast<size_t>(channel)] = id;
  }
  void stopEffect(unsigned id) override {
    for (int c = 0; c < kChannels; ++c) {
      if (owner_[static_cast<size_t>(c)] == id) {
        owner_[static_cast<size_t>(c)] = 0;
        if (Mix_Playing(c)) Mix_HaltChannel(c);
      }
    }
  }
  void stopAllEffects() override {
    Mix_HaltChannel(-1);
    std::fill(owner_.begin(), owner_.end(), 0u);
  }
  void setEffectsVolume(float v) override { Mix_Volume(-1, toMixerVolume(v)); }

 private:
  // chunks_ owns each loaded chunk until destruction, so the data under a playing channel stays
  // valid. Paths in bad_ are not tried again, including those that failed as music.
  Mix_Chunk* load(const std::string& path) {
    auto it = chunks_.find(path);
    if (it != chunks_.end()) return it->second;
    if (bad_.count(path)) return nullptr;
    Mix_Chunk* chunk = Mix_LoadWAV(path.c_str());
    if (!chunk) {
      report(path, Mix_GetError());
      return nullptr;
    }
    chunks_[path] = chunk;
    return chunk;
  }
  void report(const std::string& path, const char* error) {
    if (!bad_.insert(path).second) return;
    const std::string why = std::string("cannot be decoded: ") + (error && *error ? error : "unknown error");
    if (undecodable)
      undecodable(path, why);
    else
      logMessage("audio \"" + path + "\": " + why);
  }

  std::map<std::string, Mix_Chunk*> chunks_;
  std::set<std::string> bad_;
  std::vector<unsigned> owner_;  // channel -> effect id playing there (0 = none)
  Mix_Music* music_ = nullptr;
  float musicVolume_ = 1;
};
}  // namespace

// Null when the device or the mixer cannot be opened; open() has logged the reason by then.
std::unique_ptr<AudioBackend> makeMixerAudioBackend() {
  auto b = std::make_unique<MixerBackend>();
  if (!b->open()) return nullptr;
  return b;
}

}  // namespace reef
