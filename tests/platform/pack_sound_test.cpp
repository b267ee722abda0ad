// The pack's sounds, made from resources/sound/sounds.json: every sound the
// manifest names is there, decodes, and comes from its recipe (not a plain
// tone); voice lines are spoken; loops run on through their seam without a
// click or a dip; what the effects are called shows in how they sound; the
// spoken lines come from the cache the second time.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <numeric>

#include "pack_support.h"
#include "tools/pack/sound.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

const json& manifestSounds() {
  static const json sounds = [] {
    json out = json::array();
    const json manifest = json::parse(packtest::readFile(TL_MANIFEST_PATH));
    for (const auto& e : manifest.at("files"))
      if (e["kind"] == "sound") out.push_back(e);
    return out;
  }();
  return sounds;
}

const json& recipes() {
  static const json r = json::parse(packtest::readFile(TL_SOUND_RECIPES));
  return r;
}

bool isLoop(const json& e) { return e.value("loop", false) || e["sound"] == "music"; }

// The recipes of steady beds (water, pouring, a shower, music) go on at one
// level; the others are beats, strokes or single events, quieter between
// them by design, and one may fall on the seam.
bool steady(const std::string& recipe) {
  return recipe == "water" || recipe == "pour" || recipe == "shower" || recipe == "lullaby";
}

/// Samples in -1..1 of a WAV file, as the engine's mixer reads it.
std::vector<double> decode(const fs::path& path, SDL_AudioSpec& spec) {
  Uint8* buf = nullptr;
  Uint32 len = 0;
  if (!SDL_LoadWAV(path.c_str(), &spec, &buf, &len)) return {};
  std::vector<double> s;
  if (spec.format == AUDIO_S16 && spec.channels == 1) {
    const auto* p = reinterpret_cast<const int16_t*>(buf);
    for (Uint32 i = 0; i < len / 2; ++i) s.push_back(p[i] / 32768.0);
  }
  SDL_FreeWAV(buf);
  return s;
}

double peak(const std::vector<double>& s) {
  double p = 0;
  for (double x : s) p = std::max(p, std::abs(x));
  return p;
}

double rms(const std::vector<double>& s, size_t from, size_t count) {
  double sum = 0;
  for (size_t k = 0; k < count; ++k) {
    const double x = s[(from + k) % s.size()];
    sum += x * x;
  }
  return std::sqrt(sum / double(count));
}

double quantile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  return v[size_t(q * double(v.size() - 1))];
}

/// What is wrong with the seam of a loop, or "": the step from its last
/// sample to its first and the bend there are no larger than nearly all of
/// its steps and bends elsewhere (a click is), and, for a steady sound, its
/// level at the seam is not well below its level nearly everywhere else (a
/// fade at both ends is).
std::string seamFault(const std::vector<double>& s, bool steady) {
  const size_t n = s.size();
  auto at = [&](long i) { return s[size_t((i % long(n) + long(n)) % long(n))]; };
  std::vector<double> steps, bends;
  for (long i = 1; i + 1 < long(n); ++i) {
    steps.push_back(std::abs(at(i + 1) - at(i)));
    bends.push_back(std::abs(at(i + 1) - 2 * at(i) + at(i - 1)));
  }
  const double step = std::abs(at(0) - at(-1)),
               bend = std::max(std::abs(at(0) - 2 * at(-1) + at(-2)), std::abs(at(1) - 2 * at(0) + at(-1)));
  const double stepLimit = std::max(quantile(steps, 0.999), 1e-3),
               bendLimit = std::max(quantile(bends, 0.999), 1e-3);
  if (step > stepLimit)
    return "a step of " + std::to_string(step) + " (elsewhere at most " + std::to_string(stepLimit) + ")";
  if (bend > bendLimit)
    return "a bend of " + std::to_string(bend) + " (elsewhere at most " + std::to_string(bendLimit) + ")";
  if (steady) {
    // The level over 4 ms around a point, at the seam and every 4 ms elsewhere.
    const size_t w = size_t(0.004 * tlpack::kSoundRate);
    std::vector<double> levels;
    for (size_t i = w; i + w < n; i += w) levels.push_back(rms(s, i - w / 2, w));
    const double seam = rms(s, n - w / 2, w), low = quantile(levels, 0.05);
    if (seam < 0.8 * low)
      return "a dip at the seam: its level " + std::to_string(seam) + ", 95 % of the loop above " +
             std::to_string(low);
  }
  return "";
}

