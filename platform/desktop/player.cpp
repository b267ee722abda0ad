#include "platform/desktop/player.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>
#include <vector>

#include "engine/base/workers.h"
#include "engine/data/files.h"
#include "engine/render/shot_painter.h"
#include "platform/desktop/session.h"

namespace player {

namespace {

constexpr double kDefaultHeadlessSeconds = 10;

// A new folder "./tidelune-tour-YYYYMMDD-HHMMSS" (with a suffix when taken).
std::string makeTourDir() {
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const std::string base = std::string("tidelune-tour-") + stamp;
  std::string dir = base;
  std::error_code ec;
  for (int n = 2; std::filesystem::exists(dir, ec); ++n) dir = base + "-" + std::to_string(n);
  std::filesystem::create_directories(dir, ec);
  return dir;
}

// Files every pack of this game has: the language table, the first screen's
// background and its music. A folder without them is not a resource pack
// (a pack with some files missing or damaged still plays).
constexpr const char* kPackKeyFiles[] = {"MultiLanguage.plist", "MainScreen_Background.png", "MAIN SCREEN.mp3"};

// "" when `root` has the key files; else the message naming what it lacks.
std::string checkPack(const std::string& root, bool given) {
  const std::string named = reef::quotePrefix(root, 120);
  const std::string what = given ? "--resources: " + named : "the placeholder pack " + named;
  std::vector<std::string> missing;
  for (const char* name : kPackKeyFiles) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(std::filesystem::path(root) / name, ec)) continue;
    // A folder that cannot be looked into (a path too long, no permission)
    // is not said to lack its files.
    if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory)
      return what + " cannot be read: " + ec.message();
    missing.push_back(std::string("\"") + name + "\"");
  }
  if (missing.empty()) return "";
  std::string list;
  for (size_t i = 0; i < missing.size(); ++i)
    list += (i == 0 ? "" : i + 1 == missing.size() ? " and " : ", ") + missing[i];
  if (given) return what + " is not a resource pack: it lacks " + list;
  return what + " lacks " + list + " (build the tl_pack target)";
}

bool takesScreenshots(const std::optional<Script>& script) {
  if (!script) return false;
  for (const Command& c : script->commands)
    if (c.kind == Command::Kind::Screenshot) return true;
  return false;
}

// "" when this machine can hold a headless screenshot of the frame asked
// for (its pixels and its PNG); the one line saying it cannot otherwise.
std::string frameProblem(const Options& o) {
  if (reef::ShotPainter::paintersFor(o.frameWidth, o.frameHeight) > 0) return "";
  constexpr double kMiB = 1024.0 * 1024.0;
  const size_t free = reef::usableMemory();
  char text[256];
  std::snprintf(text, sizeof text,
                "--frame-size %dx%d: a screenshot of it needs %.0f MiB (the frame's pixels and its PNG) and "
                "this machine has %.0f MiB for it",
                o.frameWidth, o.frameHeight, double(reef::ShotPainter::bytesPerPainter(o.frameWidth, o.frameHeight)) / kMiB,
                double(free) / 2 / kMiB);
  return text;
}

}  // namespace

std::optional<std::string> readFile(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return text.str();
}

bool stepHeadless(Session& session, ScriptRunner* runner, double limit) {
  if (reachedSeconds(session.now(), limit)) return false;
  if (runner && !runner->tick(session.now())) return false;
  // A script's `frames` (a recorded window run) give the frame its length.
  if (runner && runner->frameTime())
    session.stepReal(*runner->frameTime());
  else
    session.stepFixed();
  // The host was told to quit (the main screen's back key, answered).
  return !session.quitRequested();
}

int runHeadless(const Options& options, const std::optional<Script>& script, const std::string& shotDir) {
  if (takesScreenshots(script)) {
    if (const std::string problem = frameProblem(options); !problem.empty()) {
      std::cerr << "tidelune: " << problem << "\n";
      return kExitUsage;
    }
  }
  Session session(options, shotDir);
  if (std::string error = session.openEvents(); !error.empty()) {
    std::cerr << "tidelune: " << error << "\n";
    return kExitUsage;
  }
  session.launch();
  std::optional<ScriptRunner> runner;
  if (script) runner.emplace(*script, session);
  const double limit = options.seconds ? *options.seconds
                       : script        ? std::numeric_limits<double>::infinity()
                                       : kDefaultHeadlessSeconds;
  while (stepHeadless(session, runner ? &*runner : nullptr, limit)) {
  }
  const bool written = session.finishScreenshots() == 0;
  const bool logged = session.closeEvents();
  const bool shots = written && (!runner || runner->screenshotFailures() == 0);
  return logged && shots ? kExitOk : kExitFailed;
}

int runPlayer(const std::vector<std::string>& args) {
  const ParseResult parsed = parseOptions(args);
  if (!parsed.error.empty()) {
    std::cerr << "tidelune: " << parsed.error << "\n";
    return kExitUsage;
  }
  Options options = parsed.options;
  if (options.help) {
    std::cout << usage();
    return kExitOk;
  }
  if (options.threads) reef::setWorkerThreads(options.threads);

  std::optional<Script> script;
  if (!options.script.empty()) {
    const auto text = readFile(options.script);
    if (!text) {
      std::cerr << "tidelune: --script: cannot read \"" << options.script << "\"\n";
      return kExitUsage;
    }
    ScriptParse p = parseScript(*text);
    if (!p.error.empty()) {
      std::cerr << "tidelune: " << options.script << ":" << p.error << "\n";
      return kExitUsage;
    }
    script = std::move(p.script);
  }

  const std::string packError =
      checkPack(options.resources.empty() ? headless::defaultResourceDir() : options.resources,
                !options.resources.empty());
  if (!packError.empty()) {
    std::cerr << "tidelune: " << packError << "\n";
    return kExitUsage;
  }

  if (options.headless) return runHeadless(options, script, "");

  std::string whyNoWindow;
  if (std::optional<int> status = runWindow(options, script, whyNoWindow)) return *status;

  // No display: a scripted run goes on headless; a plain start plays the tour.
  if (script) {
    std::cerr << "tidelune: no display (" << whyNoWindow << "); running the script headless\n";
    return runHeadless(options, script, "");
  }
  const std::string dir = makeTourDir();
  std::cerr << "tidelune: no display (" << whyNoWindow << "); playing a short tour headless into ./" << dir
            << "/ (screenshots and events.jsonl)\n";
  if (options.events.empty()) options.events = dir + "/events.jsonl";
  return runHeadless(options, parseScript(tourScript()).script, dir);
}

}  // namespace player
