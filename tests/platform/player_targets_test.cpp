// The player writes the event log, screenshots and the saved picture only
// over regular files: a pipe, a device node or a directory at the
// path (or behind a link there) is refused with one line and left as it is.
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "player_run.h"

namespace {

using namespace player_test;

/// Something that is not a regular file, made at `p`; false when this user
/// cannot make it (a device node needs root).
using Maker = bool (*)(const fs::path& p);

struct Target {
  const char* name;
  Maker make;
  const char* said;  ///< in the refusal
};

const Target kTargets[] = {
    {"named pipe", [](const fs::path& p) { return ::mkfifo(p.c_str(), 0644) == 0; }, "is a named pipe"},
    {"directory", [](const fs::path& p) { return fs::create_directory(p); }, "is a directory"},
    {"device node", [](const fs::path& p) { return ::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; },
     "is a character device"},
    {"link to a pipe",
     [](const fs::path& p) {
       return ::mkfifo((p.string() + "-fifo").c_str(), 0644) == 0 &&
              ::symlink((p.string() + "-fifo").c_str(), p.c_str()) == 0;
     },
     "which is a named pipe"},
};

mode_t typeOf(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

std::vector<std::string> linesWith(const std::string& text, const std::string& part) {
  std::vector<std::string> out;
  for (const std::string& l : lines(text))
    if (l.find(part) != std::string::npos) out.push_back(l);
  return out;
}

class PlayerTarget : public ::testing::TestWithParam<Target> {};

// The event log and the recording, before anything runs: status 2 and one
// line, as for any refused option.
TEST_P(PlayerTarget, EventLogAndRecordingAreRefusedBeforeTheRun) {
  for (const char* option : {"--events", "--record"}) {
    SCOPED_TRACE(option);
    RunDir dir;
    const fs::path target = dir / "log";
    if (!GetParam().make(target)) GTEST_SKIP() << "cannot make a " << GetParam().name << " here";
    const mode_t before = typeOf(target);
    writeText(dir / "script.txt", "wait 1\n");
    const Result r = run(playerBinary(),
                         {"--headless", "--data-dir", (dir / "data").string(), "--script", "script.txt",
                          option, target.string()},
                         dir.path(), {}, 30);
    EXPECT_EQ(r.status, 2) << r.err;
    const auto said = linesWith(r.err, option);
    ASSERT_EQ(said.size(), 1u) << r.err;
    EXPECT_NE(said[0].find(GetParam().said), std::string::npos) << said[0];
    EXPECT_EQ(typeOf(target), before);
    EXPECT_FALSE(fs::exists(dir / "data" / "settings.plist")) << "nothing ran";
  }
}

// A screenshot that cannot be written fails the run (status 1), which goes
// on to its end.
TEST_P(PlayerTarget, ScreenshotIsRefusedAndTheRunGoesOn) {
  RunDir dir;
  const fs::path target = dir / "shot.png";
  if (!GetParam().make(target)) GTEST_SKIP() << "cannot make a " << GetParam().name << " here";
  const mode_t before = typeOf(target);
  const Result r = runScript(dir, "wait 1\nscreenshot shot.png\nwait 1\nscreenshot after.png\n");
  EXPECT_EQ(r.status, 1) << r.err;
  const auto said = linesWith(r.err, "shot.png");
  ASSERT_EQ(said.size(), 1u) << r.err;
  EXPECT_NE(said[0].find(GetParam().said), std::string::npos) << said[0];
  EXPECT_EQ(typeOf(target), before);
  EXPECT_TRUE(fs::is_regular_file(dir / "after.png"));
}

INSTANTIATE_TEST_SUITE_P(Kinds, PlayerTarget, ::testing::ValuesIn(kTargets), [](const auto& info) {
  std::string n = info.param.name;
  for (char& c : n)
    if (c == ' ' || c == '/') c = '_';
  return n;
});

// The settings panel's picture goes to the data directory; a link there to a
// pipe is left alone and nothing is handed to the share sheet.
TEST(PlayerSavedPicture, ALinkToAPipeIsNotReplaced) {
  RunDir dir;
  fs::create_directories(dir / "data");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
  fs::create_symlink(dir / "fifo", dir / "data" / "Image_Save.png");
  // To the bath, open its settings panel, press the share button.
  const Result r = runScript(dir,
                             "wait 2.5\ntap 275 311\nwait 4.5\ntap 512 435\nwait 4\n"
                             "tap 60 703\nwait 2.2\ntap 60 383\nwait 1\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(linesWith(r.err, "which is a named pipe").size(), 1u) << r.err;
  EXPECT_TRUE(fs::is_symlink(dir / "data" / "Image_Save.png"));
  EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
  const auto events = readEvents(dir / "events.jsonl");
  EXPECT_TRUE(ofType(events, "picture_saved").empty());
  for (const auto& h : ofType(events, "host")) EXPECT_NE(h["method"], "SaveImageAndroidJNI");
}

}  // namespace
