// The generated placeholder pack, read back the way the engine reads it:
// pictures at the manifest sizes, skeletons with every named bone, slot and
// animation and visible motion, emitting particle files, playable sounds and
// the language table; and the generator's own handling of a bad manifest.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "engine/data/texture.h"
#include "engine/data/atlas.h"
#include "engine/data/files.h"
#include "engine/data/particle_description.h"
#include "engine/data/skeleton_data.h"
#include "engine/data/value.h"
#include "pack_support.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The manifest is read and parsed on the first call and kept for the whole run, so later calls
// share one list. Callers get a const reference into it and must copy whatever they want to
// change.
const json& manifestFiles() {
  static const json files = json::parse(packtest::readFile(TL_MANIFEST_PATH))["files"];
  return files;
}

// Picks the entries of one kind, as copies in manifest order. Each entry must have a "kind",
// because operator[] on a const json object cannot add a missing key. A kind that matches nothing
// gives an empty list, and a loop over that list checks nothing.
std::vector<json> entriesOf(const std::string& kind) {
  std::vector<json> out;
  for (const auto& e : manifestFiles())
    if (e["kind"] == kind) out.push_back(e);
  return out;
}

fs::path packFile(const std::string& name) { return fs::path(TL_PLACEHOLDER_PACK_DIR) / name; }

// Owns one decoded picture from the pack and frees it when it goes out of scope. A failed load
// leaves s null, so tests check s before they use its size or alphaAt. Keep it as a local and do
// not copy it, since a copy would hold the same pointer and free it again.
struct Surface {
  explicit Surface(const std::string& name) : s(IMG_Load(packFile(name).c_str())) {}
  ~Surface() {
    if (s) SDL_FreeSurface(s);
  }
  uint8_t alphaAt(int x, int y) const {
    // Converting to RGBA32 fixes the byte order as red, green, blue, alpha whatever format the
    // file decoded to, so alpha is byte 3 of a pixel. Rows are pitch bytes apart, which may be
    // more than width * 4: with a pitch of 4096, pixel (2, 1) has its alpha at 4096 + 8 + 3 =
    // 4107. The coordinates are not range-checked, and the whole picture is converted on each
    // call.
    SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    uint8_t a = static_cast<const uint8_t*>(c->pixels)[y * c->pitch + x * 4 + 3];
    SDL_FreeSurface(c);
    return a;
  }
  SDL_Surface* s;
};

TEST(PackPictures, EveryPictureDecodesAtItsManifestSize) {
  int checked = 0;
  for (const auto& e : entriesOf("picture")) {
    Surface p(e["name"]);
    ASSERT_NE(p.s, nullptr) << e["name"] << ": " << IMG_GetError();
    EXPECT_EQ(p.s->w, e["size"][0].get<int>()) << e["name"];
    EXPECT_EQ(p.s->h, e["size"][1].get<int>()) << e["name"];
    ++checked;
  }
  // Keeps the test from passing because the manifest listed few pictures or none.
  EXPECT_GT(checked, 500);
}

TEST(PackPictures, BackgroundsAreOpaqueAndThingsStandOnTransparentGround) {
  struct Case {
    const char* name;
    bool cornerOpaque;
    bool centreOpaque;
  };
  for (const Case& c : std::vector<Case>{{"MainScreen_Background.png", true, true},
                                          {"Loading_Background.png", true, true},
                                          {"MainScreen_play-button.png", false, true},
                                          {"Phase1_panelObjShampoo2.png", false, true},
                                          {"Indication_Hand.png", false, true},
                                          {"LS_level4.png", false, true},
                                          {"Indication2.png", false, false},  // a ring: open middle
                                          {"Phase1_Courtains.png", false, false},  // side curtains only
                                          {"CCTransitionRoundFade.png", true, false}}) {
    Surface p(c.name);
    ASSERT_NE(p.s, nullptr) << c.name;
    // The two probes differ in strictness: an opaque corner must be exactly 255, while an opaque
    // centre needs only some alpha. A corner at 254 therefore counts as not opaque.
    EXPECT_EQ(p.alphaAt(0, 0) == 255, c.cornerOpaque) << c.name;
    EXPECT_EQ(p.alphaAt(p.s->w / 2, p.s->h / 2) > 0, c.centreOpaque) << c.name;
  }
  Surface curtains("Phase1_Courtains.png");
  EXPECT_GT(curtains.alphaAt(40, 384), 200) << "the left curtain";
  EXPECT_GT(curtains.alphaAt(1024 - 40, 384), 200) << "the right curtain";
}

