// The settings file survives the process dying at any moment: a child process
// flushes the settings over and over and is killed (SIGKILL) at random
// points; what it leaves is always the last whole file (the old one or a new
// one), never a mix. A damaged file reads as defaults, and the game starts on
// it as on a fresh install and writes it whole again.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/globals.h"
#include "engine/data/value.h"
#include "engine/storage/settings.h"
#include "platform/headless/harness.h"

namespace {

namespace fs = std::filesystem;

constexpr int kKeys = 120;  // enough keys that a flush takes a while to write

std::string key(int i) { return "slot" + std::to_string(i); }

// A scratch directory of this test case under the build tree.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& name) {
    path_ = std::string(TL_BINARY_DIR) + "/scratch/" + name + "-" + std::to_string(::getpid());
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~ScratchDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// One generation of the settings: every value derives from `gen`, so a file
// that mixes two flushes shows it.
void storeGeneration(reef::Settings& s, int gen) {
  s.setInt("generation", gen);
  s.setBool("IsLocalAppLanguage", gen % 2 == 1);
  s.setInt("MyMultiLanguageID", gen % 60);
  s.setFloat("Scale_Ratio", 1.0f + static_cast<float>(gen) / 1024.0f);
  for (int i = 0; i < kKeys; ++i) s.setInt(key(i), gen * 1000 + i);
}

// The generation a file holds, or -1 with the reason when it is not one whole flush.
int generationOf(const std::string& path, std::string& why) {
  reef::Value root;
  if (!reef::plist::parse(readAll(path), root, &why)) return -1;
  const reef::ValueMap& m = root.asDictionary();
  auto at = [&](const std::string& k) -> const reef::Value* {
    auto it = m.find(k);
    return it == m.end() ? nullptr : &it->second;
  };
  const reef::Value* g = at("generation");
  if (!g) {
    why = "no generation key";
    return -1;
  }
  const int gen = static_cast<int>(g->asInt());
  const reef::Value* lang = at("MyMultiLanguageID");
  const reef::Value* flag = at("IsLocalAppLanguage");
  const reef::Value* ratio = at("Scale_Ratio");
  if (!lang || lang->asInt() != gen % 60 || !flag || flag->asBool() != (gen % 2 == 1) || !ratio ||
      ratio->asFloat() != 1.0f + static_cast<float>(gen) / 1024.0f) {
    why = "game keys of another generation";
    return -1;
  }
  for (int i = 0; i < kKeys; ++i) {
    const reef::Value* v = at(key(i));
    if (!v || v->asInt() != gen * 1000 + i) {
      why = key(i) + " of another generation";
      return -1;
    }
  }
  if (m.size() != static_cast<size_t>(kKeys) + 4) {
    why = "unexpected keys";
    return -1;
  }
  return gen;
}

TEST(SettingsKill, ProcessKilledDuringFlushesLeavesAWholeFile) {
  ScratchDir dir("settings_kill");
  const std::string path = dir.file("settings.plist");
  {
    reef::Settings& s = reef::Settings::instance();
    s.open(path);
    storeGeneration(s, 0);
    ASSERT_TRUE(s.flush());
  }

  std::mt19937 rng(20240611u);
  // Kills land from "before the first write" to "after dozens of flushes".
  std::uniform_int_distribution<int> delayMicros(0, 25000);
  int lastGen = 0, runsPastFirst = 0;
  constexpr int kRuns = 30;
  for (int run = 0; run < kRuns; ++run) {
    const int startGen = lastGen + 1;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child: reopen (as a relaunch would) and flush new generations until killed.
      reef::setMessagesMuted(true);
      reef::Settings& s = reef::Settings::instance();
      s.open(path);
      for (int gen = startGen;; ++gen) {
        storeGeneration(s, gen);
        s.flush();
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delayMicros(rng)));
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended on its own";

    ASSERT_TRUE(fs::exists(path)) << "run " << run << ": the settings file is gone";
    std::string why;
    const int gen = generationOf(path, why);
    ASSERT_GE(gen, 0) << "run " << run << ": damaged file: " << why;
    // Either the old file stayed, or a newer whole one replaced it.
    EXPECT_TRUE(gen == lastGen || gen >= startGen) << "run " << run << ": generation " << gen;
    if (gen >= startGen) ++runsPastFirst;
    lastGen = gen;

    // And the game's reader sees the same values.
    reef::Settings& s = reef::Settings::instance();
    s.open(path);
    EXPECT_EQ(s.getInt("generation", -1), gen);
    EXPECT_EQ(s.getInt(key(kKeys - 1), -1), gen * 1000 + kKeys - 1);
  }
  // The kills did not all land before the child's first flush.
  EXPECT_GT(runsPastFirst, 0);
  RecordProperty("last_generation", lastGen);
  RecordProperty("runs_with_a_new_file", runsPastFirst);
  // A flush killed before its rename leaves its temporary file behind; the
  // next flush takes every such leftover away.
  auto leftovers = [&] {
    int n = 0;
    for (const auto& e : fs::directory_iterator(dir.path()))
      if (e.path().filename().string().rfind("settings.plist.tmp-", 0) == 0) ++n;
    return n;
  };
  RecordProperty("temporary_files_left", leftovers());
  reef::Settings& s = reef::Settings::instance();
  s.open(path);
  storeGeneration(s, lastGen + 1);
  ASSERT_TRUE(s.flush());
  EXPECT_EQ(leftovers(), 0);
  std::string why;
  EXPECT_EQ(generationOf(path, why), lastGen + 1) << why;
}