TEST(PackSounds, EveryManifestSoundIsMadeFromItsRecipeAndDecodes) {
  const json effects = recipes().at("effects"), music = recipes().at("music");
  for (const auto& e : manifestSounds()) {
    const std::string name = e["name"], kind = e["sound"];
    if (kind != "voice") {
      EXPECT_TRUE((kind == "music" ? music : effects).contains(name))
          << name << " has no recipe: it would be a plain tone";
    }
    for (const char* pack : {TL_PACK_DIR, TL_PLACEHOLDER_PACK_DIR}) {
      SDL_AudioSpec spec;
      const std::vector<double> s = decode(fs::path(pack) / name, spec);
      ASSERT_FALSE(s.empty()) << pack << "/" << name << ": not 16-bit mono WAV data: " << SDL_GetError();
      EXPECT_EQ(spec.freq, tlpack::kSoundRate) << name;
      // Heard, and not clipped.
      EXPECT_GT(peak(s), 0.2) << name;
      EXPECT_LT(peak(s), 0.95) << name;
    }
  }
}

TEST(PackSounds, RecipesNameOnlySoundsOfTheirKind) {
  // A recipe under a name the manifest lacks (a typo) would go unused.
  std::map<std::string, std::string> kindOf;
  for (const auto& e : manifestSounds()) kindOf[e["name"]] = e["sound"];
  for (const auto& [part, kind] :
       {std::pair<const char*, const char*>{"effects", "effect"}, {"music", "music"}, {"say", "voice"}})
    for (const auto& [name, r] : recipes().at(part).items()) {
      ASSERT_TRUE(kindOf.count(name)) << part << ": " << name << " is not a sound of the manifest";
      EXPECT_EQ(kindOf[name], kind) << part << ": " << name;
    }
}

TEST(PackSounds, VoiceLinesAreSpokenAtTheLengthOfTheirText) {
  // A plain tone is as long for every line; speech grows with the text.
  std::vector<std::pair<size_t, double>> lines;  // letters, seconds
  for (const auto& e : manifestSounds()) {
    if (e["sound"] != "voice") continue;
    SDL_AudioSpec spec;
    const auto s = decode(fs::path(TL_PACK_DIR) / e["name"].get<std::string>(), spec);
    ASSERT_FALSE(s.empty()) << e["name"];
    lines.emplace_back(e["text"].get<std::string>().size(), double(s.size()) / tlpack::kSoundRate);
    // Normalised by the sox chain: its loudest sample at -1 dBFS.
    EXPECT_NEAR(peak(s), 0.89, 0.02) << e["name"];
  }
  ASSERT_GT(lines.size(), 2u);
  std::sort(lines.begin(), lines.end());
  EXPECT_GT(lines.back().second, 1.6 * lines.front().second)
      << "the longest text (" << lines.back().first << " letters) against the shortest ("
      << lines.front().first << ")";
}

TEST(PackSounds, LoopsRunOnThroughTheirSeam) {
  int loops = 0;
  for (const auto& e : manifestSounds()) {
    if (!isLoop(e)) continue;
    ++loops;
    const std::string name = e["name"];
    SDL_AudioSpec spec;
    const auto s = decode(fs::path(TL_PACK_DIR) / name, spec);
    ASSERT_FALSE(s.empty()) << name;
    const std::string recipe = recipes()
                                   .at(e["sound"] == "music" ? "music" : "effects")
                                   .value(name, json::object())
                                   .value("recipe", "");
    EXPECT_EQ(seamFault(s, steady(recipe)), "") << name;
  }
  EXPECT_GT(loops, 0);
}

TEST(SoundRecipes, EveryRecipeLoopsSeamlesslyWhenAskedTo) {
  for (const std::string& recipe : tlpack::recipeNames()) {
    json r = {{"recipe", recipe}, {"seconds", 2.0}};
    if (recipe == "lullaby")
      r = {{"recipe", recipe},
           {"bpm", 120},
           {"chords", {{60, 64, 67}, {55, 59, 62}}},
           {"melody", {{72, 2}, {79, 2}, {74, 3}, {71, 1}}}};
    const auto s = tlpack::synthesise(r, "loop test", true);
    ASSERT_GT(s.size(), 1000u) << recipe;
    EXPECT_EQ(seamFault(s, steady(recipe)), "") << recipe;
  }
}

TEST(SoundRecipes, TheSeamCheckFindsAClickAndAFade) {
  // What the seam test must catch: a loop cut anywhere (a click), and one
  // faded in and out (a dip).
  auto sine = [](double cycles, size_t n) {
    std::vector<double> s(n);
    for (size_t i = 0; i < n; ++i)
      s[i] = 0.5 * std::sin(2 * 3.14159265358979 * cycles * double(i) / double(n));
    return s;
  };
  EXPECT_EQ(seamFault(sine(100, 22050), true), "");
  EXPECT_NE(seamFault(sine(100.5, 22050), true), "");
  auto faded = sine(100, 22050);
  for (size_t i = 0; i < 2000; ++i)
    faded[i] *= double(i) / 2000, faded[faded.size() - 1 - i] *= double(i) / 2000;
  EXPECT_NE(seamFault(faded, true), "");
}