TEST(PackPictures, RoundFadeCoverHidesTheScreenAtOwnSizeAndOpensAtSeventeen) {
  // At its own size, the cover's opaque part must cover the 1024 x 768 canvas
  // but for a small window; at 17 times its size the window must clear it.
  Surface p("CCTransitionRoundFade.png");
  ASSERT_NE(p.s, nullptr);
  EXPECT_GE(p.s->w, 1024);
  EXPECT_GE(p.s->h, 768);
  // hole becomes the window's radius in pixels: the walk goes right from the centre until the
  // first pixel with any alpha, or stops at the picture's edge.
  int cx = p.s->w / 2, cy = p.s->h / 2, hole = 0;
  while (cx + hole < p.s->w && p.alphaAt(cx + hole, cy) == 0) ++hole;
  EXPECT_GT(hole, 0);
  EXPECT_LT(hole, 100);
  // The distance from the middle of a 1024 x 768 canvas to its corner is hypot(512, 384) = 640.
  // Scaled 17 times, a radius of 37 reaches only 629, while 38 reaches 646, so the window must be
  // 38 to 99 pixels in radius to pass all three checks.
  EXPECT_GT(hole * 17.0, std::hypot(512.0, 384.0));
}

class PackSkeletons : public ::testing::TestWithParam<std::string> {
 protected:
  static void SetUpTestSuite() { reef::Files::instance().setResourceRoot(TL_PLACEHOLDER_PACK_DIR); }
};

// Follows the loading order: parse the skeleton, parse its atlas, then bind the two, each step
// asserted because the next one uses its result. Only then are the manifest's bones, slots and
// animations looked up by name and the animations sampled.
TEST_P(PackSkeletons, EngineReadsEveryNamedBoneSlotAndAnimation) {
  json e;
  for (const auto& s : entriesOf("skeleton"))
    if (s["name"] == GetParam()) e = s;
  // e stays null when the manifest has no skeleton of this name. Without this stop the lookups
  // below would have no lists to work from.
  ASSERT_FALSE(e.is_null());
  reef::SkeletonData data;
  std::string err;
  ASSERT_TRUE(reef::parseSkeletonJson(packtest::readFile(packFile(GetParam())), 1.0f, data, &err)) << err;
  reef::Atlas atlas;
  ASSERT_TRUE(reef::parseAtlas(packtest::readFile(packFile(e["atlas"])), atlas, &err)) << err;
  ASSERT_TRUE(reef::bindAtlas(data, atlas, &err)) << err;
  for (const auto& b : e["bones"]) EXPECT_GE(data.findBone(b), 0) << b;
  for (const auto& s : e["slots"]) {
    int i = data.findSlot(s);
    ASSERT_GE(i, 0) << s;
    EXPECT_FALSE(data.slots[size_t(i)].attachment.empty()) << s << " shows nothing";
  }
  std::map<std::string, std::vector<float>> poses;  // animation -> bone rotations at two moments
  for (const auto& a : e["animations"]) {
    int i = data.findAnimation(a);
    ASSERT_GE(i, 0) << a;
    const auto& anim = data.animations[size_t(i)];
    EXPECT_GE(anim.duration, 0.5f) << a;
    EXPECT_LE(anim.duration, 2.0f) << a;
    // Two floats per bone, at bone * 2 and bone * 2 + 1, for the angles at 30% and 50% of the
    // animation. Bone 3 of a 2 second animation fills indexes 6 and 7 with its angles at 0.6 s and
    // 1.0 s. Bones without a timeline keep 0, so the poses of one skeleton have equal length and
    // can be compared.
    std::vector<float> pose(2 * data.bones.size(), 0.0f);
    float moved = 0;
    for (const auto& tl : anim.bones) {
      for (int k = 0; k < 2; ++k) {
        float v1 = 0, v2 = 0;
        reef::sampleValue(tl.rotate, anim.duration * (k ? 0.5f : 0.3f), v1, v2);
        pose[size_t(tl.bone) * 2 + size_t(k)] = v1;
        // Absolute values, so that bones turning opposite ways do not cancel out. Only rotation is
        // added up: an animation that merely shifts or scales its bones would count as still.
        moved += std::fabs(v1);
      }
    }
    EXPECT_GT(moved, 1.0f) << a << " does not move";
    poses[a] = pose;
  }
  // No two animations of one skeleton strike the same pose.
  std::set<std::vector<float>> distinct;
  // The set drops a pose only when every float equals that of another, so one differing angle at
  // either moment is enough to tell two animations apart.
  for (const auto& [name, pose] : poses) distinct.insert(pose);
  EXPECT_EQ(distinct.size(), poses.size());
  // The atlas page beside the atlas decodes.
  ASSERT_FALSE(atlas.pages.empty());
  Surface page(atlas.pages[0].name);
  EXPECT_NE(page.s, nullptr) << atlas.pages[0].name;
}