// A whole file of the game's own keys, then damaged copies of it.
std::string wholeFile() {
  reef::ValueMap m;
  m["IsLocalAppLanguage"] = reef::Value(true);
  m["MyMultiLanguageID"] = reef::Value(3);
  m["Scale_Ratio"] = reef::Value(1.0);
  return reef::plist::write(reef::Value(m));
}

struct Damage {
  const char* name;
  std::string bytes;
};

std::vector<Damage> damagedFiles() {
  const std::string whole = wholeFile();
  std::vector<Damage> cases = {
      {"empty", ""},
      {"zeros", std::string(512, '\0')},
      {"garbage", "\x89PNG\r\n\x1a\n\xff\xfe not settings"},
      {"array root", "<plist version=\"1.0\"><array><true/></array></plist>"},
      {"string root", "<plist version=\"1.0\"><string>x</string></plist>"},
      {"key without value", "<plist version=\"1.0\"><dict><key>IsLocalAppLanguage</key></dict></plist>"},
      {"unknown element",
       "<plist version=\"1.0\"><dict><key>IsLocalAppLanguage</key><maybe/></dict></plist>"},
      {"bad integer",
       "<plist version=\"1.0\"><dict><key>IsLocalAppLanguage</key><true/><key>MyMultiLanguageID</key>"
       "<integer>three</integer></dict></plist>"},
      {"text after the end", whole + "<dict>"},
  };
  // Cut short at many points, as a disk filling up or a lost tail would leave it.
  for (size_t cut :
       {whole.size() / 8, whole.size() / 3, whole.size() / 2, whole.size() - 20, whole.size() - 9})
    cases.push_back({"truncated", whole.substr(0, cut)});
  return cases;
}

TEST(SettingsDamaged, ReadsAsDefaultsAndTheNextFlushWritesItWhole) {
  ScratchDir dir("settings_damaged");
  const std::string path = dir.file("settings.plist");
  for (const Damage& d : damagedFiles()) {
    SCOPED_TRACE(std::string(d.name) + " (" + std::to_string(d.bytes.size()) + " bytes)");
    writeAll(path, d.bytes);
    reef::Settings& s = reef::Settings::instance();
    s.open(path);
    EXPECT_FALSE(s.has("IsLocalAppLanguage"));
    EXPECT_FALSE(s.getBool("IsLocalAppLanguage"));
    EXPECT_EQ(s.getInt("MyMultiLanguageID", 42), 42);
    EXPECT_FLOAT_EQ(s.getFloat("Scale_Ratio", 0.5f), 0.5f);

    s.setFloat("Scale_Ratio", 1.0f);
    ASSERT_TRUE(s.flush());
    reef::Value root;
    std::string why;
    ASSERT_TRUE(reef::plist::parse(readAll(path), root, &why)) << why;
    EXPECT_EQ(root.asDictionary().size(), 1u);
    s.open(path);
    EXPECT_FLOAT_EQ(s.getFloat("Scale_Ratio"), 1.0f);
  }
}

TEST(SettingsDamaged, GameLaunchesOnADamagedFileWithTheDefaultLanguage) {
  ScratchDir dir("settings_launch");
  const std::string whole = wholeFile();
  for (const std::string& bytes : {whole.substr(0, whole.size() / 2), std::string("\0\0\0", 3)}) {
    writeAll(dir.file("settings.plist"), bytes);
    headless::Options o;
    o.dataDir = dir.path();
    headless::Harness h(o);
    h.advance(0.5);
    EXPECT_EQ(LanguageID, 10);
    EXPECT_EQ(h.sceneName(), "MainScreen");
    const auto calls = h.hostCalls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front().method, "call_multilang");
    EXPECT_EQ(calls.front().arg.value_or(""), "10");
    // Launch rewrote the file whole, with the one key it stores.
    reef::Value root;
    std::string why;
    ASSERT_TRUE(reef::plist::parse(readAll(dir.file("settings.plist")), root, &why)) << why;
    EXPECT_FLOAT_EQ(root.asDictionary().at("Scale_Ratio").asFloat(), 1.0f);
  }
  // The whole file keeps its language.
  writeAll(dir.file("settings.plist"), whole);
  headless::Options o;
  o.dataDir = dir.path();
  headless::Harness h(o);
  EXPECT_EQ(LanguageID, 3);
}

}  // namespace
