// One run of the game, shared by the window and the headless player: the same
// set-up (resource root, writable directory, settings file, seed, host bridge,
// audio backend, event-log file) on top of the headless harness, driven by one
// of two clocks: fixed 1/60 s steps, or real frame times in a window.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/render/area_overlay.h"
#include "engine/render/renderer.h"
#include "platform/desktop/event_file.h"
#include "platform/desktop/options.h"
#include "platform/desktop/script.h"
#include "platform/headless/harness.h"

namespace reef {
class ShotPainter;
}

namespace player {

class Recorder;

class Session : public Driver {
 public:
  /// `shotDir`: where relative screenshot names go ("" = the working directory).
  Session(const Options& options, std::string shotDir);
  ~Session() override;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  /// Opens the event-log file and the recording (those asked for); the
  /// message on failure.
  std::string openEvents();
  /// Window mode, before launch: draw into the SDL window (SDL_Window*), play
  /// through SDL2_mixer (silent when there is no device), show message boxes
  /// over the window when `messageBoxes` (a scripted run logs them instead, so
  /// nothing waits for a click). False when the window cannot be drawn into.
  bool useWindow(void* sdlWindow, bool messageBoxes);
  /// True when the window's frames are drawn in software (ours): its pace
  /// stays at 30 frames a second.
  bool windowDrawsInSoftware() const { return windowRenderer_ && windowRenderer_->name() == "software"; }
  /// Stores the --lang choice as the host's language picker would, then runs
  /// the app's launch.
  void launch();

  /// One frame of the fixed clock (1/60 s).
  void stepFixed();
  /// One frame of dt real seconds, kept to the microsecond (so that a
  /// recording writes the exact value).
  void stepReal(double dt);
  /// The player's clock: seconds since launch, paused or not.
  double now() const { return clock_; }
  /// The host was asked to quit (the main screen's back key, answered); the
  /// loops end the run after the frame.
  bool quitRequested() const { return quitRequested_; }

  // Driver
  void touch(Phase phase, reef::Vec2 designPoint) override { touchFinger(phase, designPoint, 0); }
  void touchFinger(Phase phase, reef::Vec2 designPoint, int finger) override;
  /// A touch from the window, in view pixels (origin at the top-left): the
  /// engine gets it as it is and converts it once, to design units, when the
  /// screen reads it; a recording keeps its design point.
  void touchFingerInView(Phase phase, reef::Vec2 viewPoint, int finger);
  void back() override;
  void pause() override;
  void resume() override;
  void host(const std::string& name, const std::optional<std::string>& text) override;
  /// A headless screenshot is recorded at once, and drawn and written while
  /// the run goes on: false only when there is nothing to draw it with.
  bool screenshot(const std::string& file) override;
  /// Where screenshot `file` goes: a relative name in the session's folder.
  std::string shotPath(const std::string& file) const;
  /// Waits until every screenshot file is written; how many could not be
  /// (each with a message) since the last call.
  int finishScreenshots();
  void answerQuit(bool quit) override;

  /// Closes the event log and the recording; false (one message each) when
  /// one could not be written whole.
  bool closeEvents();

  /// Draws the running screen's touch areas over every frame (window frames
  /// and screenshots alike), or stops.
  void showAreas(bool on);
  bool areasShown() const { return areasShown_; }

 private:
  /// Hands one finger's touch (view pixels) to the engine.
  void queueTouch(Phase phase, reef::Vec2 viewPoint, int finger);
  class FrameCapture;
  Options options_;
  std::string shotDir_;
  headless::Harness harness_;
  double clock_ = 0;
  double fixedFrom_ = 0;  ///< The clock where the fixed frames began counting.
  long fixedFrames_ = 0;  ///< Fixed frames since then.
  EventFile events_;
  bool eventsReported_ = false;
  bool quitRequested_ = false;
  bool quitAnswer_ = true;  ///< The "Quit?" question's answer when nobody is asked.
  /// The host's quit: true (and the run ends after the frame) unless the
  /// script answered keep playing.
  bool quitAsked();
  std::unique_ptr<reef::Renderer> windowRenderer_;
  std::unique_ptr<FrameCapture> capture_;
  std::unique_ptr<reef::ShotPainter> painter_;
  std::unique_ptr<Recorder> recorder_;
  std::unique_ptr<reef::TouchAreaOverlay> areaOverlay_;
  bool areasShown_ = false;
};

}  // namespace player
