// tl_randomplay: random play over the headless game for a given simulated
// time, or leak laps through every screen. Prints its figures; exits 1 when
// anything went wrong (every problem is printed), 2 on bad arguments. After
// random play it plays every activity to its end.
//
//   tl_randomplay [--seed N] [--hours H] [--minutes M] [--resources DIR]
//   tl_randomplay --laps N [--play] [--resources DIR]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/base/ref.h"
#include "engine/data/texture.h"
#include "platform/headless/random_play.h"
#include "platform/headless/laps.h"

namespace {

// The stream is a parameter because help that was asked for goes to stdout with exit code 0, while
// a bad command line prints the same text to stderr and exits with 2.
void usage(FILE* to) {
  std::fprintf(to,
               "usage: tl_randomplay [--seed N] [--hours H | --minutes M] [--resources DIR]\n"
               "       tl_randomplay --laps N [--play] [--resources DIR]\n"
               "Random play: seeded random taps, drags, several fingers, back keys, pause and\n"
               "resume and host callbacks over every screen for H simulated hours (default 1),\n"
               "then every activity played to its end.\n"
               "Laps: N round trips through every screen, checking that live objects, the\n"
               "texture cache and the scene's nodes come back to the same level each lap;\n"
               "with --play every activity is played to its end on the way.\n");
}

// Resident memory now, from /proc (0 when unavailable).
long rssKb() {
  long pages = 0, resident = 0;
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  // The first two fields of statm are the total and the resident size, both in pages. Unless both
  // are read the result falls back to 0, the same as when the file can't be opened.
  if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
  std::fclose(f);
  // Turns pages into kB, taking a page as 4 kB: 2560 resident pages give 10240.
  return resident * 4;
}

// The high-water mark of the whole process, which Linux reports in kB. Unlike rssKb() it doesn't
// drop when memory is released.
long peakRssKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t seed = 1;
  double seconds = 3600;
  int laps = 0;
  bool playLaps = false;
  std::string resources;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Fetches the argument after the current option. It captures i by reference, so the increment
    // also makes the loop skip the value; call it once per option. When nothing follows, it ends
    // the program with 2 instead of returning.
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) {
        usage(stderr);
        std::exit(2);
      }
      return argv[++i];
    };
    // --hours and --minutes set the same variable, so the later one wins: "--hours 2 --minutes 30"
    // runs 1800 simulated seconds.
    if (a == "--seed")
      seed = std::strtoull(value(), nullptr, 10);
    else if (a == "--hours")
      seconds = std::atof(value()) * 3600;
    else if (a == "--minutes")
      seconds = std::atof(value()) * 60;
    else if (a == "--laps")
      laps = std::atoi(value());
    else if (a == "--play")
      playLaps = true;
    else if (a == "--resources")
      resources = value();
    else if (a == "-h" || a == "--help") {
      usage(stdout);
      return 0;
    } else {
      usage(stderr);
      return 2;
    }
  }
  // atof yields 0 for text that isn't a number, so "--hours abc" is turned away here. Zero laps is
  // accepted because it selects random play.
  if (seconds <= 0 || laps < 0) {
    usage(stderr);
    return 2;
  }

  reef::setMessagesMuted(true);
  const auto wallStart = std::chrono::steady_clock::now();
  auto wall = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  };
  headless::Options options;
  options.resources = resources;
  options.seed = seed;
  int status = 0;
  {
    // The inner block destroys the harness before main returns. The runner and the player take h
    // and are declared after it, so they are destroyed first.
    headless::Harness h(options);
    if (laps > 0) {
      randomplay::LapRunner runner(h, playLaps);
      const randomplay::LapReport report = runner.run(laps);
      std::printf("%s laps %d, simulated %.0f s, wall %.1f s, peak RSS %ld kB\n",
                  playLaps ? "played" : "walked", laps, h.now(), wall(), peakRssKb());
      std::printf("%s\n", report.summary().c_str());
      for (const std::string& p : report.problems) std::printf("problem: %s\n", p.c_str());
      status = report.problems.empty() ? 0 : 1;
    } else {
      // The harness options and the player get the same seed, which is also printed at the end so
      // that a run can be repeated.
      randomplay::RandomPlayer player(h, {seed});
      // Progress every simulated ten minutes.
      for (double done = 0; done < seconds;) {
        // The last chunk is cut to what is left: 25 minutes run as 600, 600 and 300 seconds.
        const double chunk = std::min(600.0, seconds - done);
        player.run(chunk);
        done += chunk;
        std::fprintf(stderr,
                     "  %.0f / %.0f simulated s, %.0f s wall, %llu events, %d live objects, %zu textures, "
                     "RSS %ld kB\n",
                     done, seconds, wall(), static_cast<unsigned long long>(player.stats().events),
                     reef::Ref::liveCount(), reef::TextureCache::instance().size(), rssKb());
        // Problems are looked at between chunks, so a failing run stops early and the summary
        // takes its simulated time from h.now(), not from the requested length.
        if (!player.problems().empty()) break;
      }
      std::printf("seed %llu, simulated %.2f h, wall %.1f s, peak RSS %ld kB\n",
                  static_cast<unsigned long long>(seed), h.now() / 3600, wall(), peakRssKb());
      std::printf("%s\n", player.stats().summary().c_str());
      // Skipped once random play has reported a problem; the exit code is then settled by the last
      // test below.
      if (player.problems().empty()) {
        // Whatever the random play left behind, a child can still finish every activity.
        const double before = h.now();
        const std::vector<std::string> unfinished = randomplay::completeEveryActivity(h);
        // Checks again after the activities have been played, before the player's problems are
        // printed and tested below.
        player.check();
        for (const std::string& p : unfinished) std::printf("problem: %s\n", p.c_str());
        const reef::Node* layer = h.topLayer();
        std::printf(
            "every activity played to its end afterwards: %s (%.0f simulated s, the view at %.0f %% "
            "height)\n",
            unfinished.empty() ? "yes" : "no", h.now() - before,
            layer ? 100.0 * static_cast<double>(layer->getScaleY()) : 0.0);
        // Unfinished activities are kept apart from the player's own problems, so either list
        // alone can set the status to 1.
        if (!unfinished.empty()) status = 1;
      }
      for (const std::string& p : player.problems()) std::printf("problem: %s\n", p.c_str());
      if (!player.problems().empty()) status = 1;
    }
  }
  return status;
}
