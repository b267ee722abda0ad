// Which resource files each screen of the game reads, found by playing it
// headless: the web page's pack is split by screen from this
// (platform/web/tools/make-site.mjs), so the main screen starts on its own
// files while the rest arrives. Each screen is entered as a child gets there,
// after the launch, left idle long enough for its timers and sad faces, and
// played: the menus' buttons pressed, an activity's settings panel worked and
// the activity played to its end by touch. Printed: every resource name the
// screen asked the file layer for (the launch's own are the main screen's)
// and the font files of the texts it shows.
//
//   tl_web_screen_files --list                 the screens, one a line
//   tl_web_screen_files SCREEN [--seed N]      {"screen", "files", "fonts"}
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "components/SettingPanel.h"
#include "engine/data/files.h"
#include "engine/runtime/director.h"
#include "engine/scene/label.h"
#include "engine/scene/menu.h"
#include "menus/LoadingScreen.h"
#include "menus/activity_scenes.h"
#include "platform/headless/harness.h"
#include "platform/headless/playthroughs.h"

namespace {

using headless::Harness;

const std::vector<std::string>& screens() {
  static const std::vector<std::string> all = [] {
    std::vector<std::string> s{"MainScreen", "LevelScreen", "LoadingScreen"};
    for (int n = 1; n <= 6; ++n) s.emplace_back(headless::kActivityScreens[n]);
    return s;
  }();
  return all;
}

// The fonts of the labels under `n`.
void collectFonts(const reef::Node* n, std::set<std::string>& fonts) {
  if (auto* label = dynamic_cast<const reef::Label*>(n)) {
    const std::string file = reef::FontRegistry::instance().resolve(label->getFontName());
    if (!file.empty()) fonts.insert(file);
  }
  for (const reef::Node* child : n->getChildren()) collectFonts(child, fonts);
}

template <class T>
T* findNode(reef::Node* n) {
  if (auto* found = dynamic_cast<T*>(n)) return found;
  for (reef::Node* child : n->getChildren())
    if (T* found = findNode<T>(child)) return found;
  return nullptr;
}

class Run {
 public:
  explicit Run(Harness& h) : h_(h) {}

  /// Steps `seconds`, looking at the shown texts every half second.
  void idle(double seconds) {
    for (double t = 0; t < seconds; t += 0.5) {
      h_.advance(0.5);
      fonts();
    }
  }
  void tap(reef::Vec2 p, double after = 0.6) {
    h_.tap(p.x, p.y);
    idle(after);
  }
  void fonts() {
    if (reef::Scene* s = h_.runningScene()) collectFonts(s, fonts_);
  }
  const std::set<std::string>& fontFiles() const { return fonts_; }

  /// Every button of the activity's settings panel that stays on the screen:
  /// open, music and voice off and on, the picture, closed again.
  void settingsPanel() {
    reef::Node* layer = h_.topLayer();
    SettingPanel* panel = layer ? findNode<SettingPanel>(layer) : nullptr;
    if (!panel || !panel->panelButtons[1]) return;
    tap(headless::canvasCentre(panel->panelButtons[1]), 2.5);
    for (int k : {3, 3, 4, 4, 5})
      if (panel->panelButtons[k]) tap(headless::canvasCentre(panel->panelButtons[k]), 1);
    tap(headless::canvasCentre(panel->panelButtons[1]), 1.5);
  }

 private:
  Harness& h_;
  std::set<std::string> fonts_;
};

// Plays one screen; "" when it got where it should, else what went wrong.
std::string play(const std::string& screen, Harness& h, Run& run) {
  const reef::Vec2 play(275, 311);
  if (screen == "MainScreen") {
    // The launch's files are this screen's: nothing is cleared.
    run.idle(12);
    for (reef::Vec2 p : {reef::Vec2(425, 65), reef::Vec2(425, 65), reef::Vec2(595, 65), reef::Vec2(595, 65),
                         reef::Vec2(337, 592), reef::Vec2(965, 700)})
      run.tap(p);
    run.idle(4);
    return h.sceneName() == "MainScreen" ? "" : "left the main screen";
  }
  run.idle(3);
  reef::Files::instance().clearRequestedNames();
  if (screen == "LevelScreen") {
    // From the main screen's play button, through the round fade; every card
    // shown in turn and back again.
    run.tap(play, 0);
    if (!h.waitForScene("LevelScreen", 4)) return "the play button did not open the level selection";
    run.idle(4);
    for (float x : {958.0f, 70.0f})
      for (int i = 0; i < 6; ++i) run.tap(reef::Vec2(x, 420), 0.9);
    run.idle(2);
    return h.sceneName() == "LevelScreen" ? "" : "left the level selection";
  }
  if (screen == "LoadingScreen") {
    // Until just before it opens the next activity.
    reef::Director::instance().replaceScene(LoadingScreen::scene());
    h.step();
    run.idle(0.5);
    h.advance(0.4);
    run.fonts();
    return h.sceneName() == "LoadingScreen" ? "" : "the loading screen did not stay";
  }
  const int n = headless::activityNumber(screen);
  if (n == 0) return "no screen " + screen;
  reef::Director::instance().replaceScene(activityScene(n));
  h.step();
  // Idle first (the bored and sad faces, their voices), then the settings
  // panel, then played to its end and its closing celebration.
  run.idle(40);
  run.settingsPanel();
  if (const std::string why = headless::playActivity(h); !why.empty()) return why;
  run.idle(4);
  return "";
}

int usage() {
  std::fprintf(stderr, "usage: tl_web_screen_files --list | SCREEN [--seed N] [--resources DIR]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == "--list") {
    for (const std::string& s : screens()) std::printf("%s\n", s.c_str());
    return 0;
  }
  if (args.empty() || args[0].rfind("--", 0) == 0) return usage();
  headless::Options options;
  for (size_t i = 1; i < args.size(); i += 2) {
    if (i + 1 >= args.size()) return usage();
    if (args[i] == "--seed") options.seed = std::strtoull(args[i + 1].c_str(), nullptr, 10);
    else if (args[i] == "--resources") options.resources = args[i + 1];
    else return usage();
  }
  const std::string& screen = args[0];
  bool known = false;
  for (const std::string& s : screens()) known = known || s == screen;
  if (!known) {
    std::fprintf(stderr, "tl_web_screen_files: no screen '%s' (--list names them)\n", screen.c_str());
    return 2;
  }
  Harness h(options);
  Run run(h);
  const std::string why = play(screen, h, run);
  if (!why.empty()) {
    std::fprintf(stderr, "tl_web_screen_files: %s: %s\n", screen.c_str(), why.c_str());
    return 1;
  }
  const std::vector<std::string>& asked = reef::Files::instance().requestedNames();
  nlohmann::json out{{"screen", screen},
                     {"files", std::set<std::string>(asked.begin(), asked.end())},
                     {"fonts", run.fontFiles()}};
  std::printf("%s\n", out.dump().c_str());
  return 0;
}
