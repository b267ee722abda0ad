#include "platform/desktop/recorder.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/data/files.h"

namespace player {

void Recorder::fail() {
  // The first failure's reason (a full disk, a removed device) is the one to tell.
  if (!failed_) failure_ = errno != 0 ? std::strerror(errno) : "nothing more could be written";
  failed_ = true;
}

namespace {

// Frame lengths on one `frames` line.
constexpr size_t kLengthsPerLine = 12;
// Where the note of the frame's time starts on an input line.
constexpr size_t kCommentColumn = 32;

// printf-style number with trailing zeros (and a bare point) dropped.
std::string number(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  std::string s = text;
  if (s.find('.') != std::string::npos && s.find('e') == std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  if (s == "-0") s = "0";
  return s;
}

// Nine significant digits bring a float back exactly when read again.
std::string coordinate(float v) { return number("%.9g", static_cast<double>(v)); }

}  // namespace

Recorder::~Recorder() { close(); }

std::string Recorder::open(const std::string& path, const std::string& header) {
  if (file_) return "";
  // Only a regular file (or nothing) is replaced, as for the event log.
  std::string why;
  const int fd = reef::Files::openForWriting(path, &why);
  if (fd < 0) return "--record: \"" + path + "\" " + why;
  file_ = ::fdopen(fd, "w");
  if (!file_) {
    ::close(fd);
    return "--record: cannot write \"" + path + "\"";
  }
  failed_ = false;
  failure_.clear();
  writeLine(header.empty() || header.back() != '\n' ? header : header.substr(0, header.size() - 1));
  // A recorded run that quit at the main screen's question ended there, and
  // so does its recording; one that kept playing goes on: either way the
  // replay keeps playing.
  writeLine("quit-answer keep");
  if (std::fflush(file_) != 0) fail();
  return "";
}

bool Recorder::close() {
  if (!file_) return !failed_;
  writeRun();
  for (const Input& in : pending_) writeLine(in.ownFrame ? "queue " + in.command : in.command);
  pending_.clear();
  if (std::fclose(file_) != 0) fail();
  file_ = nullptr;
  return !failed_;
}

void Recorder::touch(Driver::Phase phase, reef::Vec2 designPoint, int finger) {
  const char* verb = phase == Driver::Phase::Began ? "down" : phase == Driver::Phase::Moved ? "move" : "up";
  add(std::string(verb) + " " + coordinate(designPoint.x) + " " + coordinate(designPoint.y) +
          (finger != 0 ? " " + std::to_string(finger) : ""),
      true);
}

void Recorder::back() { add("back", true); }

void Recorder::host(const std::string& name, const std::optional<std::string>& text) {
  add("host " + name + (text && !text->empty() ? " " + *text : ""), true);
}

void Recorder::pause() { add("pause", false); }

void Recorder::resume() { add("resume", false); }

void Recorder::add(std::string command, bool ownFrame) {
  if (file_) pending_.push_back({std::move(command), ownFrame});
}

void Recorder::frame(double dt, bool fixed, double clock) {
  if (!file_) return;
  if (!pending_.empty()) {
    writeRun();  // the frames before this input
    // The last input of a fixed frame runs that frame itself; otherwise the
    // frame goes into the next run of frames.
    const bool lastRunsFrame = fixed && pending_.back().ownFrame;
    for (size_t i = 0; i < pending_.size(); ++i) {
      const Input& in = pending_[i];
      const bool plain = !in.ownFrame || (lastRunsFrame && i + 1 == pending_.size());
      std::string line = plain ? in.command : "queue " + in.command;
      if (i == 0) {
        line.resize(std::max(line.size() + 1, kCommentColumn), ' ');
        line += "# t=" + number("%.4f", clock);
      }
      writeLine(line);
    }
    pending_.clear();
    if (std::fflush(file_) != 0) fail();
    if (lastRunsFrame) return;
  } else if (runFixed_ != fixed) {
    writeRun();
  }
  runFixed_ = fixed;
  if (fixed)
    ++fixedFrames_;
  else
    lengths_.push_back(dt);
}

void Recorder::writeRun() {
  if (fixedFrames_ > 0) {
    // Half a frame of rounding is allowed: four decimals are plenty.
    writeLine("wait " + number("%.4f", static_cast<double>(fixedFrames_) / 60.0));
    fixedFrames_ = 0;
  }
  for (size_t i = 0; i < lengths_.size(); i += kLengthsPerLine) {
    std::string line = "frames";
    for (size_t j = i; j < lengths_.size() && j < i + kLengthsPerLine; ++j)
      line += " " + number("%.6f", lengths_[j]);
    writeLine(line);
  }
  lengths_.clear();
}

void Recorder::writeLine(const std::string& line) {
  if (!file_) return;
  if (std::fputs(line.c_str(), file_) < 0 || std::fputc('\n', file_) == EOF) fail();
}

}  // namespace player
