/*
 * Turns the argument list into an Options value or a one-line error, and holds the help text and
 * the default data directory. parseOptions() splits each argument into name and value, handles the
 * plain flags itself and hands the rest to apply(), which checks the value and stores it. The
 * first wrong argument ends the parse, with default options beside the message. A repeated option
 * overwrites the earlier value, since nothing records what has been set.
 */
#include "platform/desktop/options.h"

#include <cstdlib>
#include <filesystem>

#include "engine/data/files.h"
#include "platform/desktop/numbers.h"

namespace player {

namespace {

// Options that take a value, in the order --help lists them.
constexpr const char* kValued[] = {"--resources", "--data-dir", "--seed",    "--lang", "--frame-size", "--script",
                                   "--events",    "--record",   "--seconds", "--fps",  "--threads"};

// Decides whether parseOptions() looks for a value. A name in the list without a branch in apply()
// would be accepted and have no effect, so the two must be extended together.
bool takesValue(const std::string& name) {
  for (const char* v : kValued)
    if (name == v) return true;
  return false;
}

// "WxH" with both sides whole pixels in 1..16384.
bool parseFrame(const std::string& text, int& w, int& h) {
  // Splits at the first lowercase x; for "1024x768x2" the height text is "768x2", which
  // parseInteger() refuses.
  const size_t x = text.find('x');
  if (x == std::string::npos) return false;
  const auto width = parseInteger(text.substr(0, x), 1, 16384);
  const auto height = parseInteger(text.substr(x + 1), 1, 16384);
  // Both sides must pass before either is stored, so a wrong value leaves the caller's frame size
  // alone.
  if (!width || !height) return false;
  w = static_cast<int>(*width);
  h = static_cast<int>(*height);
  return true;
}

// Applies one option; returns the message for a wrong value, or "".
std::string apply(Options& o, const std::string& name, const std::string& value) {
  // The value quoted short: an option may be given anything.
  auto bad = [&](const std::string& why) { return name + ": " + why + " (got " + reef::quotePrefix(value, 120) + ")"; };
  if (name == "--resources") {
    std::error_code ec;
    // With an error_code the test returns false instead of throwing when the path cannot be
    // examined, so that case gets the same message.
    if (value.empty() || !std::filesystem::is_directory(value, ec)) return bad("no such directory");
    o.resources = value;
  } else if (name == "--data-dir") {
    if (value.empty()) return bad("needs a directory");
    o.dataDir = value;
  } else if (name == "--seed") {
    const auto seed = parseUnsigned(value);
    if (!seed) return bad("needs a whole number 0 or more");
    o.seed = *seed;
  } else if (name == "--lang") {
    const auto lang = parseInteger(value, 0, 1000);
    if (!lang) return bad("needs a language number from 0 to 1000");
    o.lang = static_cast<int>(*lang);
  } else if (name == "--frame-size") {
    if (!parseFrame(value, o.frameWidth, o.frameHeight))
      return bad("needs WIDTHxHEIGHT in pixels, such as 1024x768");
  } else if (name == "--script") {
    if (value.empty()) return bad("needs a file");
    o.script = value;
  } else if (name == "--events") {
    if (value.empty()) return bad("needs a file");
    o.events = value;
  } else if (name == "--record") {
    if (value.empty()) return bad("needs a file");
    o.record = value;
  } else if (name == "--seconds") {
    const auto s = parseFinite(value);
    if (!s || *s < 0) return bad("needs a number of seconds, 0 or more");
    o.seconds = *s;
  } else if (name == "--fps") {
    const auto fps = parseInteger(value, 1, 240);
    if (!fps) return bad("needs a whole number of frames a second from 1 to 240");
    o.fps = static_cast<int>(*fps);
  } else if (name == "--threads") {
    const auto threads = parseInteger(value, 1, 256);
    if (!threads) return bad("needs a whole number of threads from 1 to 256");
    o.threads = static_cast<unsigned>(*threads);
  }
  return "";
}

}  // namespace

ParseResult parseOptions(const std::vector<std::string>& args) {
  ParseResult r;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::optional<std::string> value;
    // rfind() from position 0 can match only at the start, so just names with two dashes are
    // split. The first "=" counts: "--script=a=b" gives the value "a=b", and "--script=" gives an
    // empty value, which apply() refuses, not a missing one.
    if (const size_t eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    if (name == "--help" || name == "-h") {
      // A flag given with "=" is an error whatever follows, so "--help=no" is not taken for a
      // plain --help.
      if (value) return {{}, name + ": takes no value"};
      // Parsing goes on after this, so a wrong option later in the list is reported instead of the
      // help.
      r.options.help = true;
    } else if (name == "--headless") {
      if (value) return {{}, name + ": takes no value"};
      r.options.headless = true;
    } else if (name == "--show-areas") {
      if (value) return {{}, name + ": takes no value"};
      r.options.showAreas = true;
    } else if (takesValue(name)) {
      if (!value) {
        if (i + 1 >= args.size()) return {{}, name + ": missing value"};
        // The next argument is taken as it stands, even if it looks like an option: "--script
        // --headless" names a script file "--headless". The increment keeps the loop from reading
        // it again as a name.
        value = args[++i];
      }
      if (std::string error = apply(r.options, name, *value); !error.empty()) return {{}, error};
    } else {
      // Quotes args[i], not name, so the message shows the argument as typed, with its "=value"
      // part.
      return {{}, "unknown option \"" + args[i] + "\" (see --help)"};
    }
  }
  return r;
}

// Defaults and ranges such as 1024x768 and seed 1 are written out by hand here and must follow
// changes to Options and apply().
std::string usage() {
  return "usage: tidelune [options]\n"
         "Plays tidelune in a window, or headless with simulated time.\n"
         "\n"
         "  --resources DIR     resource pack (default: the placeholder pack of the build)\n"
         "  --data-dir DIR      writable directory: settings and Image_Save.png\n"
         "                      (default: $XDG_DATA_HOME/tidelune or ~/.local/share/tidelune)\n"
         "  --seed N            seed of the random source (default 1)\n"
         "  --lang N            store language choice N as the host's picker would, then launch\n"
         "  --frame-size WxH    device frame in pixels (the window's size at start; default 1024x768)\n"
         "  --headless          no window, no audio device; simulated time in steps of 1/60 s\n"
         "  --script FILE       drive the game with a script; the player quits when it ends\n"
         "  --events FILE       write the event log as JSON lines\n"
         "  --record FILE       write the run's input as a script that replays it\n"
         "  --seconds S         stop after S simulated seconds (headless without a script: 10)\n"
         "  --fps N             window frames a second (default: the display's rate, 30 where\n"
         "                      drawing is done in software or frames miss that rate)\n"
         "  --threads N         threads that draw screenshots, encode and decode pictures side\n"
         "                      by side (default: the processors this process may use)\n"
         "  --show-areas        outline and name where the screen takes touches and drops,\n"
         "                      screenshots included (F2 switches them in a window)\n"
         "  --help              this text\n"
         "\n"
         "In a window the mouse is one finger; Escape or Backspace is the back key.\n"
         "On the main screen the back key asks \"Quit?\" (a scripted run quits at once);\n"
         "Ctrl+Q quits at any time; F11 or Alt+Enter toggles fullscreen; F2 shows or hides\n"
         "the touch areas.\n"
         "Without a display the player says so and plays a short tour headless,\n"
         "writing screenshots and the event log into a folder it names.\n"
         "Script commands (design units, origin bottom-left; times in seconds):\n"
         "  wait S | tap X Y | down X Y [ID] | move X Y [ID] | up X Y [ID] | drag X1 Y1 X2 Y2 S N\n"
         "  back | pause | resume | host NAME [TEXT] | screenshot FILE | quit | frames DT...\n"
         "  queue down|move|up|back|host ... | quit-answer keep|quit\n"
         "  (ID: finger, default 0; # starts a comment)\n"
         "See docs/player.md for the script language and the event log.\n";
}

std::string defaultDataDir() {
  // Only an absolute path counts; an empty or relative value falls through to HOME.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/')
    return std::string(xdg) + "/tidelune";
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::string(home) + "/.local/share/tidelune";
  // With neither variable usable the path is relative, so it depends on the current directory.
  return "tidelune-data";
}

}  // namespace player
