// Command-line options of the desktop player.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace player {

struct Options {
  std::string resources;  ///< Resource root; "" = the pack the build made.
  std::string dataDir;    ///< Writable directory; "" = the default (see defaultDataDir).
  uint64_t seed = 1;
  std::optional<int> lang;                   ///< Language choice stored before launch.
  int frameWidth = 1024, frameHeight = 768;  ///< Device frame (window size at start), pixels.
  bool headless = false;
  std::string script;             ///< Script file; "" = none.
  std::string events;             ///< Event log file (JSON lines); "" = none.
  std::string record;             ///< Recording of the run's input (a script); "" = none.
  std::optional<double> seconds;  ///< Stop after this many simulated seconds.
  std::optional<int> fps;         ///< Window frames a second; none = chosen by the pace.
  unsigned threads = 0;           ///< Threads drawing, encoding, decoding side by side; 0 = the processors the process may use.
  bool showAreas = false;         ///< Draw the touch areas over every frame (F2 in a window).
  bool help = false;
};

/// Either the options or a one-line message naming the wrong option or value.
struct ParseResult {
  Options options;
  std::string error;  ///< "" on success.
};

ParseResult parseOptions(const std::vector<std::string>& args);

/// The text --help prints.
std::string usage();

/// The app's writable directory when --data-dir is not given:
/// $XDG_DATA_HOME/tidelune, else ~/.local/share/tidelune, else ./tidelune-data.
std::string defaultDataDir();

}  // namespace player
