// Headless scripted runs with a screenshot every second: how many times
// faster than real time the player runs them.
//
// The script visits the main screen, the level selection and all six
// activities (each left by its settings panel's next button, through the
// loading screen), with "wait 1" and "screenshot" lines in turn. The player's
// own headless run plays it (player::runHeadless, as `tidelune --headless
// --script` does), once with the screenshots and once without, in turn,
// several rounds; printed are the medians: simulated seconds per wall-clock
// second, and what a screenshot adds to the run on average. The run counts
// until every screenshot file is complete. Screenshots are painted beside the
// run (several frames at once), so the figure depends on the cores free.
//
//   headless_shots_bench [--rounds N] [--seconds S]   (S: seconds on each activity, default 8)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/resource.h>
#include <fstream>
#include <string>
#include <vector>

#include "components/SettingPanel.h"
#include "engine/reef.h"
#include "platform/desktop/player.h"
#include "platform/headless/harness.h"
#include "platform/headless/playthroughs.h"
#include "platform/headless/random_play.h"

namespace fs = std::filesystem;

namespace {

constexpr double kFrame = 1.0 / 60.0;

// Where each activity's next button is (design units), found by walking the
// game in a harness: the same pack and seed as the runs.
std::vector<reef::Vec2> nextButtons(std::string& why) {
  headless::Harness h;
  std::vector<reef::Vec2> at;
  h.advance(2.5);
  h.tap(275, 311);  // play
  if (!h.waitForScene("LevelScreen", 8)) {
    why = "no level selection";
    return {};
  }
  h.advance(2.5);
  h.tap(512, 435);  // the first card
  for (int n = 1; n < 6; ++n) {
    if (!h.waitForScene(headless::kActivityScreens[n], 12)) {
      why = std::string("no ") + headless::kActivityScreens[n];
      return {};
    }
    h.advance(3);
    SettingPanel* panel = randomplay::findNode<SettingPanel>(h.topLayer());
    if (!panel || !panel->nextButton) {
      why = std::string("no next button in ") + headless::kActivityScreens[n];
      return {};
    }
    at.push_back(headless::canvasCentre(panel->nextButton));
    h.tap(at.back().x, at.back().y);
  }
  if (!h.waitForScene(headless::kActivityScreens[6], 12)) {
    why = std::string("no ") + headless::kActivityScreens[6];
    return {};
  }
  return at;
}

struct Script {
  std::string text;
  double simulated = 0;
  int shots = 0;
};

// `seconds` a second at a time, each second ending on a screenshot (or not).
void waitSeconds(Script& s, int seconds, bool shots) {
  for (int i = 0; i < seconds; ++i) {
    s.text += "wait 1\n";
    s.simulated += 1;
    if (shots) {
      s.text += "screenshot shot-" + std::to_string(s.shots++) + ".png\n";
    }
  }
}

void tap(Script& s, reef::Vec2 p) {
  s.text += "tap " + std::to_string(p.x) + " " + std::to_string(p.y) + "\n";
  s.simulated += 2 * kFrame;  // down and up, a frame each
}

Script makeScript(const std::vector<reef::Vec2>& next, int perActivity, bool shots) {
  Script s;
  waitSeconds(s, 4, shots);
  tap(s, {275, 311});
  waitSeconds(s, 4, shots);
  tap(s, {512, 435});
  for (int n = 1; n <= 6; ++n) {
    waitSeconds(s, perActivity, shots);
    if (n < 6) tap(s, next[size_t(n - 1)]);
  }
  waitSeconds(s, 2, shots);
  return s;
}

struct Run {
  double wall = 0;
  int status = -1;
  int files = 0;
  std::vector<std::string> scenes;
};

Run run(const Script& script, const fs::path& dir) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  player::Options options;
  options.headless = true;
  options.dataDir = (dir / "data").string();
  options.events = (dir / "events.jsonl").string();
  player::ScriptParse parsed = player::parseScript(script.text);
  Run r;
  if (!parsed.error.empty()) {
    std::printf("script: %s\n", parsed.error.c_str());
    return r;
  }
  const auto t0 = std::chrono::steady_clock::now();
  r.status = player::runHeadless(options, parsed.script, dir.string());
  r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".png" && e.file_size() > 0) ++r.files;
  std::ifstream events(options.events);
  std::string line;
  while (std::getline(events, line))
    if (line.find("\"event\":\"scene\"") != std::string::npos) {
      const size_t at = line.find("\"name\":\"");
      if (at != std::string::npos) r.scenes.push_back(line.substr(at + 8, line.find('"', at + 8) - at - 8));
    }
  return r;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 5, perActivity = 8;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--seconds") == 0) perActivity = std::max(1, std::atoi(argv[i + 1]));
  }
  reef::setMessagesMuted(true);
  std::string why;
  const std::vector<reef::Vec2> next = nextButtons(why);
  if (next.size() != 5) {
    std::printf("headless shots: the route through the activities was not found: %s\n", why.c_str());
    return 1;
  }
  const Script with = makeScript(next, perActivity, true), without = makeScript(next, perActivity, false);
  char tmpl[] = "/tmp/tl-shots-XXXXXX";
  const fs::path dir = mkdtemp(tmpl) ? fs::path(tmpl) : fs::temp_directory_path() / "tl-shots";

  std::vector<double> withWall, withoutWall;
  Run last;
  for (int round = 0; round < rounds; ++round) {
    const Run a = run(without, dir);
    const Run b = run(with, dir);
    if (a.status != 0 || b.status != 0 || b.files != with.shots) {
      std::printf("headless shots: a run failed (status %d and %d, %d of %d screenshots written)\n", a.status,
                  b.status, b.files, with.shots);
      return 1;
    }
    withoutWall.push_back(a.wall);
    withWall.push_back(b.wall);
    last = b;
  }
  std::string visited;
  for (const std::string& s : last.scenes) visited += (visited.empty() ? "" : " ") + s;
  std::printf("scripted headless run of %.1f simulated seconds through: %s\n", with.simulated, visited.c_str());
  const double w = median(withWall), wo = median(withoutWall);
  std::printf("with a screenshot every second (%d, 1024x768): %.3f s, %.1f x real time\n", with.shots, w,
              with.simulated / w);
  std::printf("without screenshots: %.3f s, %.1f x real time\n", wo, without.simulated / wo);
  std::printf("each screenshot adds %.2f ms (medians of %d rounds, in turn)\n", 1000 * (w - wo) / with.shots,
              rounds);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak resident memory of the whole bench: %.0f MiB\n", double(usage.ru_maxrss) / 1024);
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