// How an effect sounds, measured: how fast it crosses zero (bright or noisy
// against low and round), how soon it is over, how much of it is in its
// first tenth of a second, and how many beats it has (a 10 ms level more
// than four times that of the 30 ms before it, once it has been quiet).
struct Sounding {
  double seconds, crossingsPerSecond, shareInFirst100ms;
  int beats;
};

Sounding measure(const std::vector<double>& s) {
  Sounding m{double(s.size()) / tlpack::kSoundRate, 0, 0, 0};
  size_t crossings = 0;
  for (size_t i = 1; i < s.size(); ++i) crossings += (s[i - 1] < 0) != (s[i] < 0);
  m.crossingsPerSecond = double(crossings) / m.seconds;
  const size_t first = std::min(s.size(), size_t(0.1 * tlpack::kSoundRate));
  const double all = rms(s, 0, s.size()) * rms(s, 0, s.size()) * double(s.size());
  m.shareInFirst100ms = rms(s, 0, first) * rms(s, 0, first) * double(first) / all;
  const size_t w = size_t(0.01 * tlpack::kSoundRate);
  bool quiet = true;
  for (size_t i = 3 * w; i + w <= s.size(); i += w) {
    const double now = rms(s, i, w), before = rms(s, i - 3 * w, 3 * w);
    if (quiet && now > 4 * before && now > 0.02) ++m.beats, quiet = false;
    if (now < 2 * before) quiet = true;
  }
  // A beat on the first sample counts too.
  if (rms(s, 0, w) > 0.02) ++m.beats;
  return m;
}

TEST(PackSounds, EffectsSoundLikeTheirNames) {
  struct Case {
    const char* name;
    std::function<bool(const Sounding&)> like;
    const char* says;
  };
  const std::vector<Case> cases = {
      {"tap button.mp3", [](const Sounding& m) { return m.seconds < 0.3 && m.shareInFirst100ms > 0.8; },
       "a bubble pop: short, over at once"},
      {"Other button.mp3", [](const Sounding& m) { return m.seconds < 0.3 && m.shareInFirst100ms > 0.8; },
       "a click: short, over at once"},
      {"Ending sparkle.mp3", [](const Sounding& m) { return m.crossingsPerSecond > 3000 && m.seconds > 0.8; },
       "a sparkle: high and ringing"},
      {"shampoo spray.mp3", [](const Sounding& m) { return m.crossingsPerSecond > 5000; }, "a spray: a hiss"},
      {"shower.mp3",
       [](const Sounding& m) { return m.crossingsPerSecond > 2000 && m.shareInFirst100ms < 0.2; },
       "a shower: bright noise that goes on"},
      {"Water Ambiance.mp3",
       [](const Sounding& m) { return m.crossingsPerSecond < 1500 && m.shareInFirst100ms < 0.1; },
       "water lapping: low and steady"},
      {"put sound.mp3", [](const Sounding& m) { return m.crossingsPerSecond < 1500 && m.seconds < 0.4; },
       "a plop: low and short"},
      {"MAIN SCREEN.mp3", [](const Sounding& m) { return m.seconds > 10 && m.crossingsPerSecond < 2000; },
       "music: a long gentle loop"},
      {"CLAP.mp3", [](const Sounding& m) { return m.beats >= 4 && m.beats <= 6; },
       "clapping: a clap at a time"},
      {"toy shaker 3.mp3", [](const Sounding& m) { return m.beats >= 6 && m.beats <= 10; },
       "a shaker: shakes on the beat"},
      {"Water Ambiance.mp3", [](const Sounding& m) { return m.beats <= 1; }, "water: no beat"},
      {"drink.mp3", [](const Sounding& m) { return m.beats == 2 && m.crossingsPerSecond < 1500; },
       "a drink: two low gulps"},
  };
  for (const Case& c : cases) {
    SDL_AudioSpec spec;
    const auto s = decode(fs::path(TL_PACK_DIR) / c.name, spec);
    ASSERT_FALSE(s.empty()) << c.name;
    const Sounding m = measure(s);
    EXPECT_TRUE(c.like(m)) << c.name << " should be " << c.says << "; it is " << m.seconds << " s, "
                           << m.crossingsPerSecond << " zero crossings a second, " << m.shareInFirst100ms
                           << " of it in the first 100 ms, " << m.beats << " beats";
  }
}

// ---- the generator's sounds on a small manifest of its own