INSTANTIATE_TEST_SUITE_P(All, PackSkeletons,
                         ::testing::Values("Mermaid_Face.json", "Mermaid.json", "fish.json", "jelly_fish.json",
                                           "puffer_fish.json", "Character_baby.json", "Dolphin.json"),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores, so the
                           // extension is cut off: "jelly_fish.json" becomes "jelly_fish". The
                           // part before the dot must be unique in the list above.
                           std::string n = info.param;
                           return n.substr(0, n.find('.'));
                         });

TEST(PackSkeletonMotion, AnimationsMoveAsTheirNamesSay) {
  reef::SkeletonData data;
  ASSERT_TRUE(reef::parseSkeletonJson(packtest::readFile(packFile("Mermaid_Face.json")), 1.0f, data));
  // Reads one bone's value at a fraction of an animation's length; what is 'r' for rotation, 't'
  // for translation, and anything else for scale. A bone with no timeline, or no keys of that
  // sort, yields the setup value: 1 for scale, 0 otherwise. The animation's index is used
  // unchecked, so anim must name one in the file.
  auto sample = [&](const std::string& anim, const std::string& bone, char what, float fraction) {
    const auto& a = data.animations[size_t(data.findAnimation(anim))];
    for (const auto& tl : a.bones) {
      if (data.bones[size_t(tl.bone)].name != bone) continue;
      const auto& keys = what == 'r' ? tl.rotate : what == 't' ? tl.translate : tl.scale;
      if (keys.empty()) break;
      float v1 = 0, v2 = 0;
      reef::sampleValue(keys, a.duration * fraction, v1, v2);
      return what == 'r' ? v1 : v2;  // angle, or the y of a translation or scale
    }
    return what == 's' ? 1.0f : 0.0f;
  };
  EXPECT_GT(sample("P_1_Left", "Head", 'r', 0.5f), 5.0f);    // counter-clockwise: turns left
  EXPECT_LT(sample("P_1_Right", "Head", 'r', 0.5f), -5.0f);
  EXPECT_GT(sample("P_1_Up", "Head", 't', 0.5f), 5.0f);
  EXPECT_LT(sample("P_1_Down", "Head", 't', 0.5f), -5.0f);
  EXPECT_LT(sample("P_1_Sad", "Head", 't', 0.5f), -5.0f);
  EXPECT_LT(sample("P_1_Idle_EB", "Eyes", 's', 0.5f), 0.5f);  // the blink closes the eyes
  EXPECT_FLOAT_EQ(sample("P_1_Idle_EB", "Eyes", 's', 0.0f), 1.0f);
  EXPECT_FLOAT_EQ(sample("P_1_Idle", "Eyes", 's', 0.5f), 1.0f);
  // Every animation ends in the setup pose, so queued animations join smoothly.
  for (const auto& a : data.animations)
    for (const auto& tl : a.bones) {
      float v1 = 0, v2 = 0;
      reef::sampleValue(tl.rotate, a.duration, v1, v2);
      EXPECT_FLOAT_EQ(v1, 0.0f) << a.name;
    }
}

TEST(PackParticles, EveryParticleFileEmitsWithALoadableTexture) {
  // The loader gets bare file names, so the root has to be set first. Setting it here lets this
  // test run alone or in any order.
  reef::Files::instance().setResourceRoot(TL_PLACEHOLDER_PACK_DIR);
  for (const auto& e : entriesOf("particles")) {
    reef::ParticleDescription d;
    std::string err;
    ASSERT_TRUE(reef::loadParticleDescription(e["name"], d, &err)) << err;
    EXPECT_GT(d.maxParticles, 0) << e["name"];
    EXPECT_GT(d.emissionRate(), 0.0f) << e["name"];
    EXPECT_GT(d.startSize, 0.0f) << e["name"];
    EXPECT_GT(d.startColor.a, 0.0f) << e["name"];
    Surface tex(d.textureFileName);
    EXPECT_NE(tex.s, nullptr) << e["name"] << " texture " << d.textureFileName;
  }
}

