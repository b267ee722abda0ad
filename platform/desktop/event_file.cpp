/*
 * Gathers logged events as JSON lines in one string and writes them out in batches. open()
 * registers a listener that passes each event to add(), which flushes once the text is large or
 * old enough; poll() does the same check on age alone. close() unregisters the listener before the
 * last flush and reports any failure noted on the way.
 */
#include "platform/desktop/event_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/base/event_log.h"
#include "engine/data/files.h"

namespace player {

void EventFile::fail() {
  // The first failure's reason (a full disk, a removed device) is the one to tell.
  if (!failed_) failure_ = errno != 0 ? std::strerror(errno) : "nothing more could be written";
  failed_ = true;
}

namespace {
// Past this much waiting text the lines are written at once.
constexpr size_t kMostPending = 64 * 1024;
}  // namespace

bool EventFile::open(const std::string& path, std::string* why) {
  close();
  failed_ = false;
  failure_.clear();
  fd_ = reef::Files::openForWriting(path, why);
  if (fd_ < 0) return false;
  listener_ = reef::EventLog::instance().addListener([this](const reef::Event& e) { add(e.toJson() + "\n"); });
  return true;
}

void EventFile::add(const std::string& line) {
  const auto now = std::chrono::steady_clock::now();
  // The age is that of the oldest waiting line, so later lines must not restart it.
  if (pending_.empty()) since_ = now;
  pending_ += line;
  if (pending_.size() >= kMostPending || now - since_ >= kFlushEvery) flush();
}

void EventFile::poll() {
  if (!pending_.empty() && std::chrono::steady_clock::now() - since_ >= kFlushEvery) flush();
}

void EventFile::flush() {
  size_t done = 0;
  while (fd_ >= 0 && done < pending_.size()) {
    const ssize_t n = ::write(fd_, pending_.data() + done, pending_.size() - done);
    // A signal interrupted the call before anything was written; the same bytes are tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      fail();
      break;
    }
    done += static_cast<size_t>(n);
  }
  pending_.clear();
}

bool EventFile::close() {
  if (fd_ < 0) return !failed_;
  reef::EventLog::instance().removeListener(listener_);
  flush();
  if (::close(fd_) != 0) fail();
  fd_ = -1;
  return !failed_;
}

}  // namespace player
