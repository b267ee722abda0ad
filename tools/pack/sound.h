// The pack's sounds, made at build time from resources/sound/sounds.json:
// voice lines spoken by espeak-ng and shaped with sox (kept in a cache, as
// they are the slow part), effects and music synthesised here. All are WAV
// data (22050 Hz, mono, 16 bits) under the names the game loads.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace tlpack {

constexpr int kSoundRate = 22050;

struct SoundSetup {
  nlohmann::json recipes =
      nlohmann::json::object();  ///< sounds.json: "voice", "effects", "music"; empty: the plain tones
  std::string espeak, sox;       ///< programs found (empty: not used)
  std::string toolVersions;      ///< their --version lines: part of a voice line's cache key
  std::filesystem::path cache;   ///< where spoken lines are kept (empty: no cache)
};

/// Finds espeak-ng and sox in PATH (when `speech`) and reads the recipes
/// file (when given); false with `err` set when that file cannot be read.
bool prepareSounds(const std::string& recipesFile, const std::string& cacheDir, bool speech,
                   SoundSetup& setup, std::string& err);

/// Writes the manifest sound entry `e` into `out`. `fromCache` tells whether
/// a spoken line came from the cache.
bool writeSound(const nlohmann::json& e, const std::filesystem::path& out, const SoundSetup& setup,
                bool& fromCache, std::string& err);

/// The synthesised samples of an effect or music recipe (in -1..1), `loop`
/// making them seamless end to start. Empty for an unknown recipe.
std::vector<double> synthesise(const nlohmann::json& recipe, const std::string& name, bool loop);

/// The recipes synthesise() knows, by name.
std::vector<std::string> recipeNames();

bool writeWav(const std::filesystem::path& path, const std::vector<double>& samples);

}  // namespace tlpack
