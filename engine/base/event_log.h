// The one sink for everything a user or tester can observe: scene shown, sound
// started and stopped, music, volumes, host calls, settings written, picture
// saved, animations set, particles started, message boxes, assets that failed
// to load. Tests assert on it; the player writes it as JSON lines.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace reef {

using EventValue = std::variant<std::string, double, bool>;

struct Event {
  double t = 0;       ///< Simulated seconds since launch.
  std::string event;  ///< "scene", "sound", "sound_stop", "music", ...
  std::vector<std::pair<std::string, EventValue>> fields;

  const EventValue* field(const std::string& key) const;
  std::string str(const std::string& key) const;  ///< "" when absent or not a string.
  double num(const std::string& key) const;       ///< 0 when absent or not a number.
  bool flag(const std::string& key) const;        ///< false when absent or not a bool.
  std::string toJson() const;                     ///< One line, no trailing newline.
};

class EventLog {
 public:
  static EventLog& instance();

  void emit(std::string event, std::vector<std::pair<std::string, EventValue>> fields = {});
  /// Oldest first. A deque, so that a capped log drops its oldest event cheaply.
  using Events = std::deque<Event>;
  const Events& events() const { return events_; }
  std::vector<Event> ofType(const std::string& event) const;
  void clear();

  /// Called for every event as it is emitted (the player's JSON-lines writer).
  using Listener = std::function<void(const Event&)>;
  int addListener(Listener listener);
  void removeListener(int id);

  /// Source of the `t` stamp; the director installs its clock.
  void setClock(std::function<double()> clock);

  /// Keep at most this many events in memory (0 = unlimited). Long random runs
  /// set a cap; listeners still see every event.
  void setCapacity(size_t capacity);

 private:
  Events events_;
  std::vector<std::pair<int, Listener>> listeners_;
  std::function<double()> clock_;
  size_t capacity_ = 0;
  int nextListener_ = 1;
};

/// A one-line diagnostic for people (bad asset, bad argument). Goes to stderr
/// unless muted, and is also kept for tests.
void logMessage(const std::string& text);
const std::vector<std::string>& loggedMessages();
void clearLoggedMessages();
void setMessagesMuted(bool muted);

}  // namespace reef
