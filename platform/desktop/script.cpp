#include "platform/desktop/script.h"

#include <cctype>
#include <sstream>

#include "platform/desktop/numbers.h"

namespace player {

namespace {

// Commands are due within half a frame of their time, so a wait of S seconds
// lasts S * 60 frames rounded to the nearest in 1/60 s steps.
constexpr double kTolerance = 1.0 / 120.0;

// The cast matters: std::isspace is undefined for negative values, which a plain char can hold for
// non-ASCII bytes.
bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The line without its comment ('#' at the start of a word) and without
// surrounding white space.
std::string stripLine(const std::string& raw) {
  std::string line = raw;
  for (size_t i = 0; i < line.size(); ++i) {
    // A '#' inside a word stays, so "screenshot a#1.png" keeps its file name while "wait 1 #
    // pause" becomes "wait 1".
    if (line[i] == '#' && (i == 0 || isSpace(line[i - 1]))) {
      line.resize(i);
      break;
    }
  }
  size_t b = 0, e = line.size();
  while (b < e && isSpace(line[b])) ++b;
  while (e > b && isSpace(line[e - 1])) --e;
  return line.substr(b, e - b);
}

std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// What follows the first `count` words, trimmed ("" when nothing does).
std::string restAfter(const std::string& line, size_t count) {
  // Works on the line itself rather than on split words, so spacing inside the rest survives: a
  // file name or host text may contain several blanks in a row.
  size_t i = 0;
  for (size_t w = 0; w < count; ++w) {
    while (i < line.size() && isSpace(line[i])) ++i;
    while (i < line.size() && !isSpace(line[i])) ++i;
  }
  while (i < line.size() && isSpace(line[i])) ++i;
  return line.substr(i);
}

struct Shape {
  const char* name;
  Command::Kind kind;
  int numbers;          // numeric arguments; -1: free text follows
  bool finger = false;  // a finger id may follow the numbers
};

constexpr Shape kShapes[] = {
    {"wait", Command::Kind::Wait, 1},
    {"tap", Command::Kind::Tap, 2},
    {"down", Command::Kind::Down, 2, true},
    {"move", Command::Kind::Move, 2, true},
    {"up", Command::Kind::Up, 2, true},
    {"drag", Command::Kind::Drag, 6},
    {"back", Command::Kind::Back, 0},
    {"pause", Command::Kind::Pause, 0},
    {"resume", Command::Kind::Resume, 0},
    {"host", Command::Kind::Host, -1},
    {"screenshot", Command::Kind::Screenshot, -1},
    {"quit", Command::Kind::Quit, 0},
    {"frames", Command::Kind::Frames, -1},
    {"quit-answer", Command::Kind::QuitAnswer, -1},
};

// Longest frame a script may give, in seconds.
constexpr double kLongestFrame = 60;

// Finger ids are the engine's touch ids: whole numbers 0 or more.
constexpr long long kLargestFinger = 2147483647;

// Parses one non-empty line into `c`; returns the message on failure.
std::string parseLine(const std::string& line, Command& c) {
  const std::vector<std::string> w = words(line);
  if (w[0] == "queue") {
    // The input commands that can share their frame with the next one.
    const std::string rest = restAfter(line, 1);
    const std::vector<std::string> inner = words(rest);
    const bool queueable = !inner.empty() && (inner[0] == "down" || inner[0] == "move" || inner[0] == "up" ||
                                              inner[0] == "back" || inner[0] == "host");
    if (!queueable) return "queue takes down, move, up, back or host";
    if (std::string error = parseLine(rest, c); !error.empty()) return error;
    c.queued = true;
    return "";
  }
  const Shape* shape = nullptr;
  for (const Shape& s : kShapes)
    if (w[0] == s.name) shape = &s;
  if (!shape) return "unknown command \"" + w[0] + "\"";
  c.kind = shape->kind;
  const std::string cmd = w[0];

  if (c.kind == Command::Kind::Host) {
    if (w.size() < 2) return "host needs a callback name";
    c.name = w[1];
    if (!isHostCallback(c.name))
      return "unknown host callback \"" + c.name +
             "\" (ScaleMyView, saveShareCallback, isAdColonyAdAvailable, AdColonyVideoShown)";
    const std::string text = restAfter(line, 2);
    if (!text.empty()) {
      if (c.name != "ScaleMyView") return c.name + " takes no text";
      c.text = text;
    }
    return "";
  }
  if (c.kind == Command::Kind::Screenshot) {
    c.name = restAfter(line, 1);
    if (c.name.empty()) return "screenshot needs a file name";
    return "";
  }
  if (c.kind == Command::Kind::QuitAnswer) {
    if (w.size() != 2 || (w[1] != "keep" && w[1] != "quit")) return "quit-answer takes keep or quit";
    c.name = w[1];
    return "";
  }
  if (c.kind == Command::Kind::Frames) {
    if (w.size() < 2) return "frames needs the length of at least one frame";
    for (size_t i = 1; i < w.size(); ++i) {
      // A window never measures a frame longer than 0.1 s; far longer ones
      // would stop the game's clock (a float), so a minute is the most.
      const auto v = parseFinite(w[i]);
      if (!v || *v < 0 || *v > kLongestFrame)
        return "frames: \"" + w[i] + "\" is not a number of seconds, 0 or more and at most " +
               std::to_string(int(kLongestFrame));
      c.frames.push_back(*v);
    }
    return "";
  }

  const size_t want = static_cast<size_t>(shape->numbers);
  const size_t got = w.size() - 1;
  if (got != want && !(shape->finger && got == want + 1)) {
    return cmd + " takes " + std::to_string(want) + (shape->finger ? " or " + std::to_string(want + 1) : "") +
           (want == 1 ? " argument" : " arguments") + ", got " + std::to_string(got);
  }
  std::vector<double> n;
  for (size_t i = 1; i <= want; ++i) {
    if (c.kind == Command::Kind::Drag && i == 6) break;  // the move count is a whole number
    const auto v = parseFinite(w[i]);
    if (!v) return cmd + ": \"" + w[i] + "\" is not a number";
    n.push_back(*v);
  }
  if (got == want + 1) {
    const auto finger = parseInteger(w[want + 1], 0, kLargestFinger);
    if (!finger)
      return cmd + ": the finger \"" + w[want + 1] + "\" is not a whole number from 0 to " +
             std::to_string(kLargestFinger);
    c.finger = static_cast<int>(*finger);
  }
  switch (c.kind) {
    case Command::Kind::Wait:
      if (n[0] < 0) return "wait needs seconds, 0 or more";
      c.seconds = n[0];
      break;
    case Command::Kind::Tap:
    case Command::Kind::Down:
    case Command::Kind::Move:
    case Command::Kind::Up:
      c.a = reef::Vec2(static_cast<float>(n[0]), static_cast<float>(n[1]));
      break;
    case Command::Kind::Drag: {
      c.a = reef::Vec2(static_cast<float>(n[0]), static_cast<float>(n[1]));
      c.b = reef::Vec2(static_cast<float>(n[2]), static_cast<float>(n[3]));
      if (n[4] < 0) return "drag needs seconds, 0 or more";
      c.seconds = n[4];
      const auto moves = parseInteger(w[6], 0, 100000);
      if (!moves) return "drag: the move count \"" + w[6] + "\" is not a whole number from 0 to 100000";
      c.moves = static_cast<int>(*moves);
      break;
    }
    default:
      break;
  }
  return "";
}

}  // namespace

bool isHostCallback(const std::string& name) {
  return name == "ScaleMyView" || name == "saveShareCallback" || name == "isAdColonyAdAvailable" ||
         name == "AdColonyVideoShown";
}

ScriptParse parseScript(const std::string& text) {
  ScriptParse r;
  // A byte-order mark (some editors write one) is not part of the first command.
  std::istringstream in(text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? text.substr(3) : text);
  int number = 0;
  for (std::string raw; std::getline(in, raw);) {
    ++number;
    const std::string line = stripLine(raw);
    if (line.empty()) continue;
    Command c;
    c.line = number;
    if (std::string error = parseLine(line, c); !error.empty()) {
      r.error = std::to_string(number) + ": " + error;
      r.script.commands.clear();
      return r;
    }
    r.script.commands.push_back(std::move(c));
  }
  return r;
}

bool ScriptRunner::tick(double now) {
  // A length given by `frames` holds for one tick only.
  frameTime_.reset();
  if (done_) return false;
  for (;;) {
    // Tested before the end of the script, so a trailing wait still gets its frames. With "wait
    // 0.1" issued at 0 and 1/60 s steps, ticks at 0 to 5/60 wait and the one at 6/60 goes on: six
    // frames.
    if (now < until_ - kTolerance) return true;
    if (next_ >= script_.commands.size()) done_ = true;
    if (done_) return false;
    if (step(now)) return true;
  }
}

bool ScriptRunner::step(double now) {
  // finishCommand moves next_ but leaves the list alone, so c stays valid for the reads of
  // c.queued after it.
  const Command& c = script_.commands[next_];
  using K = Command::Kind;
  using P = Driver::Phase;
  switch (c.kind) {
    case K::Wait:
      until_ = now + c.seconds;
      finishCommand();
      return false;
    case K::Tap:
      // A tap spans two ticks, down then up, so a frame runs between them.
      if (stage_ == 0) {
        driver_.touch(P::Began, c.a);
        stage_ = 1;
      } else {
        driver_.touch(P::Ended, c.a);
        finishCommand();
      }
      return true;
    case K::Down:
    case K::Move:
    case K::Up:
      driver_.touchFinger(c.kind == K::Down   ? P::Began
                          : c.kind == K::Move ? P::Moved
                                              : P::Ended,
                          c.a, c.finger);
      finishCommand();
      // A queued input returns false, which lets the next command act before the same frame.
      return !c.queued;
    case K::Drag: {
      if (stage_ == 0) {
        driver_.touch(P::Began, c.a);
        stage_ = 1;
        return true;
      }
      if (stage_ == 1) {
        // The drag's time starts at the tick after the touch went down, and its first move is due
        // at once.
        base_ = now;
        stage_ = 2;
      }
      // Stage k >= 2 sends move k - 1; move i is due (i - 1) / N of the way
      // through, so the finger ends its last move with time to spare before
      // it lifts at the end of the drag's seconds.
      const int moves = c.moves;
      // Sends every move already due, so a long frame or a dense drag catches up in one tick. With
      // 4 moves over 1 s, they fall due 0, 0.25, 0.5 and 0.75 s after base_, and the lift at 1 s.
      while (stage_ - 1 <= moves) {
        const int i = stage_ - 1;
        const double due = base_ + c.seconds * (i - 1) / moves;
        if (now < due - kTolerance) {
          // Returning false is enough to wait: tick loops, finds until_ still ahead and lets the
          // frame run.
          until_ = due;
          return false;
        }
        const float f = static_cast<float>(i) / static_cast<float>(moves);
        driver_.touch(P::Moved, c.a + (c.b - c.a) * f);
        ++stage_;
      }
      const double end = base_ + c.seconds;
      if (now < end - kTolerance) {
        until_ = end;
        return false;
      }
      driver_.touch(P::Ended, c.b);
      finishCommand();
      return true;
    }
    case K::Back:
      driver_.back();
      finishCommand();
      return !c.queued;
    case K::Pause:
      driver_.pause();
      finishCommand();
      return false;
    case K::Resume:
      driver_.resume();
      finishCommand();
      return false;
    case K::Host:
      driver_.host(c.name, c.text);
      finishCommand();
      return !c.queued;
    case K::Screenshot:
      // A failed screenshot is counted and the script carries on.
      if (!driver_.screenshot(c.name)) ++shotFailures_;
      finishCommand();
      return false;
    case K::Quit:
      done_ = true;
      return false;
    case K::QuitAnswer:
      driver_.answerQuit(c.name == "quit");
      finishCommand();
      return false;
    case K::Frames:
      // Stage k runs frame k at its given length.
      if (stage_ < static_cast<int>(c.frames.size())) {
        // For "frames 0.02 0.03" two ticks each set a length and claim a frame; the third finds
        // the list used up and goes straight on to the next command.
        frameTime_ = c.frames[static_cast<size_t>(stage_)];
        ++stage_;
        return true;
      }
      finishCommand();
      return false;
  }
  return false;
}

}  // namespace player
