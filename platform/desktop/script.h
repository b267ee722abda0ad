// The player's script language: one command a line, '#' starts a comment.
// Coordinates are design units (origin bottom-left), times simulated seconds.
//
//   wait S | tap X Y | down X Y [ID] | move X Y [ID] | up X Y [ID]
//   drag X1 Y1 X2 Y2 S N | back | pause | resume | host NAME [TEXT]
//   screenshot FILE | quit | frames DT... | queue (down|move|up|back|host ...)
//   quit-answer keep|quit
//
// ID is the finger (0 when left out, and for tap and drag). `frames` runs
// frames of given lengths and `queue` issues an input without a frame of its
// own: together they let a recording replay a window's frames exactly (see
// recorder.h). `quit-answer` says how the main screen's "Quit?" question is
// answered, there being nobody to ask in a scripted run.
//
// A script is parsed whole before anything runs; the runner then plays it one
// frame at a time against a Driver, so the same script works with fixed 1/60 s
// steps headless and with real frame times in a window.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/base/math.h"

namespace player {

struct Command {
  enum class Kind {
    Wait,
    Tap,
    Down,
    Move,
    Up,
    Drag,
    Back,
    Pause,
    Resume,
    Host,
    Screenshot,
    Quit,
    Frames,
    QuitAnswer
  };
  Kind kind = Kind::Wait;
  int line = 0;                     ///< 1-based line in the script.
  reef::Vec2 a, b;                  ///< Points (b: end of a drag).
  int finger = 0;                   ///< down, move, up
  bool queued = false;              ///< `queue`: no frame of its own.
  double seconds = 0;               ///< wait, drag
  int moves = 0;                    ///< drag
  std::vector<double> frames;       ///< frames: the length of each
  std::string name;                 ///< host: callback name; screenshot: file; quit-answer
  std::optional<std::string> text;  ///< host: its text argument
};

struct Script {
  std::vector<Command> commands;
};

struct ScriptParse {
  Script script;
  std::string error;  ///< "LINE: message" on failure, "" on success.
};

ScriptParse parseScript(const std::string& text);

/// The host callbacks a script may deliver.
bool isHostCallback(const std::string& name);

/// What the runner asks of the player.
class Driver {
 public:
  virtual ~Driver() = default;
  enum class Phase { Began, Moved, Ended };
  /// Queues a touch at a design point for the next frame (finger 0).
  virtual void touch(Phase phase, reef::Vec2 designPoint) = 0;
  /// The same for any finger (a script's ID). A driver of one finger may
  /// leave it as it is: every finger is then finger 0.
  virtual void touchFinger(Phase phase, reef::Vec2 designPoint, int finger) {
    (void)finger;
    touch(phase, designPoint);
  }
  virtual void back() = 0;
  virtual void pause() = 0;
  virtual void resume() = 0;
  virtual void host(const std::string& name, const std::optional<std::string>& text) = 0;
  /// Writes a PNG of the current frame; false (with a message) on failure.
  virtual bool screenshot(const std::string& file) = 0;
  /// How the main screen's "Quit?" question is answered from now on when
  /// nobody is asked: quit (the default) or keep playing. A driver without
  /// that question may leave it as it is.
  virtual void answerQuit(bool quit) { (void)quit; }
};

/// Plays a script. Call tick() once per frame, before the frame runs, with the
/// player's clock; it issues every command that is due and returns false once
/// the script has ended (or met `quit`): the player then stops without running
/// that frame. Input commands, `back` and `host` each get one frame of their
/// own, as a finger or the host would (unless queued).
class ScriptRunner {
 public:
  ScriptRunner(Script script, Driver& driver) : script_(std::move(script)), driver_(driver) {}
  bool tick(double now);
  /// The length the frame after a tick must have, when the script gives it
  /// (`frames`); otherwise the player's own clock decides.
  std::optional<double> frameTime() const { return frameTime_; }
  bool finished() const { return done_; }
  int screenshotFailures() const { return shotFailures_; }

 private:
  /// Runs the current command as far as it goes at `now`; true when the
  /// runner must wait for a later frame.
  bool step(double now);
  void finishCommand() {
    ++next_;
    stage_ = 0;
  }

  Script script_;
  Driver& driver_;
  size_t next_ = 0;
  int stage_ = 0;     ///< Progress inside a tap, drag or frames.
  double until_ = 0;  ///< Wait for this time before going on.
  double base_ = 0;   ///< Time a drag's moves count from.
  std::optional<double> frameTime_;
  bool done_ = false;
  int shotFailures_ = 0;
};

}  // namespace player
