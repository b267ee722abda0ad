// A window session as a player has it: the real desktop session in an SDL
// window (under Xvfb: SDL's software renderer, which the player prefers to
// OpenGL on Mesa's software rasteriser; --renderer opengl for that one), real
// frame times, the window's frame pace. It stays on the main screen,
// goes to the level selection, then through all six activities twice (each
// through the loading screen, as next and previous do, and played for a
// while); the bath is measured on the first round.
//
// Printed: the renderer and the frame rate the pace chose; the time from the
// process's start to its first frame shown (cold start); the process's CPU
// time (every thread: the rasteriser's too) against wall time on the main
// screen and in each activity, in % of one core; its memory (resident now,
// and the peak so far) and threads after each activity, so the second round
// shows whether it stays flat.
//
//   xvfb-run -s "-screen 0 2560x1440x24" window_session_bench [--seconds S] [--fps N] [--renderer NAME]
//       [--size WxH]
//   (S: seconds on each activity, default 8; NAME: SDL's render driver; WxH:
//   the window's size, default 1024x768, its frame as the player sets it)
#include <SDL.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "app/globals.h"
#include "app/transition_round_fade.h"
#include "bench/screens.h"
#include "engine/reef.h"
#include "menus/LevelScreen.h"
#include "menus/LoadingScreen.h"
#include "platform/desktop/pace.h"
#include "platform/desktop/session.h"

