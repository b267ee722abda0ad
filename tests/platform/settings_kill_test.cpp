// The settings file survives the process dying at any moment: a child process
// flushes the settings over and over and is killed (SIGKILL) at random
// points; what it leaves is always the last whole file (the old one or a new
// one), never a mix. A damaged file reads as defaults, and the game starts on
// it as on a fresh install and writes it whole again. A file that is there but
// cannot be read (no permission, a pipe, a device, a directory, far too
// large) is never written over: the game plays with the defaults and leaves it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/globals.h"
#include "engine/base/event_log.h"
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

// --- several players on one folder ----------------------------------------------

// Players (real processes) sharing one data folder flush the settings at
// the same time, each setting the language and a key of its own. No flush
// fails, no temporary file is left, every player's own key holds its last
// value, and the language is the value of the player that wrote last.
class SettingsPlayers : public ::testing::TestWithParam<int> {};

TEST_P(SettingsPlayers, ShareOneFolderWithoutLosingAFlushOrAKey) {
  const int players = GetParam();
  constexpr int kFlushes = 250;  // each, all at once
  ScratchDir dir("settings_players_" + std::to_string(players));
  const std::string path = dir.file("settings.plist");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  std::vector<pid_t> children;
  std::vector<int> go;
  for (int p = 0; p < players; ++p) {
    int pipeGo[2];
    ASSERT_EQ(::pipe(pipeGo), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      reef::setMessagesMuted(true);
      reef::Settings& s = reef::Settings::instance();
      s.open(path);
      int failed = 0;
      const std::string own = "player" + std::to_string(p);
      for (int i = 0; i < kFlushes; ++i) {
        s.setInt("MyMultiLanguageID", p * 1000 + i);
        s.setInt(own, i);
        if (!s.flush()) ++failed;
      }
      // Then one last flush each, in the order the test gives.
      char byte = 0;
      if (::write(ready[1], &byte, 1) != 1 || ::read(pipeGo[0], &byte, 1) != 1) ::_exit(100);
      s.setInt("MyMultiLanguageID", p * 1000 + kFlushes);
      s.setInt(own, kFlushes);
      if (!s.flush()) ++failed;
      ::_exit(failed > 99 ? 99 : failed);
    }
    ::close(pipeGo[0]);
    children.push_back(child);
    go.push_back(pipeGo[1]);
  }
  char byte = 0;
  for (int p = 0; p < players; ++p) ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  int failedFlushes = 0;
  for (int p = players - 1; p >= 0; --p) {  // the first player writes last
    ASSERT_EQ(::write(go[size_t(p)], &byte, 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(children[size_t(p)], &status, 0), children[size_t(p)]);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_LT(WEXITSTATUS(status), 100) << "player " << p << " lost its pipe";
    failedFlushes += WEXITSTATUS(status);
    ::close(go[size_t(p)]);
  }
  ::close(ready[0]);
  ::close(ready[1]);
  EXPECT_EQ(failedFlushes, 0);
  RecordProperty("failed_flushes", failedFlushes);

  reef::Value root;
  std::string why;
  ASSERT_TRUE(reef::plist::parse(readAll(path), root, &why)) << why;
  const reef::ValueMap& m = root.asDictionary();
  EXPECT_EQ(m.size(), size_t(players) + 1);
  ASSERT_TRUE(m.count("MyMultiLanguageID"));
  EXPECT_EQ(m.at("MyMultiLanguageID").asInt(), kFlushes);  // player 0's last
  for (int p = 0; p < players; ++p) {
    const std::string own = "player" + std::to_string(p);
    ASSERT_TRUE(m.count(own)) << own;
    EXPECT_EQ(m.at(own).asInt(), kFlushes) << own;
  }
  for (const auto& e : fs::directory_iterator(dir.path()))
    EXPECT_EQ(e.path().filename().string(), "settings.plist") << "left behind";
}

INSTANTIATE_TEST_SUITE_P(TwoAndSix, SettingsPlayers, ::testing::Values(2, 6));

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

// The game launched on `dataDir`, half a second in, on the main screen in the
// default language.
std::unique_ptr<headless::Harness> launchInTheDefaultLanguage(const std::string& dataDir) {
  headless::Options o;
  o.dataDir = dataDir;
  auto h = std::make_unique<headless::Harness>(o);
  h->advance(0.5);
  EXPECT_EQ(LanguageID, 10);
  EXPECT_EQ(h->sceneName(), "MainScreen");
  return h;
}

TEST(SettingsDamaged, GameLaunchesOnADamagedFileWithTheDefaultLanguage) {
  ScratchDir dir("settings_launch");
  const std::string whole = wholeFile();
  for (const std::string& bytes : {whole.substr(0, whole.size() / 2), std::string("\0\0\0", 3)}) {
    writeAll(dir.file("settings.plist"), bytes);
    const auto h = launchInTheDefaultLanguage(dir.path());
    const auto calls = h->hostCalls();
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

// --- a file that is there but cannot be read --------------------------------------

// What is at a path: its type, and its bytes when it is a file.
struct Snapshot {
  mode_t type = 0;
  std::string bytes;
  bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(const std::string& path) {
  struct stat st {};
  Snapshot s;
  if (::lstat(path.c_str(), &st) != 0) return s;
  s.type = st.st_mode & S_IFMT;
  if (S_ISREG(st.st_mode)) s.bytes = readAll(path);
  return s;
}

struct Unreadable {
  const char* name;
  std::function<void(const std::string& path)> make;
  const char* problem;
};

std::vector<Unreadable> unreadableFiles() {
  return {
      {"named pipe", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }, "is a named pipe"},
      {"directory", [](const std::string& p) { fs::create_directories(p); }, "is a directory"},
      {"link to /dev/zero", [](const std::string& p) { fs::create_symlink("/dev/zero", p); },
       "is a character device"},
      {"link to /dev/urandom", [](const std::string& p) { fs::create_symlink("/dev/urandom", p); },
       "is a character device"},
      {"over 1 MiB",
       [](const std::string& p) {
         writeAll(p, wholeFile());
         ASSERT_EQ(::truncate(p.c_str(), 2 << 20), 0);
       },
       "is 2 MiB, over the limit of 1 MiB"},
  };
}

TEST(SettingsUnreadable, DefaultsForTheSessionAndTheFileLeftAsItIs) {
  for (const Unreadable& u : unreadableFiles()) {
    SCOPED_TRACE(u.name);
    ScratchDir dir("settings_unreadable");
    const std::string path = dir.file("settings.plist");
    u.make(path);
    const Snapshot before = snapshot(path);
    reef::clearLoggedMessages();
    reef::Settings s;
    // A pipe is never opened, a device never read to its (missing) end.
    auto opened = std::async(std::launch::async, [&] { s.open(path); });
    ASSERT_EQ(opened.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(s.keptUnread());
    EXPECT_FALSE(s.has("IsLocalAppLanguage"));
    EXPECT_EQ(s.getInt("MyMultiLanguageID", 42), 42);
    ASSERT_EQ(reef::loggedMessages().size(), 1u);
    const std::string& m = reef::loggedMessages()[0];
    EXPECT_NE(m.find(path), std::string::npos) << m;
    EXPECT_NE(m.find(u.problem), std::string::npos) << m;
    EXPECT_NE(m.find("left as it is"), std::string::npos) << m;
    s.setInt("MyMultiLanguageID", 5);
    EXPECT_FALSE(s.flush());
    EXPECT_EQ(reef::loggedMessages().size(), 1u) << "said once, at the open";
    EXPECT_TRUE(snapshot(path) == before);

    // The game launches on it with the default language and does not flush
    // over it (the launch stores "Scale_Ratio" and flushes).
    launchInTheDefaultLanguage(dir.path());
    EXPECT_TRUE(snapshot(path) == before);
  }
}

// Runs `check` (it returns what went wrong, "" when nothing) as a user who
// may not read the file: this process when it is not root, else a child that
// drops to the unprivileged user 65534. nullopt when root cannot drop.
std::optional<std::string> asUnprivileged(const std::function<std::string()>& check) {
  if (::geteuid() != 0) return check();
  int out[2];
  if (::pipe(out) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(out[0]);
    reef::setMessagesMuted(true);
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(77);
    const std::string problems = check();
    if (!problems.empty() && ::write(out[1], problems.data(), problems.size()) < 0) ::_exit(2);
    ::_exit(problems.empty() ? 0 : 1);
  }
  ::close(out[1]);
  std::string problems;
  char buf[512];
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) problems.append(buf, size_t(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77) return std::nullopt;
  if (!WIFEXITED(status)) return "the child did not finish";
  return problems;
}

// A good file the player has no permission to read (language 3 stored): one
// message, the default language for the session, and the file untouched, so
// the next launch that can read it has the language back.
TEST(SettingsUnreadable, AFileWithoutReadPermissionKeepsTheStoredLanguage) {
  ScratchDir dir("settings_no_permission");
  fs::permissions(dir.path(), fs::perms::all);  // the unprivileged user writes here too
  const std::string path = dir.file("settings.plist");
  writeAll(path, wholeFile());
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  const auto problems = asUnprivileged([&]() -> std::string {
    std::string why;
    headless::Options o;
    o.dataDir = dir.path();
    headless::Harness h(o);
    h.advance(0.5);
    if (LanguageID != 10) why += "language " + std::to_string(LanguageID) + " instead of 10; ";
    int told = 0;
    for (const std::string& m : reef::loggedMessages())
      told += m.find(path) != std::string::npos && m.find("Permission denied") != std::string::npos &&
              m.find("left as it is") != std::string::npos;
    if (told != 1) why += std::to_string(told) + " messages about the file; ";
    if (!reef::Settings::instance().keptUnread()) why += "not kept; ";
    return why;
  });
  if (!problems) GTEST_SKIP() << "running as root and cannot drop to an unprivileged user";
  EXPECT_EQ(*problems, "");
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  EXPECT_EQ(readAll(path), wholeFile()) << "the file was written over";
  headless::Options o;
  o.dataDir = dir.path();
  headless::Harness h(o);
  EXPECT_EQ(LanguageID, 3);
}

}  // namespace
