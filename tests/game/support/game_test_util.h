// Helpers the game tests share: starting a screen in the headless harness,
// finding where to touch a node, reading what the game did out of the event
// log, comparing pictures, and running on an empty resource folder.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/event_log.h"
#include "engine/base/math.h"
#include "engine/data/texture.h"
#include "engine/runtime/director.h"
#include "engine/scene/layer.h"
#include "engine/scene/node.h"
#include "engine/scene/skeleton_node.h"
#include "platform/headless/harness.h"
#include "platform/headless/playthroughs.h"

namespace testutil {

/// Screen class names of the six activities by their number (0 is unused).
inline constexpr const auto& kActivities = headless::kActivityScreens;

// --- starting screens -----------------------------------------------------------

/// Harness options whose launch waits, so a test can set things up first.
headless::Options noLaunch(reef::Size frame = {1024, 768});

/// Replaces the running scene with `View`'s and runs the frame that shows it.
template <class View>
View* enterScene(headless::Harness& h) {
  reef::Director::instance().replaceScene(View::scene());
  h.step();
  return h.layer<View>();
}

/// Runs `T`'s scene as the only one, on the canvas the launch would set
/// (1024 x 768, exact fit), for a harness that has not launched.
template <class T>
T* runAlone(headless::Harness& h) {
  reef::Director::instance().setDesignResolutionSize(1024, 768, reef::ResolutionPolicy::ExactFit);
  reef::Director::instance().runWithScene(T::scene());
  h.step();
  return h.layer<T>();
}

/// Stores a language choice, then launches.
void launchWithLanguage(headless::Harness& h, int language);

// --- where to touch -------------------------------------------------------------

reef::Vec2 centre(const reef::Rect& r);
/// The centre of a node's box, in its parent's space.
reef::Vec2 centre(const reef::Node* n);
/// Taps the canvas at the centre of the node's box.
void tapNode(headless::Harness& h, const reef::Node* n);

/// Steps frame by frame until `ready` holds, at most `timeout` seconds; says
/// whether it holds.
bool stepUntil(headless::Harness& h, const std::function<bool()>& ready, double timeout);

// --- what the game did ----------------------------------------------------------

/// How often `name` stands in `names`.
size_t count(const std::vector<std::string>& names, const std::string& name);
/// How often the game called the host's `method`.
int hostCallsOf(const headless::Harness& h, const std::string& method);

/// Animations set or queued on the skeleton file `skeleton` ("" for any) from
/// `since` to `until` (harness seconds, both ends included).
std::vector<reef::Event> animationEvents(const headless::Harness& h, const std::string& skeleton,
                                         double since,
                                         double until = std::numeric_limits<double>::infinity());
/// The names of those animations of one mode ("set" or "queue") from `since`,
/// each followed by " loop" when it loops and `markLoops` asks for it.
std::vector<std::string> animationNames(const headless::Harness& h, const std::string& skeleton,
                                        const std::string& mode, double since, bool markLoops);

// --- pictures -------------------------------------------------------------------

/// Draws `root` into a fresh 1024 x 768 picture with `hidden` made invisible,
/// and makes them visible again afterwards.
reef::Image renderWithout(reef::Node* root, const std::vector<reef::Node*>& hidden);
/// Same size and the same bytes.
bool sameImage(const reef::Image& a, const reef::Image& b);
/// The picture the panel saved last ("Image_Save.png" in the writable
/// directory) is `root` drawn without `leftOut` and the panel, and it is not
/// `root` drawn with `leftOut` showing.
void expectSavedPictureLeavesOut(const headless::Harness& h, reef::Node* root, reef::Node* panel,
                                 const std::vector<reef::Node*>& leftOut);
/// Sum of colour differences of two canvas-sized pictures over a node's box
/// (canvas y up, picture rows down).
long boxDifference(const reef::Image& a, const reef::Image& b, const reef::Node* n);

// --- the back key -----------------------------------------------------------------

/// Presses back on a running activity: its touch and keypad go off, every sound
/// effect stops and the level selection comes within 3 s.
void expectBackKeyLeavesForLevels(headless::Harness& h, const reef::Layer* activity);

// --- files ----------------------------------------------------------------------

/// The whole file; "" when it cannot be read.
std::string readFile(const std::string& path);

/// An empty directory of its own under the system's temporary one ("<stem>-<pid>"),
/// removed with all it holds at the end.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& stem);
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

/// A run of the game with no game data at all: a harness, launched as usual,
/// over an empty resource folder. Messages about the missing files stay off
/// stderr meanwhile; the folder goes at the end.
class EmptyResourceRun {
 public:
  explicit EmptyResourceRun(const std::string& stem);
  ~EmptyResourceRun();
  headless::Harness& harness() { return *h_; }

 private:
  ScratchDir dir_;
  std::unique_ptr<headless::Harness> h_;
};

// --- an activity under test -------------------------------------------------------

/// A harness, launched, with the activity `View` entered on a fresh event log.
/// Times are seconds since the scene was asked for (`start`).
template <class View>
class ActivityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    h.clearEvents();
    start = h.now();
    v = enterScene<View>(h);
    ASSERT_NE(v, nullptr);
  }

  double t() const { return h.now() - start; }
  void advanceTo(double sceneTime) { h.advance(sceneTime - t()); }
  std::vector<std::string> soundsSince(double since) const { return h.soundsPlayed(start + since); }
  /// Animations of one mode on `skeleton` since scene time `since`, loops marked.
  std::vector<std::string> animations(const reef::SkeletonNode* skeleton, double since,
                                      const std::string& mode = "queue") const {
    return animationNames(h, skeleton->getJsonFile(), mode, start + since, true);
  }

  headless::Harness h;
  View* v = nullptr;
  double start = 0;
};

}  // namespace testutil
