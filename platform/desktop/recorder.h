// Records the input of a run as a player script that replays it.
//
// The session tells the recorder each input as the player issues it (touches
// with their finger and design point, the back key, host callbacks, pauses and
// resumes) and each frame just before it runs, with its length. The script it
// writes issues the same input before the same frames:
//
// - runs of fixed 1/60 s frames become `wait S` (a headless run);
// - frames of measured length (a window) become `frames DT...`, with DT as
//   the frame had it (the session keeps frame times to the microsecond, so
//   the written text is the exact value);
// - input goes before the frame it was delivered in; input that shares its
//   frame with more input, or whose frame has a measured length, is written
//   with `queue` (no frame of its own), the last of a fixed frame plainly.
//
// Lines are written as the run goes; each frame's input reaches the file
// before that frame runs, so a run that crashes leaves what led to it.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/script.h"

namespace player {

class Recorder {
 public:
  Recorder() = default;
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  /// Creates the file and writes `header` (comment lines, '\n'-ended); the
  /// message on failure.
  std::string open(const std::string& path, const std::string& header);
  /// Writes what is still pending (the last frames, input after them) and
  /// closes; false when the file could not be written whole.
  bool close();
  /// Why a write failed (the first failure), "" when none did.
  const std::string& failure() const { return failure_; }
  bool isOpen() const { return file_ != nullptr; }

  // The input, in the order the player issues it.
  void touch(Driver::Phase phase, reef::Vec2 designPoint, int finger);
  void back();
  void host(const std::string& name, const std::optional<std::string>& text);
  void pause();
  void resume();

  /// A frame is about to run: `dt` seconds long, `fixed` for the fixed 1/60 s
  /// step; `clock` is the player's clock once it has run (the `t` of the events
  /// it logs, noted beside its input).
  void frame(double dt, bool fixed, double clock);

 private:
  struct Input {
    std::string command;
    bool ownFrame;  ///< Written plainly it runs one frame (not pause, resume).
  };
  void add(std::string command, bool ownFrame);
  /// Writes the run of frames without input seen so far.
  void writeRun();
  void writeLine(const std::string& line);

  std::FILE* file_ = nullptr;
  void fail();  ///< Notes a failed write and, the first time, its reason.
  bool failed_ = false;
  std::string failure_;
  std::vector<Input> pending_;   ///< Input for the next frame.
  bool runFixed_ = true;         ///< Kind of the frames in the run.
  long fixedFrames_ = 0;         ///< The run's fixed frames...
  std::vector<double> lengths_;  ///< ...or its measured ones.
};

}  // namespace player
