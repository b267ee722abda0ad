// The native side of the web benchmark (web_bench.mjs): plays a player script
// headless to a frame (the desktop player's options: --script, --seconds,
// --seed, --frame-size, --resources), then draws that frame again and again
// with each native renderer there is and prints one JSON line:
//   {"t": simulated seconds, "software_ms": per frame, "window_ms": per frame or null}
// `--frames N` (default 60) draws per renderer, after one untimed draw that
// uploads the pictures. The window renderer needs a display (DISPLAY).
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/data/texture.h"
#include "engine/render/renderer.h"
#include "engine/runtime/director.h"
#include "platform/desktop/numbers.h"
#include "platform/desktop/options.h"
#include "platform/desktop/player.h"
#include "platform/desktop/script.h"
#include "platform/desktop/session.h"

namespace {

// Milliseconds per drawScene on `renderer`, the drawing finished (one read back).
double timeDraws(reef::Renderer& renderer, int frames) {
  reef::Director& director = reef::Director::instance();
  director.setRenderer(&renderer);
  director.drawScene();  // uploads every picture once
  reef::Image pixels;
  renderer.readPixels(pixels);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < frames; ++i) director.drawScene();
  renderer.readPixels(pixels);
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  director.setRenderer(nullptr);
  return took.count() / frames;
}

int fail(const std::string& message) {
  std::fprintf(stderr, "frame_draw: %s\n", message.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args;
  int frames = 60;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--frames" && i + 1 < argc) {
      const auto n = player::parseInteger(argv[++i], 1, 100000);
      if (!n) return fail("--frames needs a number from 1 to 100000");
      frames = static_cast<int>(*n);
    } else {
      args.emplace_back(argv[i]);
    }
  }
  const player::ParseResult parsed = player::parseOptions(args);
  if (!parsed.error.empty()) return fail(parsed.error);
  const player::Options& options = parsed.options;
  std::optional<player::Script> script;
  if (!options.script.empty()) {
    std::ifstream in(options.script);
    std::ostringstream text;
    text << in.rdbuf();
    player::ScriptParse p = player::parseScript(text.str());
    if (!in || !p.error.empty()) return fail(options.script + ": cannot read it or " + p.error);
    script = std::move(p.script);
  }

  // Played as the headless player plays it.
  player::Session session(options, "");
  session.launch();
  std::optional<player::ScriptRunner> runner;
  if (script) runner.emplace(std::move(*script), session);
  const double limit = options.seconds ? *options.seconds : std::numeric_limits<double>::infinity();
  while (player::stepHeadless(session, runner ? &*runner : nullptr, limit)) {
  }

  // Every picture decoded, as a window would have it.
  reef::TextureCache::instance().setDeferredDecoding(false);
  std::unique_ptr<reef::Renderer> software =
      reef::makeSoftwareRenderer(options.frameWidth, options.frameHeight, reef::Director::instance().getWinSize());
  if (!software) return fail("no software renderer");
  const double softwareMs = timeDraws(*software, frames);

  std::optional<double> windowMs;
  const char* display = std::getenv("DISPLAY");
  // Without vsync: the drawing's own time, not the display's rate.
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  if (display && *display && SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
    SDL_Window* window = SDL_CreateWindow("frame_draw", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                          options.frameWidth, options.frameHeight, SDL_WINDOW_HIDDEN);
    if (window) {
      if (auto renderer = reef::makeWindowRenderer(window, reef::Director::instance().getWinSize()))
        windowMs = timeDraws(*renderer, frames);
      SDL_DestroyWindow(window);
    }
  }
  std::printf("{\"t\":%.4f,\"software_ms\":%.4f,\"window_ms\":", session.now(), softwareMs);
  if (windowMs) std::printf("%.4f}\n", *windowMs);
  else std::printf("null}\n");
  return 0;
}