namespace {

double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Seconds since this process started (its start time in /proc is in clock
// ticks since boot).
double sinceProcessStart() {
  std::ifstream in("/proc/self/stat");
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = all.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(all.substr(close + 2));
  std::string f;
  // Fields 3.. follow the name; the start time is field 22.
  for (int i = 3; i < 22 && fields >> f;) ++i;
  unsigned long long ticks = 0;
  if (!(fields >> ticks)) return -1;
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9 - double(ticks) / double(sysconf(_SC_CLK_TCK));
}

std::string screen() {
  reef::Scene* s = reef::Director::instance().getRunningScene();
  return s && !s->getChildren().empty() ? headless::screenName(s->getChildren()[0]) : "";
}

class Loop {
 public:
  Loop(player::Session& session, player::FramePace& pace) : session_(session), pace_(pace) {}

  struct Spent {
    double wall = 0, cpu = 0;
    long frames = 0;
  };

  /// Frames as the window player runs them, for `seconds` of real time (one
  /// frame at least).
  Spent run(double seconds) {
    const double frequency = double(SDL_GetPerformanceFrequency());
    const Uint64 begin = SDL_GetPerformanceCounter();
    const double cpu0 = cpuSeconds();
    Spent s;
    // At least one frame.
    do {
      const Uint64 start = SDL_GetPerformanceCounter();
      SDL_Event e;
      while (SDL_PollEvent(&e)) {
      }
      session_.stepReal(dt_);
      ++s.frames;
      const double busy = double(SDL_GetPerformanceCounter() - start) / frequency;
      pace_.record(busy);
      if (busy < pace_.frameTime()) SDL_Delay(Uint32((pace_.frameTime() - busy) * 1000.0));
      const Uint64 end = SDL_GetPerformanceCounter();
      dt_ = std::min(double(end - previous_) / frequency, 0.1);
      previous_ = end;
    } while (double(SDL_GetPerformanceCounter() - begin) / frequency < seconds);
    s.wall = double(SDL_GetPerformanceCounter() - begin) / frequency;
    s.cpu = cpuSeconds() - cpu0;
    return s;
  }

  /// Runs until the running screen is `name` (at most `timeout` seconds).
  bool until(const std::string& name, double timeout) {
    for (double t = 0; t < timeout; t += 0.1) {
      if (screen() == name) return true;
      run(0.1);
    }
    return screen() == name;
  }

 private:
  player::Session& session_;
  player::FramePace& pace_;
  double dt_ = 1.0 / 60;
  Uint64 previous_ = SDL_GetPerformanceCounter();
};

const char* kActivities[] = {"Phase1_SwinmingView", "phase2_CoconutView", "Phase3_BabyBath",
                             "phase4_CasttleView",  "phase5_DolfinWash",  "phase6_DolfinPlayView"};

}  // namespace

int main(int argc, char** argv) {
  double seconds = 8;
  std::optional<int> fps;
  int width = 1024, height = 768;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atof(argv[i + 1]);
    if (std::strcmp(argv[i], "--size") == 0 && std::sscanf(argv[i + 1], "%dx%d", &width, &height) != 2) {
      std::printf("window session: --size wants WxH\n");
      return 2;
    }
    if (std::strcmp(argv[i], "--fps") == 0) fps = std::atoi(argv[i + 1]);
    // SDL's render driver by name (opengl, opengles2, software), instead of
    // the one the player chooses.
    if (std::strcmp(argv[i], "--renderer") == 0) SDL_SetHint(SDL_HINT_RENDER_DRIVER, argv[i + 1]);
  }
  if (!std::getenv("DISPLAY")) {
    std::printf("window session: no display (run under xvfb-run)\n");
    return 0;
  }
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    std::printf("window session: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window = SDL_CreateWindow("tidelune", 0, 0, width, height, SDL_WINDOW_SHOWN);
  char tmpl[] = "/tmp/tl-session-XXXXXX";
  player::Options options;
  options.dataDir = mkdtemp(tmpl) ? tmpl : "/tmp";
  reef::setMessagesMuted(true);
  int status = 0;
  {
    player::Session session(options, "");
    if (!window || !session.useWindow(window, false)) {
      std::printf("window session: cannot draw into a window: %s\n", SDL_GetError());
      return 1;
    }
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    reef::Director::instance().setFrameSize(reef::Size(float(w), float(h)));
    SDL_RendererInfo info{};
    const bool sdlRenderer = SDL_GetRenderer(window) && SDL_GetRendererInfo(SDL_GetRenderer(window), &info) == 0;
    const bool software = session.windowDrawsInSoftware();
    player::FramePace pace(fps, 60, software);
    session.launch();
    Loop loop(session, pace);
    loop.run(0);  // one frame
    const double coldStart = sinceProcessStart();
    long threadsPeak = benchscreens::statusKb("Threads:");

    auto cpu = [](const Loop::Spent& s) { return 100.0 * s.cpu / s.wall; };
    loop.run(4);  // the main screen comes in
    const Loop::Spent main = loop.run(12);
    threadsPeak = std::max(threadsPeak, benchscreens::statusKb("Threads:"));
    std::printf("window %dx%d, renderer %s%s; first frame %.3f s after the process started\n", w, h,
                sdlRenderer ? info.name : "ours", software ? " (software)" : "", coldStart);
    std::printf("main screen: %.0f fps, CPU %.0f %% of one core; RSS %.1f MiB, %ld threads\n",
                double(main.frames) / main.wall, cpu(main), double(benchscreens::statusKb("VmRSS:")) / 1024,
                benchscreens::statusKb("Threads:"));
    std::fflush(stdout);
    replaceWithRoundFade(LevelScreen::scene());
    if (!loop.until("LevelScreen", 5)) status = 1;
    loop.run(3);
    std::printf("%-6s %-22s %8s %8s %10s %10s %8s\n", "round", "activity", "fps", "CPU %", "RSS MiB", "peak MiB",
                "threads");
    for (int round = 1; round <= 2 && status == 0; ++round) {
      for (int level = 1; level <= 6; ++level) {
        whichLevel = level;
        reef::Director::instance().replaceScene(LoadingScreen::scene());
        if (!loop.until(kActivities[level - 1], 10)) {
          std::printf("%s did not come up (now %s)\n", kActivities[level - 1], screen().c_str());
          status = 1;
          break;
        }
        const Loop::Spent spent = loop.run(seconds);
        const long threads = benchscreens::statusKb("Threads:");
        threadsPeak = std::max(threadsPeak, threads);
        std::printf("%-6d %-22s %8.1f %8.0f %10.1f %10.1f %8ld", round, kActivities[level - 1],
                    double(spent.frames) / spent.wall, cpu(spent), double(benchscreens::statusKb("VmRSS:")) / 1024,
                    double(benchscreens::statusKb("VmHWM:")) / 1024, threads);
        if (level == 1 && round == 1) {
          const Loop::Spent bath = loop.run(12);
          std::printf("   bath: CPU %.0f %% of one core at %.0f fps", cpu(bath), double(bath.frames) / bath.wall);
        }
        std::printf("\n");
        std::fflush(stdout);
      }
    }
    std::printf("peak RSS of the session: %.1f MiB; threads at most %ld\n",
                double(benchscreens::statusKb("VmHWM:")) / 1024, threadsPeak);
  }
  SDL_DestroyWindow(window);
  std::error_code ec;
  std::filesystem::remove_all(options.dataDir, ec);
  return status;
}