TEST(PackParticles, BurstsEndAndAmbientEmittersStartOnScreen) {
  reef::Files::instance().setResourceRoot(TL_PLACEHOLDER_PACK_DIR);
  // Uses EXPECT because ASSERT returns without a value and cannot stand in a lambda that returns
  // one. After a failed load the description is still returned, and the caller's checks go on.
  auto load = [](const char* name) {
    reef::ParticleDescription d;
    EXPECT_TRUE(reef::loadParticleDescription(name, d)) << name;
    return d;
  };
  for (const char* burst : {"eventPartical1.plist", "PhaseCompleteParticle.plist", "HeartPartical.plist"}) {
    auto d = load(burst);
    EXPECT_GT(d.duration, 0.0f) << burst;
    EXPECT_LE(d.duration, 3.0f) << burst;
  }
  // These run at the position their file gives: it must be on the canvas.
  for (const char* ambient : {"Water_Bubble_Particle2.plist", "p2WaterBubble.plist", "p2BubbleWaterBig.plist"}) {
    auto d = load(ambient);
    // A duration of -1 marks an emitter that runs without end, unlike the bursts above, which must
    // stop by themselves within 3 seconds.
    EXPECT_EQ(d.duration, -1.0f) << ambient;
    EXPECT_GE(d.sourceX, 0.0f) << ambient;
    EXPECT_LE(d.sourceX, 1024.0f) << ambient;
    EXPECT_GE(d.sourceY, -50.0f) << ambient;
    EXPECT_LE(d.sourceY, 768.0f) << ambient;
  }
}

TEST(PackSounds, EverySoundIsWavDataOfItsKind) {
  for (const auto& e : entriesOf("sound")) {
    const std::string name = e["name"];
    SDL_AudioSpec spec;
    Uint8* buf = nullptr;
    Uint32 len = 0;
    // SDL recognises WAV by its content, so a file named .mp3 passes as long as it holds WAV data.
    ASSERT_NE(SDL_LoadWAV(packFile(name).c_str(), &spec, &buf, &len), nullptr) << name << ": " << SDL_GetError();
    // Length in bytes divided by bytes per second. For 16-bit mono at 44100 Hz, 88200 bytes /
    // (44100 * 1 * 2) = 1 second. The cast to double keeps the fraction.
    double seconds = double(len) / (spec.freq * spec.channels * (SDL_AUDIO_BITSIZE(spec.format) / 8));
    SDL_FreeWAV(buf);
    const std::string kind = e["sound"];
    if (kind == "music") {
      EXPECT_GE(seconds, 3.0) << name;
    } else if (kind == "voice") {
      EXPECT_GE(seconds, 0.5) << name;
      std::string text = name.substr(0, name.size() - 4);
      // File names may have spaces before the extension: "SHOUT .mp3" loses four characters to
      // become "SHOUT ", then its last non-space is at 4 and everything from 5 on is erased,
      // leaving "SHOUT".
      text.erase(text.find_last_not_of(' ') + 1);
      EXPECT_EQ(e["text"], text) << "a voice line speaks its file name";
    } else {
      EXPECT_GT(seconds, 0.05) << name;
      EXPECT_LE(seconds, 2.5) << name;
    }
  }
}

TEST(PackLanguageTable, CaptionAndTitleKeysHaveATextForSixtyLanguages) {
  reef::Files::instance().setResourceRoot(TL_PLACEHOLDER_PACK_DIR);
  reef::ValueMap table = reef::plist::readDictionary("MultiLanguage.plist");
  for (const char* key : {"Loading . . .", TL_TITLE_KEY_1, TL_TITLE_KEY_2, TL_TITLE_KEY_3}) {
    ASSERT_TRUE(table.count(key)) << key;
    const auto& texts = table[key].asArray();
    // Also guards the fixed indexes 10 and 5 used below.
    ASSERT_GE(texts.size(), 60u) << key;
    EXPECT_EQ(texts[10].asString(), key) << "language 10 is the base language";
    for (const auto& t : texts) EXPECT_FALSE(t.asString().empty()) << key;
  }
  const auto& loading = table["Loading . . ."].asArray();
  // Languages may share a text, so only the number of different ones is counted.
  std::set<std::string> distinct;
  for (const auto& t : loading) distinct.insert(t.asString());
  EXPECT_GE(distinct.size(), 5u) << "a handful of real translations";
  EXPECT_EQ(loading[5].asString(), "Chargement . . .");
}

// ---- the generator on small manifests of its own

