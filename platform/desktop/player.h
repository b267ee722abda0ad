// The desktop player's runs: in a window (real time), headless (simulated
// time), and the short headless tour shown when there is no display.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/options.h"
#include "platform/desktop/script.h"

namespace player {

class Session;

/// Exit statuses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  ///< A screenshot or the event log could not be written.
inline constexpr int kExitUsage = 2;   ///< A wrong option, value or script line.

/// The whole program: parses the arguments (without the program name) and runs.
int runPlayer(const std::vector<std::string>& args);

/// Headless run with the fixed clock. Without a script it runs for
/// options.seconds (10 s when not given).
int runHeadless(const Options& options, const std::optional<Script>& script, const std::string& shotDir);

/// The whole of a regular file; nullopt when it cannot be read.
std::optional<std::string> readFile(const std::string& path);

/// Whether a run of `seconds` has reached its end at `now` (half a frame of
/// slack, so "--seconds 1" is exactly 60 frames).
inline bool reachedSeconds(double now, double seconds) { return now >= seconds - 1.0 / 120.0; }

/// One frame of a headless run (the headless player's, the web page's
/// scripted mode): false, running nothing, once the script has ended or the
/// clock has reached `limit` seconds.
bool stepHeadless(Session& session, ScriptRunner* runner, double limit);

/// Window run with real time. Returns nullopt when no window can be opened
/// (no display), having printed nothing.
std::optional<int> runWindow(const Options& options, const std::optional<Script>& script,
                             std::string& whyNoWindow);

/// The tour script played without a display (screenshot names relative to
/// its folder).
const std::string& tourScript();

}  // namespace player
