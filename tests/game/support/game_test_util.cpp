/*
 * Drives the headless game for the tests and reads back what it did. Settings are written before a
 * launch, taps and frame steps move the game on, and the harness's event log and host calls are
 * then filtered by name, mode and time. Pictures are checked by drawing the scene again with
 * chosen nodes hidden and comparing bytes. The two classes at the end tie a temporary folder, and
 * a harness running on it, to the life of an object.
 */
#include "support/game_test_util.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/scene/render_target.h"
#include "engine/storage/settings.h"

namespace testutil {

headless::Options noLaunch(reef::Size frame) {
  headless::Options o;
  o.launch = false;
  o.frame = frame;
  return o;
}

void launchWithLanguage(headless::Harness& h, int language) {
  reef::Settings::instance().setBool("IsLocalAppLanguage", true);
  reef::Settings::instance().setInt("MyMultiLanguageID", language);
  h.launch();
}

reef::Vec2 centre(const reef::Rect& r) { return reef::Vec2(r.midX(), r.midY()); }

reef::Vec2 centre(const reef::Node* n) { return centre(n->getBoundingBox()); }

void tapNode(headless::Harness& h, const reef::Node* n) {
  const reef::Vec2 p = headless::canvasCentre(n);
  h.tap(p.x, p.y);
}

// Time is counted in frames, 60 to the second, so a timeout of 0.5 allows 30 steps. The condition
// is tested before each step and once more after the last, so one that already holds costs no
// time.
bool stepUntil(headless::Harness& h, const std::function<bool()>& ready, double timeout) {
  for (int f = 0; f < timeout * 60; ++f) {
    if (ready()) return true;
    h.step();
  }
  return ready();
}

size_t count(const std::vector<std::string>& names, const std::string& name) {
  return static_cast<size_t>(std::count(names.begin(), names.end(), name));
}

int hostCallsOf(const headless::Harness& h, const std::string& method) {
  int n = 0;
  for (const headless::HostCall& c : h.hostCalls()) n += c.method == method;
  return n;
}

std::vector<reef::Event> animationEvents(const headless::Harness& h, const std::string& skeleton,
                                         double since, double until) {
  std::vector<reef::Event> out;
  for (const reef::Event& e : h.eventsOf("animation")) {
    // The slack of 1e-9 keeps an event that lies exactly on either end from being lost to
    // rounding.
    if (e.t + 1e-9 < since || e.t > until + 1e-9) continue;
    if (!skeleton.empty() && e.str("skeleton") != skeleton) continue;
    out.push_back(e);
  }
  return out;
}

std::vector<std::string> animationNames(const headless::Harness& h, const std::string& skeleton,
                                        const std::string& mode, double since, bool markLoops) {
  std::vector<std::string> names;
  for (const reef::Event& e : animationEvents(h, skeleton, since)) {
    if (e.str("mode") != mode) continue;
    names.push_back(e.str("name") + (markLoops && e.flag("loop") ? " loop" : ""));
  }
  return names;
}

reef::Image renderWithout(reef::Node* root, const std::vector<reef::Node*>& hidden) {
  reef::RefPtr<reef::RenderTarget> target = reef::RenderTarget::create(1024, 768);
  target->setPosition(reef::Vec2(512, 384));
  for (reef::Node* n : hidden) n->setVisible(false);
  target->render(root);
  // Shows every node again whatever its state was before, so pass only nodes that are visible.
  for (reef::Node* n : hidden) n->setVisible(true);
  return target->image();
}

bool sameImage(const reef::Image& a, const reef::Image& b) {
  // The sizes are compared first, so the byte comparison, 4 to a pixel, cannot run past the end of
  // b.
  return a.width() == b.width() && a.height() == b.height() &&
         std::equal(a.data(), a.data() + size_t(a.width()) * a.height() * 4, b.data());
}

void expectSavedPictureLeavesOut(const headless::Harness& h, reef::Node* root, reef::Node* panel,
                                 const std::vector<reef::Node*>& leftOut) {
  reef::Image saved;
  ASSERT_TRUE(reef::Image::loadPng(h.dataDir() + "/Image_Save.png", saved));
  std::vector<reef::Node*> off = leftOut;
  off.push_back(panel);
  EXPECT_TRUE(sameImage(saved, renderWithout(root, off)));
  // Proves that the nodes left out would have changed the picture; otherwise the check before it
  // could pass without them mattering.
  EXPECT_FALSE(sameImage(saved, renderWithout(root, {panel})))
      << "the hand and the bubble would show otherwise";
}

long boxDifference(const reef::Image& a, const reef::Image& b, const reef::Node* n) {
  const reef::Rect r = n->getBoundingBox();
  long sum = 0;
  for (int y = int(r.minY()); y < int(r.maxY()); ++y)
    for (int x = int(r.minX()); x < int(r.maxX()); ++x) {
      if (x < 0 || y < 0 || x >= a.width() || y >= a.height()) continue;
      // Canvas y 0 is the picture's bottom row, 767 of 768. The bounds come from a alone, so b
      // must be the same size.
      const reef::Color4B p = a.pixel(x, a.height() - 1 - y), q = b.pixel(x, b.height() - 1 - y);
      sum += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b);
    }
  return sum;
}

void expectBackKeyLeavesForLevels(headless::Harness& h, const reef::Layer* activity) {
  h.back();
  EXPECT_FALSE(activity->isTouchEnabled());
  EXPECT_FALSE(activity->isKeypadEnabled());
  EXPECT_FALSE(h.eventsOf("sound_stop_all").empty());
  EXPECT_TRUE(h.waitForScene("LevelScreen", 3));
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

ScratchDir::ScratchDir(const std::string& stem)
    : path_((std::filesystem::temp_directory_path() / (stem + "-" + std::to_string(::getpid()))).string()) {
  // Clears what an earlier process with the same id may have left, so the folder starts empty.
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

ScratchDir::~ScratchDir() {
  // With an error code remove_all reports failure without throwing, which a destructor must not
  // do.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

EmptyResourceRun::EmptyResourceRun(const std::string& stem) : dir_(stem) {
  // Muted before the harness is made, as its launch already looks for the files.
  reef::setMessagesMuted(true);
  headless::Options o;
  o.resources = dir_.path();
  h_ = std::make_unique<headless::Harness>(o);
}

EmptyResourceRun::~EmptyResourceRun() {
  // The harness goes first, while messages are still muted and the folder, a member destroyed
  // after this body, still exists.
  h_.reset();
  reef::setMessagesMuted(false);
}

}  // namespace testutil
