// The event log written to a file as JSON lines. Lines reach the file within
// a twentieth of a second of their event (a tester can follow the file while
// the game runs) and only whole lines are ever written (a run that is killed
// leaves whole lines), without a write per event: a fast headless run logs
// thousands of events a second.
#pragma once

#include <chrono>
#include <string>

namespace player {

class EventFile {
 public:
  /// Longest time a logged line waits before it is written.
  static constexpr std::chrono::milliseconds kFlushEvery{50};

  EventFile() = default;
  ~EventFile() { close(); }
  EventFile(const EventFile&) = delete;
  EventFile& operator=(const EventFile&) = delete;

  /// Starts writing every event from now on into `path` (created or
  /// emptied); false (and why) when it cannot be opened or is not a regular
  /// file, which is then left as it is.
  bool open(const std::string& path, std::string* why = nullptr);
  bool isOpen() const { return fd_ >= 0; }
  /// Writes the waiting lines when the oldest has waited kFlushEvery; once a
  /// frame, so that lines logged before a quiet spell still arrive.
  void poll();
  /// Writes what waits, stops and closes; false when any line could not be
  /// written.
  bool close();
  /// Why a write failed (the first failure), "" when none did.
  const std::string& failure() const { return failure_; }

 private:
  void add(const std::string& line);
  void flush();

  int fd_ = -1;
  int listener_ = 0;
  void fail();  ///< Notes a failed write and, the first time, its reason.
  bool failed_ = false;
  std::string failure_;
  std::string pending_;  ///< Whole lines not written yet.
  std::chrono::steady_clock::time_point since_;  ///< When the oldest pending line was logged.
};

}  // namespace player