class Generator : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep tests that run at the same time out of each other's
    // directories. Leftovers are removed first, so old output cannot satisfy a check.
    dir_ = fs::temp_directory_path() / ("tl_packgen_" + std::to_string(getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  packtest::RunResult generate(const json& files, std::vector<std::string> extra = {}) {
    const fs::path m = dir_ / "manifest.json";
    // The stream is a temporary that closes at the end of this statement, so the manifest is fully
    // on disk before the generator starts. A second call in one test overwrites it but keeps the
    // out directory.
    std::ofstream(m) << json{{"files", files}}.dump();
    std::vector<std::string> args = {TL_PACKGEN_EXE, "--manifest", m.string(), "--out", (dir_ / "out").string(),
                                     "--font", TL_LABEL_FONT, "--no-speech"};
    args.insert(args.end(), extra.begin(), extra.end());
    return packtest::run(args);
  }
  fs::path dir_;
};

TEST_F(Generator, WritesEachKindAndTheTitleKeysItIsGiven) {
  // One small entry per kind, with awkward names: spaces, an ampersand and a quote. The titles
  // passed below contain & and <, which XML reserves, so they read back as table keys only if they
  // were escaped on writing.
  json files = json::array(
      {{{"name", "odd name & quote's.png"}, {"kind", "picture"}, {"size", {40, 30}}, {"style", "button"}},
       {{"name", "SHOUT .mp3"}, {"kind", "sound"}, {"sound", "voice"}, {"text", "SHOUT"}},
       {{"name", "beep.mp3"}, {"kind", "sound"}, {"sound", "effect"}, {"seconds", 0.2}},
       {{"name", "MultiLanguage.plist"}, {"kind", "language table"}, {"languages", 61},
        {"keys", {{"Loading . . .", {{"3", "Carregando"}}}}}}});
  auto r = generate(files, {"--title", "Sea & Sky", "--title", "<Two>", "--title", "Three"});
  ASSERT_EQ(r.status, 0) << r.errors;
  EXPECT_NE(r.output.find("wrote 4 files"), std::string::npos) << r.output;
  SDL_Surface* s = IMG_Load((dir_ / "out" / "odd name & quote's.png").c_str());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->w, 40);
  SDL_FreeSurface(s);
  reef::Value v;
  ASSERT_TRUE(reef::plist::parse(packtest::readFile((dir_ / "out" / "MultiLanguage.plist").string()), v));
  const auto& table = v.asDictionary();
  for (const char* key : {"Loading . . .", "Sea & Sky", "<Two>", "Three"}) {
    ASSERT_TRUE(table.count(key)) << key;
    EXPECT_EQ(table.at(key).asArray().size(), 61u) << key;
  }
  EXPECT_EQ(table.at("Loading . . .").asArray()[3].asString(), "Carregando");
  // A title comes with no translations, so its own text has to fill each language's place; the
  // caption above has one for index 3.
  EXPECT_EQ(table.at("Sea & Sky").asArray()[3].asString(), "Sea & Sky");
  for (const char* wav : {"SHOUT .mp3", "beep.mp3"}) {
    SDL_AudioSpec spec;
    Uint8* buf = nullptr;
    Uint32 len = 0;
    ASSERT_NE(SDL_LoadWAV((dir_ / "out" / wav).c_str(), &spec, &buf, &len), nullptr) << wav;
    EXPECT_GT(len, 0u);
    SDL_FreeWAV(buf);
  }
}

TEST_F(Generator, RefusesAManifestItCannotHonour) {
  struct Case {
    json files;
    std::string says;
  };
  // This rig defines only a bone called root, so the skeleton case below, which asks for
  // Front_Hair, names a bone its rig does not have.
  const json rig = {{"bones", {{{"name", "root"}}}}, {"slots", json::array()}};
  const std::vector<Case> cases = {
      {json::array({{{"name", "a.png"}, {"kind", "picture"}}}), "a.png"},  // no size
      {json::array({{{"name", "a.png"}, {"kind", "picture"}, {"size", {10, 10}}},
                    {{"name", "a.png"}, {"kind", "picture"}, {"size", {10, 10}}}}),
       "twice"},
      {json::array({{{"name", "x.bin"}, {"kind", "blob"}}}), "unknown kind"},
      {json::array({{{"name", "s.json"}, {"kind", "skeleton"}, {"atlas", "s.atlas"}, {"size", {10, 10}},
                     {"bones", {"Front_Hair"}}, {"slots", json::array()}, {"animations", {"Idle"}}, {"rig", rig}}}),
       "Front_Hair"},
  };
  for (const auto& c : cases) {
    auto r = generate(c.files);
    // Exactly 1, so that a crash or another exit code does not pass for a refusal. The message
    // must also name the culprit or the reason.
    EXPECT_EQ(r.status, 1) << c.files.dump();
    EXPECT_NE(r.errors.find(c.says), std::string::npos) << r.errors;
  }
}

}  // namespace