class SoundGenerator : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("tl_packsound_" + std::to_string(getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    const json files = json::array(
        {{{"name", "HELLO THERE .mp3"}, {"kind", "sound"}, {"sound", "voice"}, {"text", "HELLO THERE"}},
         {{"name", "pop.mp3"}, {"kind", "sound"}, {"sound", "effect"}}});
    std::ofstream(dir_ / "manifest.json") << json{{"files", files}}.dump();
  }
  void TearDown() override { fs::remove_all(dir_); }
  packtest::RunResult generate(const std::string& out, const json& sounds,
                               std::vector<std::string> extra = {}) {
    std::ofstream(dir_ / "sounds.json") << sounds.dump();
    std::vector<std::string> args = {TL_PACKGEN_EXE,
                                     "--manifest",
                                     (dir_ / "manifest.json").string(),
                                     "--out",
                                     (dir_ / out).string(),
                                     "--font",
                                     TL_LABEL_FONT,
                                     "--sounds",
                                     (dir_ / "sounds.json").string(),
                                     "--cache",
                                     (dir_ / "cache").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return packtest::run(args);
  }
  fs::path dir_;
};

TEST_F(SoundGenerator, SpeaksALineOnceAndThenTakesItFromTheCache) {
  if (access("/usr/bin/espeak-ng", X_OK) != 0 || access("/usr/bin/sox", X_OK) != 0)
    GTEST_SKIP() << "espeak-ng and sox are not installed (scripts/setup.sh play installs them)";
  const json sounds = {{"voice", recipes().at("voice")}, {"effects", {{"pop.mp3", {{"recipe", "pop"}}}}}};
  const auto first = generate("a", sounds);
  ASSERT_EQ(first.status, 0) << first.errors;
  EXPECT_NE(first.output.find("(0 voice lines from the cache)"), std::string::npos) << first.output;
  const auto second = generate("b", sounds);
  ASSERT_EQ(second.status, 0) << second.errors;
  EXPECT_NE(second.output.find("(1 voice lines from the cache)"), std::string::npos) << second.output;
  for (const char* f : {"HELLO THERE .mp3", "pop.mp3"})
    EXPECT_EQ(packtest::readFile((dir_ / "a" / f).string()), packtest::readFile((dir_ / "b" / f).string()))
        << f << " is made the same each time";
  // Another voice is another line: spoken again.
  json other = sounds;
  other["voice"]["espeak"].push_back("-a");
  other["voice"]["espeak"].push_back("120");
  const auto third = generate("c", other);
  ASSERT_EQ(third.status, 0) << third.errors;
  EXPECT_NE(third.output.find("(0 voice lines from the cache)"), std::string::npos) << third.output;
}

TEST_F(SoundGenerator, ForgetsLinesNobodySpokeForTwoWeeks) {
  if (access("/usr/bin/espeak-ng", X_OK) != 0 || access("/usr/bin/sox", X_OK) != 0)
    GTEST_SKIP() << "espeak-ng and sox are not installed (scripts/setup.sh play installs them)";
  const fs::path stale = dir_ / "cache" / "sound" / "voice-0123456789abcdef.wav";
  fs::create_directories(stale.parent_path());
  std::ofstream(stale) << "RIFF an old line";
  fs::last_write_time(stale, fs::file_time_type::clock::now() - std::chrono::hours(24 * 15));
  const auto r = generate("a", {{"voice", recipes().at("voice")}});
  ASSERT_EQ(r.status, 0) << r.errors;
  EXPECT_FALSE(fs::exists(stale));
  size_t kept = 0;
  for (const auto& e : fs::directory_iterator(stale.parent_path())) kept += e.path().extension() == ".wav";
  EXPECT_EQ(kept, 1u) << "the line spoken now";
}

TEST_F(SoundGenerator, RefusesARecipeItDoesNotKnow) {
  const auto r = generate("a", {{"effects", {{"pop.mp3", {{"recipe", "kazoo"}}}}}});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.errors.find("pop.mp3: unknown recipe \"kazoo\""), std::string::npos) << r.errors;
}

TEST_F(SoundGenerator, OnlyWritesTheFilesItIsAskedFor) {
  const json sounds = {{"effects", {{"pop.mp3", {{"recipe", "pop"}}}}}};
  const auto r = generate("a", sounds, {"--only", "pop.mp3", "--no-speech"});
  ASSERT_EQ(r.status, 0) << r.errors;
  EXPECT_TRUE(fs::exists(dir_ / "a" / "pop.mp3"));
  EXPECT_FALSE(fs::exists(dir_ / "a" / "HELLO THERE .mp3"));
  const auto unknown = generate("b", sounds, {"--only", "kazoo.mp3"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.errors.find("--only kazoo.mp3: the manifest has no such file"), std::string::npos)
      << unknown.errors;
}

}  // namespace
