/*
 * Records events in memory while passing each one to listeners, and keeps a separate list of plain
 * diagnostic messages. An emitted event is stamped by the installed clock, or with 0 if there is
 * none, then handed to the listeners, then stored, with the oldest dropped once a capacity is
 * exceeded. Events live in the one EventLog and messages in a static of their own; neither is
 * locked, so callers must not use them from several threads at once.
 */
#include "engine/base/event_log.h"

#include <cstdio>
#include <nlohmann/json.hpp>

namespace reef {

const EventValue* Event::field(const std::string& key) const {
  for (const auto& [k, v] : fields)
    if (k == key) return &v;
  return nullptr;
}

std::string Event::str(const std::string& key) const {
  const EventValue* v = field(key);
  if (v && std::holds_alternative<std::string>(*v)) return std::get<std::string>(*v);
  return "";
}

double Event::num(const std::string& key) const {
  const EventValue* v = field(key);
  if (v && std::holds_alternative<double>(*v)) return std::get<double>(*v);
  return 0;
}

bool Event::flag(const std::string& key) const {
  const EventValue* v = field(key);
  if (v && std::holds_alternative<bool>(*v)) return std::get<bool>(*v);
  return false;
}

std::string Event::toJson() const {
  nlohmann::ordered_json j;
  j["t"] = t;
  j["event"] = event;
  for (const auto& [k, v] : fields) {
    const std::string& key = k;  // clang before 16 cannot capture a structured binding
    // A field named "t" or "event" replaces the value set above. For a duplicate key the last
    // value wins here, whereas field() finds the first.
    std::visit([&](const auto& x) { j[key] = x; }, v);
  }
  // Invalid UTF-8 is written as the replacement character; the default handler would throw. The
  // indent of -1 keeps the output on one line.
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

EventLog& EventLog::instance() {
  static EventLog log;
  return log;
}

void EventLog::emit(std::string event, std::vector<std::pair<std::string, EventValue>> fields) {
  Event e;
  e.t = clock_ ? clock_() : 0;
  e.event = std::move(event);
  e.fields = std::move(fields);
  // Listeners may add or remove listeners; walk a copy.
  if (!listeners_.empty()) {
    auto copy = listeners_;
    for (auto& [id, l] : copy) l(e);
  }
  // Stored only after the listeners have run: they do not find this event in events() yet, and
  // events they emit themselves are stored ahead of it.
  events_.push_back(std::move(e));
  if (capacity_ && events_.size() > capacity_) events_.pop_front();
}

std::vector<Event> EventLog::ofType(const std::string& event) const {
  std::vector<Event> out;
  for (const Event& e : events_)
    if (e.event == event) out.push_back(e);
  return out;
}

void EventLog::clear() { events_.clear(); }

int EventLog::addListener(Listener listener) {
  int id = nextListener_++;
  listeners_.emplace_back(id, std::move(listener));
  return id;
}

void EventLog::removeListener(int id) {
  for (auto it = listeners_.begin(); it != listeners_.end(); ++it) {
    if (it->first == id) {
      listeners_.erase(it);
      return;
    }
  }
}

void EventLog::setClock(std::function<double()> clock) { clock_ = std::move(clock); }

void EventLog::setCapacity(size_t capacity) {
  capacity_ = capacity;
  if (capacity_ && events_.size() > capacity_)
    events_.erase(events_.begin(), events_.begin() + static_cast<long>(events_.size() - capacity_));
}

namespace {
struct Messages {
  std::vector<std::string> kept;
  bool muted = false;
};
Messages& messages() {
  static Messages m;
  return m;
}
}  // namespace

void logMessage(const std::string& text) {
  Messages& m = messages();
  if (!m.muted) std::fprintf(stderr, "%s\n", text.c_str());
  // At 10001 messages the oldest 5000 go and 5001 stay, so the costly erase at the front is rare.
  m.kept.push_back(text);
  // Keep memory bounded in long runs.
  if (m.kept.size() > 10000) m.kept.erase(m.kept.begin(), m.kept.begin() + 5000);
}

const std::vector<std::string>& loggedMessages() { return messages().kept; }
void clearLoggedMessages() { messages().kept.clear(); }
void setMessagesMuted(bool muted) { messages().muted = muted; }

}  // namespace reef
