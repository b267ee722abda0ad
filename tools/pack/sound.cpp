// Sounds of the pack: recipes to samples (see sound.h). Effects are small
// sums of damped sines, filtered noise and grains; loops are made seamless
// by construction: their events wrap around the loop's end, their noise is
// one loop long and repeats, and every filter runs over two periods of which
// the second is kept, so the last sample leads into the first as any other
// pair does.
#include "sound.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

extern char** environ;

namespace fs = std::filesystem;
using nlohmann::json;

namespace tlpack {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRate = kSoundRate;

using Samples = std::vector<double>;

uint64_t fnv64(const std::string& s, uint64_t h = 1469598103934665603ull) {
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  return h;
}

size_t samplesOf(double seconds) { return size_t(std::max(1.0, seconds * kRate)); }

double midiHz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

// ---------------------------------------------------------------- building blocks

/// A buffer that events are added into; a loop's events wrap around its end.
struct Track {
  Samples s;
  bool loop;
  Track(size_t n, bool l) : s(n, 0.0), loop(l) {}
  size_t size() const { return s.size(); }
  /// Adds `x` at sample `i` (past the end: wrapped for a loop, dropped otherwise).
  void add(size_t i, double x) {
    if (i < s.size())
      s[i] += x;
    else if (loop)
      s[i % s.size()] += x;
  }
  /// Adds a sound that starts at `t` seconds: f(seconds since its start), for
  /// `len` seconds, its last 10 ms tapered so that cutting it off does not click.
  void event(double t, double len, const std::function<double(double)>& f) {
    const size_t start = size_t(std::max(0.0, t) * kRate), n = samplesOf(len);
    const double taper = std::min(0.01, len / 2);
    for (size_t k = 0; k < n; ++k)
      add(start + k, f(double(k) / kRate) * std::min(1.0, double(n - k) / kRate / taper));
  }
};

/// RBJ biquad: low pass, high pass or band pass.
struct Biquad {
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  enum Kind { Low, High, Band };
  Biquad(Kind k, double hz, double q) {
    const double w = 2 * kPi * std::min(hz, kRate * 0.45) / kRate, c = std::cos(w),
                 al = std::sin(w) / (2 * q);
    const double a0 = 1 + al;
    if (k == Low) {
      b0 = (1 - c) / 2;
      b1 = 1 - c;
      b2 = (1 - c) / 2;
    } else if (k == High) {
      b0 = (1 + c) / 2;
      b1 = -(1 + c);
      b2 = (1 + c) / 2;
    } else {
      b0 = al;
      b1 = 0;
      b2 = -al;
    }
    b0 /= a0;
    b1 /= a0;
    b2 /= a0;
    a1 = -2 * c / a0;
    a2 = (1 - al) / a0;
  }
  double operator()(double x) {
    const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }
};

/// Runs a stateful per-sample process over the track: for a loop over two
/// periods, keeping the second, so its state at the end carries into the start.
void process(Track& t, const std::function<double(double, size_t)>& f) {
  const size_t n = t.size();
  if (t.loop) {
    for (size_t i = 0; i < n; ++i) f(t.s[i], i);
  }
  for (size_t i = 0; i < n; ++i) t.s[i] = f(t.s[i], i);
}

void filter(Track& t, Biquad::Kind k, double hz, double q = 0.707) {
  Biquad b(k, hz, q);
  process(t, [&](double x, size_t) { return b(x); });
}

/// White noise, one track long (it repeats for a loop).
Samples noise(size_t n, std::mt19937& rng) {
  std::uniform_real_distribution<double> u(-1, 1);
  Samples s(n);
  for (double& x : s) x = u(rng);
  return s;
}

/// Filtered noise times an envelope of the sample index.
Track noiseBed(size_t n, bool loop, std::mt19937& rng,
               std::initializer_list<std::pair<Biquad::Kind, double>> filters,
               const std::function<double(size_t)>& env) {
  Track t(n, loop);
  t.s = noise(n, rng);
  for (const auto& [k, hz] : filters) filter(t, k, hz);
  for (size_t i = 0; i < n; ++i) t.s[i] *= env(i);
  return t;
}

void mix(Track& into, const Track& from, double gain) {
  for (size_t i = 0; i < into.size() && i < from.size(); ++i) into.s[i] += gain * from.s[i];
}

/// A damped sine whose frequency goes from f0 to f1 (exponentially, in `sweep` s).
std::function<double(double)> chirp(double f0, double f1, double sweep, double decay, double amp) {
  auto phase = std::make_shared<double>(0.0);
  return [=](double t) {
    const double k = std::min(1.0, t / sweep), f = f0 * std::pow(f1 / f0, k);
    *phase += 2 * kPi * f / kRate;
    const double attack = std::min(1.0, t / 0.002);
    return amp * attack * std::exp(-t / decay) * std::sin(*phase);
  };
}

/// A bell: inharmonic partials, the higher ones dying sooner (none above
/// what the rate can hold, which would fold back down as a low whine).
std::function<double(double)> bell(double f, double decay, double amp) {
  const double top = kRate * 0.45;
  const double w2 = f * 2.76 < top ? 0.35 : 0.0, w3 = f * 5.4 < top ? 0.15 : 0.0;
  return [=](double t) {
    const double attack = std::min(1.0, t / 0.003);
    return amp * attack *
           (std::exp(-t / decay) * std::sin(2 * kPi * f * t) +
            w2 * std::exp(-t / (decay * 0.45)) * std::sin(2 * kPi * f * 2.76 * t) +
            w3 * std::exp(-t / (decay * 0.2)) * std::sin(2 * kPi * f * 5.4 * t));
  };
}

/// A noise burst (a grain), filtered by the caller's track filters.
std::function<double(double)> burst(std::mt19937& rng, double decay, double amp, double attack = 0.001) {
  auto r = std::make_shared<std::mt19937>(rng());
  return [=](double t) {
    std::uniform_real_distribution<double> u(-1, 1);
    return amp * std::min(1.0, t / attack) * std::exp(-t / decay) * u(*r);
  };
}

/// Bubbles: small upward chirps at random times, `rate` a second.
void bubbles(
    Track& t, std::mt19937& rng, double rate, double lowHz, double highHz, double amp,
    const std::function<double(double)>& density = [](double) { return 1.0; }) {
  std::uniform_real_distribution<double> u(0, 1);
  const double len = double(t.size()) / kRate;
  const int count = int(rate * len);
  for (int i = 0; i < count; ++i) {
    const double at = u(rng) * len;
    if (u(rng) > density(at)) continue;
    const double f = lowHz * std::pow(highHz / lowHz, u(rng));
    t.event(at, 0.08, chirp(f, f * 1.8, 0.03, 0.012 + 0.01 * u(rng), amp * (0.4 + 0.6 * u(rng))));
  }
}

/// 0..1..0 over [0, len]: a smooth swell.
double swell(double t, double len) {
  if (t <= 0 || t >= len) return 0;
  return std::sin(kPi * t / len);
}

/// Attack and release ramps for a one-shot of n samples.
double shot(size_t i, size_t n, double attack, double release) {
  const double t = double(i) / kRate, left = double(n - i) / kRate;
  return std::min({1.0, t / attack, left / release});
}

// ---------------------------------------------------------------- effects

Samples pop(const json& r, std::mt19937&, bool loop) {
  const double f = r.value("pitch", 600.0);
  Track t(samplesOf(r.value("seconds", 0.16)), loop);
  t.event(0, 0.16, chirp(f, f * 2.6, 0.05, 0.025, 0.9));
  t.event(0.004, 0.06, chirp(f * 2.1, f * 3.2, 0.02, 0.01, 0.25));
  return t.s;
}

Samples click(const json& r, std::mt19937& rng, bool loop) {
  const double f = r.value("pitch", 1100.0);
  Track t(samplesOf(r.value("seconds", 0.12)), loop);
  t.event(0, 0.12, chirp(f, f * 0.9, 0.02, 0.012, 0.8));
  Track n(t.size(), loop);
  n.event(0, 0.02, burst(rng, 0.003, 0.6));
  filter(n, Biquad::Band, 2500, 1.2);
  mix(t, n, 1.0);
  return t.s;
}

Samples boing(const json& r, std::mt19937&, bool loop) {
  const double f = r.value("pitch", 180.0), len = r.value("seconds", 0.45);
  Track t(samplesOf(len), loop);
  double phase = 0;
  t.event(0, len, [&](double s) {
    const double rise = f * (1 + 1.8 * (1 - std::exp(-s / 0.04)));
    const double wobble = 1 + 0.06 * std::exp(-s / 0.15) * std::sin(2 * kPi * 14 * s);
    phase += 2 * kPi * rise * wobble / kRate;
    return 0.8 * std::min(1.0, s / 0.004) * std::exp(-s / (len * 0.35)) *
           (std::sin(phase) + 0.2 * std::sin(2 * phase));
  });
  return t.s;
}

Samples drop(const json& r, std::mt19937&, bool loop) {
  const double f = r.value("pitch", 420.0);
  Track t(samplesOf(r.value("seconds", 0.25)), loop);
  t.event(0, 0.2, chirp(f, f * 3.0, 0.04, 0.04, 0.9));
  t.event(0.07, 0.15, chirp(f * 1.5, f * 3.5, 0.03, 0.025, 0.3));
  return t.s;
}

Samples plop(const json& r, std::mt19937& rng, bool loop) {
  const double f = r.value("pitch", 230.0);
  Track t(samplesOf(r.value("seconds", 0.22)), loop);
  t.event(0, 0.2, chirp(f, f * 0.5, 0.08, 0.05, 0.9));
  Track n(t.size(), loop);
  n.event(0, 0.04, burst(rng, 0.008, 0.5));
  filter(n, Biquad::Low, 1800);
  mix(t, n, 1.0);
  return t.s;
}

Samples gulp(const json& r, std::mt19937&, bool loop) {
  const double f = r.value("pitch", 190.0);
  Track t(samplesOf(r.value("seconds", 0.4)), loop);
  for (double at : {0.0, 0.17}) {
    t.event(at, 0.15, chirp(f, f * 1.7, 0.06, 0.045, 0.85));
    t.event(at + 0.01, 0.08, chirp(f * 3, f * 4, 0.03, 0.015, 0.2));
  }
  return t.s;
}

Samples munch(const json& r, std::mt19937& rng, bool loop) {
  Track t(samplesOf(r.value("seconds", 0.42)), loop);
  Track n(t.size(), loop);
  for (double at : {0.0, 0.15, 0.28}) {
    n.event(at, 0.08, burst(rng, 0.02, at == 0 ? 0.9 : 0.6, 0.004));
    t.event(at, 0.1, chirp(260, 150, 0.05, 0.03, 0.5));
  }
  filter(n, Biquad::Band, 900, 0.8);
  mix(t, n, 1.6);
  return t.s;
}

Samples chime(const json& r, std::mt19937&, bool loop) {
  Track t(samplesOf(r.value("seconds", 1.0)), loop);
  const json notes = r.value("notes", json::array({84, 88, 91}));
  const double step = r.value("step", 0.11);
  double at = 0;
  for (const auto& n : notes) {
    t.event(at, double(t.size()) / kRate - at, bell(midiHz(n.get<double>()), 0.45, 0.5));
    at += step;
  }
  return t.s;
}

Samples sparkle(const json& r, std::mt19937& rng, bool loop) {
  const double len = r.value("seconds", 1.0);
  const int pings = r.value("pings", 14);
  Track t(samplesOf(len), loop);
  std::uniform_real_distribution<double> u(0, 1);
  // High pentatonic notes, mostly rising through the sparkle.
  static const int scale[] = {0, 2, 4, 7, 9};
  for (int i = 0; i < pings; ++i) {
    const double k = double(i) / pings;
    const double at = len * 0.65 * (k + 0.08 * u(rng));
    const int step = int(k * 8 + 3 * u(rng));
    const double note = 91 + 12 * (step / 5) + scale[step % 5];
    t.event(at, len - at, bell(midiHz(std::min(note, 115.0)), 0.09 + 0.08 * u(rng), 0.35 * (1 - 0.5 * k)));
  }
  Track shimmer = noiseBed(t.size(), loop, rng, {{Biquad::High, 6000}, {Biquad::High, 6000}},
                           [&](size_t i) { return 0.05 * swell(double(i) / kRate, len * 0.8); });
  mix(t, shimmer, 1.0);
  return t.s;
}

Samples popup(const json& r, std::mt19937& rng, bool loop) {
  Track t(samplesOf(r.value("seconds", 0.7)), loop);
  Samples p = pop(json{{"pitch", r.value("pitch", 450.0)}}, rng, false);
  for (size_t i = 0; i < p.size(); ++i) t.add(i, p[i]);
  t.event(0.07, double(t.size()) / kRate - 0.07, bell(midiHz(91), 0.3, 0.35));
  return t.s;
}

// A baby's giggle: short "hee" syllables, a voice-like tone through two
// formants, each rising and falling within its own length.
Samples giggle(const json& r, std::mt19937& rng, bool loop) {
  const double f0 = r.value("pitch", 440.0);
  Track t(samplesOf(r.value("seconds", 0.9)), loop);
  std::uniform_real_distribution<double> u(0, 1);
  const int syllables = 5;
  for (int k = 0; k < syllables; ++k) {
    const bool last = k == syllables - 1;
    const double at = 0.12 * k + 0.01 * u(rng), len = last ? 0.22 : 0.075;
    const double pitch = f0 * (last ? 1.15 : 1.0 - 0.03 * k);
    double phase = 0;
    t.event(at, len, [=](double s) mutable {
      const double f = pitch * (1 + 0.05 * std::sin(2 * kPi * 11 * s)) * (1 + (last ? 0.3 * s : 0));
      phase += 2 * kPi * f / kRate;
      double v = 0;
      for (int h = 1; h <= 12 && f * h < kRate * 0.45; ++h) {
        const double hz = f * h;
        // Formants of "ee": about 320 Hz and 2700 Hz.
        const double g =
            std::exp(-std::pow((hz - 320) / 250, 2)) + 0.7 * std::exp(-std::pow((hz - 2700) / 600, 2));
        v += g * std::sin(h * phase) / std::sqrt(double(h));
      }
      const double shape = std::sin(kPi * s / len);
      return 0.5 * shape * v;
    });
  }
  return t.s;
}

Samples tapOn(const json& r, std::mt19937& rng, bool loop) {
  const double len = r.value("seconds", 0.5);
  Track t(samplesOf(len), loop);
  double phase = 0;
  t.event(0, 0.09, [&](double s) {  // the knob's squeak
    phase += 2 * kPi * (1500 + 2500 * s) * (1 + 0.02 * std::sin(2 * kPi * 60 * s)) / kRate;
    return 0.35 * std::min(1.0, s / 0.005) * std::exp(-s / 0.04) * std::sin(phase);
  });
  Track gush = noiseBed(t.size(), loop, rng, {{Biquad::Low, 2500}, {Biquad::High, 250}}, [&](size_t i) {
    const double s = double(i) / kRate;
    return s < 0.06 ? 0 : std::min(1.0, (s - 0.06) / 0.12) * shot(i, t.size(), 0.01, 0.15);
  });
  mix(t, gush, 0.6);
  bubbles(t, rng, 40, 500, 1400, 0.15, [](double s) { return s > 0.1 ? 1.0 : 0.0; });
  return t.s;
}

// Pouring: a bed of noise and bubbles; `thick` for a thick liquid (fewer,
// lower glugs, less hiss).
Samples pour(const json& r, std::mt19937& rng, bool loop) {
  const double len = r.value("seconds", 1.0);
  const bool thick = r.value("thick", false);
  const size_t n = samplesOf(len);
  Track t(n, loop);
  const double lp = thick ? 900 : 2200;
  Track bed = noiseBed(n, loop, rng, {{Biquad::Low, lp}, {Biquad::High, 200}}, [&](size_t i) {
    const double s = double(i) / kRate;
    // A slow wobble whose period divides the loop.
    const double wob = 0.8 + 0.2 * std::sin(2 * kPi * std::round(len * 3) / len * s);
    return loop ? wob : wob * shot(i, n, 0.06, 0.18);
  });
  mix(t, bed, thick ? 0.35 : 0.6);
  // A one-shot's bubbles stop as its pouring does.
  auto inside = [&](double s) { return loop || s < len - 0.15 ? 1.0 : 0.0; };
  if (thick) {
    bubbles(t, rng, 9, 140, 320, 0.7, inside);
  } else {
    bubbles(t, rng, 55, 350, 1300, 0.3, inside);
  }
  return t.s;
}

Samples splash(const json& r, std::mt19937& rng, bool loop) {
  const double len = r.value("seconds", 1.2);
  const size_t n = samplesOf(len);
  Track t(n, loop);
  Track hit(n, loop);
  hit.event(0, 0.5, burst(rng, 0.12, 1.0, 0.004));
  filter(hit, Biquad::Band, 1400, 0.5);
  mix(t, hit, 1.0);
  bubbles(t, rng, 120, 400, 1800, 0.35, [](double s) { return std::exp(-s / 0.25); });
  json rest = r;
  rest["seconds"] = len;
  Samples p = pour(rest, rng, false);
  for (size_t i = 0; i < n && i < p.size(); ++i)
    t.s[i] += 0.6 * p[i] * std::min(1.0, double(i) / kRate / 0.25);
  return t.s;
}

// Water lapping: soft low noise with a slow swell and a few bubbles.
Samples water(const json& r, std::mt19937& rng, bool loop) {
  const double len = r.value("seconds", 4.0);
  const size_t n = samplesOf(len);
  Track t =
      noiseBed(n, loop, rng, {{Biquad::Low, r.value("cutoff", 700.0)}, {Biquad::High, 80}}, [&](size_t i) {
        const double s = double(i) / kRate;
        const double a =
            0.7 + 0.2 * std::sin(2 * kPi * 1 / len * s) + 0.1 * std::sin(2 * kPi * 3 / len * s + 1);
        return loop ? a : a * shot(i, n, 0.2, 0.3);
      });
  bubbles(t, rng, r.value("bubbles", 4.0), 300, 900, 0.12);
  return t.s;
}

Samples shower(const json& r, std::mt19937& rng, bool loop) {
  const double len = r.value("seconds", 1.2);
  const size_t n = samplesOf(len);
  Track t = noiseBed(n, loop, rng, {{Biquad::High, 900}, {Biquad::Low, 7000}}, [&](size_t i) {
    const double s = double(i) / kRate;
    const double flutter = 0.85 + 0.15 * std::sin(2 * kPi * std::round(len * 11) / len * s);
    return loop ? flutter : flutter * shot(i, n, 0.08, 0.25);
  });
  bubbles(t, rng, 30, 800, 2000, 0.12);
  return t.s;
}

Samples spray(const json& r, std::mt19937& rng, bool loop) {
  const double len = r.value("seconds", 0.8);
  const size_t n = samplesOf(len);
  Track t(n, loop);
  t.s = noise(n, rng);
  filter(t, Biquad::High, 3500);
  for (size_t i = 0; i < n; ++i) {
    const double s = double(i) / kRate;
    double e = 0;
    for (double at : {0.0, 0.36})
      if (s >= at) e += std::min(1.0, (s - at) / 0.012) * std::exp(-(s - at) / 0.09);
    t.s[i] *= 0.8 * e;
  }
  return t.s;
}

Samples sand(const json& r, std::mt19937& rng, bool loop) {
  const double len = r.value("seconds", 1.0);
  const size_t n = samplesOf(len);
  Track t(n, loop);
  std::uniform_real_distribution<double> u(0, 1);
  // Grains, denser in two scoops.
  const int grains = int(420 * len);
  for (int i = 0; i < grains; ++i) {
    const double at = u(rng) * len;
    const double density = 0.25 + 0.75 * std::pow(std::sin(2 * kPi * at / len), 2);
    if (u(rng) > density) continue;
    t.event(at, 0.01, burst(rng, 0.0015 + 0.002 * u(rng), 0.25 + 0.5 * u(rng), 0.0003));
  }
  filter(t, Biquad::High, 1800);
  filter(t, Biquad::Low, 9000);
  t.event(0, 0.12, chirp(160, 90, 0.06, 0.04, 0.4));  // the sand landing
  return t.s;
}

// Rubbing back and forth (`strokes` a loop), with foam crackling.
Samples rub(const json& r, std::mt19937& rng, bool loop) {
  const double len = r.value("seconds", 2.0);
  const int strokes = r.value("strokes", 6);
  const size_t n = samplesOf(len);
  const double centre = r.value("pitch", 1400.0);
  Track t(n, loop);
  t.s = noise(n, rng);
  filter(t, Biquad::Band, centre, 1.1);
  filter(t, Biquad::Low, centre * 3);
  for (size_t i = 0; i < n; ++i) {
    const double s = double(i) / kRate;
    const double stroke = std::pow(std::abs(std::sin(kPi * strokes * s / len)), 0.7);
    t.s[i] *= 0.9 * (0.25 + 0.75 * stroke) * (loop ? 1.0 : shot(i, n, 0.03, 0.1));
  }
  bubbles(t, rng, r.value("foam", 25.0), 900, 2600, 0.18);
  return t.s;
}

// A swish: noise swept up and back down (swimming; a towel wiping, softer and lower).
Samples swish(const json& r, std::mt19937& rng, bool loop) {
  const double len = r.value("seconds", 0.9);
  const int wipes = r.value("wipes", 1);
  const double low = r.value("low", 400.0), high = r.value("high", 1300.0);
  const size_t n = samplesOf(len);
  Track t(n, loop);
  const Samples white = noise(n, rng);
  const double wipe = len / wipes;
  // The band's centre follows the wipe: a fresh filter every few ms.
  Biquad b(Biquad::Band, low, 0.9);
  for (size_t i = 0; i < n; ++i) {
    const double s = double(i) / kRate, p = std::fmod(s, wipe) / wipe;
    if (i % 64 == 0) {
      Biquad next(Biquad::Band, low + (high - low) * std::sin(kPi * p), 0.9);
      next.x1 = b.x1;
      next.x2 = b.x2;
      next.y1 = b.y1;
      next.y2 = b.y2;
      b = next;
    }
    t.s[i] = b(white[i]) * 1.4 * std::pow(swell(p, 1.0), 1.5);
  }
  if (r.value("bubbles", 0.0) > 0) bubbles(t, rng, r.value("bubbles", 0.0), 300, 900, 0.15);
  return t.s;
}

// A shaker: a burst of bead clicks every beat.
Samples rattle(const json& r, std::mt19937& rng, bool loop) {
  const double len = r.value("seconds", 2.0);
  const int beats = r.value("beats", 8);
  Track t(samplesOf(len), loop);
  std::uniform_real_distribution<double> u(0, 1);
  for (int b = 0; b < beats; ++b) {
    const double at = len * b / beats, accent = b % 2 == 0 ? 1.0 : 0.6;
    for (int g = 0; g < 45; ++g)
      t.event(at + 0.09 * std::pow(u(rng), 1.6), 0.01,
              burst(rng, 0.0012, accent * (0.3 + 0.6 * u(rng)), 0.0002));
    t.event(at, 0.06, bell(3100 + 300 * u(rng), 0.012, 0.12 * accent));
  }
  filter(t, Biquad::High, 2500);
  return t.s;
}

// Hands clapping: two children clapping together, one a little late.
Samples claps(const json& r, std::mt19937& rng, bool loop) {
  const double len = r.value("seconds", 2.0);
  const int count = r.value("claps", 5);
  Track t(samplesOf(len), loop);
  std::uniform_real_distribution<double> u(0, 1);
  for (int c = 0; c < count; ++c) {
    const double at = len * c / count;
    for (int hand = 0; hand < 2; ++hand) {
      const double start = at + (hand ? 0.018 + 0.01 * u(rng) : 0.0), amp = hand ? 0.6 : 1.0;
      for (double micro : {0.0, 0.006, 0.013})
        t.event(start + micro, 0.08, burst(rng, micro ? 0.004 : 0.014, amp));
    }
  }
  filter(t, Biquad::Band, 1300, 0.7);
  filter(t, Biquad::High, 400);
  return t.s;
}

// ---------------------------------------------------------------- music

/// A small room: Schroeder's four combs and two all-passes.
void reverb(Track& t, double wet) {
  struct Delay {
    Samples d;
    size_t i = 0;
    explicit Delay(size_t n) : d(n, 0.0) {}
    double& at() { return d[i]; }
    void next() { i = (i + 1) % d.size(); }
  };
  std::vector<Delay> combs, alls;
  for (size_t n : {557, 593, 641, 677}) combs.emplace_back(n);
  for (size_t n : {277, 211}) alls.emplace_back(n);
  std::vector<double> damp(combs.size(), 0.0);
  process(t, [&](double x, size_t) {
    double y = 0;
    for (size_t k = 0; k < combs.size(); ++k) {
      const double out = combs[k].at();
      damp[k] = out * 0.7 + damp[k] * 0.3;
      combs[k].at() = x + damp[k] * 0.8;
      combs[k].next();
      y += out;
    }
    y *= 0.25;
    for (Delay& a : alls) {
      const double buf = a.at();
      const double out = -y + buf;
      a.at() = y + buf * 0.5;
      a.next();
      y = out;
    }
    return x + wet * y;
  });
}

// A gentle loop: a music box melody over soft pad chords and a bass, in a
// small room. "melody": [midi note, beats]...; "chords": one per bar, midi
// notes; the loop is exactly the bars long, notes ringing over the end wrap
// into the start.
Samples lullaby(const json& r, std::mt19937&, bool loop) {
  const double beat = 60.0 / r.value("bpm", 84.0);
  const int perBar = r.value("beatsPerBar", 4);
  const json chords = r.at("chords");
  const double len = beat * perBar * double(chords.size());
  Track t(samplesOf(len), loop);
  double at = 0;
  for (const auto& m : r.at("melody")) {
    const double note = m[0].get<double>(), beats = m[1].get<double>();
    if (note > 0) {
      const double f = midiHz(note);
      t.event(at, 2.5, [f](double s) {
        const double a = std::min(1.0, s / 0.004) * std::exp(-s / 0.7);
        return 0.30 * a *
               (std::sin(2 * kPi * f * s) + 0.18 * std::exp(-s / 0.2) * std::sin(2 * kPi * 3 * f * s) +
                0.08 * std::exp(-s / 0.1) * std::sin(2 * kPi * 5.2 * f * s));
      });
    }
    at += beats * beat;
  }
  const double bar = beat * perBar;
  for (size_t c = 0; c < chords.size(); ++c) {
    const double start = bar * double(c);
    const auto& notes = chords[c];
    // The pad: the chord's notes a little detuned, slow in and out.
    for (const auto& n : notes) {
      const double f = midiHz(n.get<double>());
      t.event(start, bar + 0.6, [f, bar](double s) {
        const double e = std::min({1.0, s / 0.5, std::max(0.0, (bar + 0.6 - s) / 0.8)});
        return 0.045 * e *
               (std::sin(2 * kPi * f * s) + 0.6 * std::sin(2 * kPi * f * 1.003 * s + 1.0) +
                0.15 * std::sin(2 * kPi * 2 * f * s));
      });
    }
    // The bass: the chord's root an octave down, on beats 1 and 3.
    const double root = midiHz(notes[0].get<double>() - 12);
    for (int b = 0; b < perBar; b += 2)
      t.event(start + b * beat, beat * 2, [root](double s) {
        return 0.22 * std::min(1.0, s / 0.01) * std::exp(-s / 0.45) *
               (std::sin(2 * kPi * root * s) + 0.25 * std::sin(4 * kPi * root * s));
      });
  }
  reverb(t, r.value("reverb", 0.35));
  return t.s;
}

using Recipe = Samples (*)(const json&, std::mt19937&, bool);
const std::pair<const char*, Recipe> kRecipes[] = {
    {"pop", pop},       {"click", click},  {"boing", boing},     {"drop", drop},       {"plop", plop},
    {"gulp", gulp},     {"munch", munch},  {"chime", chime},     {"sparkle", sparkle}, {"popup", popup},
    {"giggle", giggle}, {"tap on", tapOn}, {"pour", pour},       {"splash", splash},   {"water", water},
    {"shower", shower}, {"spray", spray},  {"sand", sand},       {"rub", rub},         {"swish", swish},
    {"rattle", rattle}, {"claps", claps},  {"lullaby", lullaby},
};

// ---------------------------------------------------------------- the plain tones (no recipe)

Samples tone(double freq, double seconds, double amp) {
  Samples s(samplesOf(seconds));
  for (size_t i = 0; i < s.size(); ++i) {
    const double t = double(i) / kRate, env = std::exp(-t * 5.0 / seconds);
    s[i] = amp * env * (std::sin(2 * kPi * freq * t) + 0.3 * std::sin(4 * kPi * freq * t));
  }
  return s;
}

Samples plainSound(const json& e) {
  const std::string name = e["name"], kind = e.value("sound", "effect");
  const uint32_t h = uint32_t(fnv64(name));
  auto cat = [](Samples a, const Samples& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  if (kind == "music") {
    const double notes[] = {261.6, 293.7, 329.6, 392.0, 440.0, 392.0, 329.6, 293.7};
    Samples s;
    for (int i = 0; i < int(e.value("seconds", 6.0) / 0.25); ++i) s = cat(s, tone(notes[i % 8], 0.25, 0.15));
    return s;
  }
  if (kind == "voice") return cat(tone(400 + h % 200, 0.35, 0.4), tone(300 + h % 150, 0.45, 0.4));
  return tone(300 + h % 900, e.value("seconds", 0.4), 0.5);
}

// ---------------------------------------------------------------- finishing

/// Peak to `peak`; a one-shot gets 3 ms in and 15 ms out so it does not click.
void finish(Samples& s, double peak, bool loop) {
  double top = 0;
  for (double x : s) top = std::max(top, std::abs(x));
  if (top > 0)
    for (double& x : s) x *= peak / top;
  if (loop) return;
  const size_t in = std::min(s.size() / 2, size_t(0.003 * kRate)),
               out = std::min(s.size() / 2, size_t(0.015 * kRate));
  for (size_t i = 0; i < in; ++i) s[i] *= double(i) / double(in);
  for (size_t i = 0; i < out; ++i) s[s.size() - 1 - i] *= double(i) / double(out);
}

// ---------------------------------------------------------------- voice lines

std::string findInPath(const std::string& prog) {
  const char* path = std::getenv("PATH");
  std::stringstream ss(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(ss, dir, ':'))
    if (!dir.empty() && access((dir + "/" + prog).c_str(), X_OK) == 0) return dir + "/" + prog;
  return "";
}

/// Runs a program with its output discarded (no shell: texts hold quotes and ampersands).
bool runQuiet(std::vector<std::string> args, std::string* out = nullptr) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const fs::path capture = out ? fs::temp_directory_path() / ("tl_packgen_" + std::to_string(getpid()) + "_" +
                                                              std::to_string(fnv64(args[0] + args.back())))
                               : fs::path("/dev/null");
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return false;
  int status = 0;
  const bool ok = waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (out) {
    std::ifstream f(capture);
    std::getline(f, *out);
    std::error_code ec;
    fs::remove(capture, ec);
  }
  return ok;
}

bool nonEmpty(const fs::path& p) {
  std::error_code ec;
  return fs::file_size(p, ec) > 44 && !ec;
}

/// Speaks `text` into `path`: espeak-ng with the recipe's voice, then sox's
/// chain (when sox is there), from the cache when it has this line.
bool speak(const std::string& text, const json& extra, const fs::path& path, const SoundSetup& setup,
           bool& fromCache) {
  json voice = setup.recipes.value("voice", json::object());
  // A line's own espeak-ng arguments come after the voice's (a later -s wins).
  for (const auto& a : extra) voice["espeak"].push_back(a);
  std::string lower = text;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  const std::string key = lower + "\n" + voice.dump() + "\n" + setup.toolVersions + "\n" + setup.sox;
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(fnv64(key)));
  const fs::path cached =
      setup.cache.empty() ? fs::path() : setup.cache / (std::string("voice-") + hex + ".wav");
  std::error_code ec;
  if (!cached.empty() && nonEmpty(cached) &&
      fs::copy_file(cached, path, fs::copy_options::overwrite_existing, ec)) {
    fs::last_write_time(cached, fs::file_time_type::clock::now(), ec);  // used: kept
    fromCache = true;
    return true;
  }
  const fs::path raw = path.string() + ".spoken.wav";
  std::vector<std::string> args = {setup.espeak};
  for (const auto& a : voice.value("espeak", json::array())) args.push_back(a.get<std::string>());
  args.insert(args.end(), {"-w", raw.string(), lower});
  bool ok = runQuiet(args) && nonEmpty(raw);
  if (ok && !setup.sox.empty()) {
    std::vector<std::string> chain = {setup.sox, raw.string(), "-t", "wav", "-e",         "signed-integer",
                                      "-c",      "1",          "-b", "16",  path.string()};
    for (const auto& a : voice.value("sox", json::array())) chain.push_back(a.get<std::string>());
    ok = runQuiet(chain) && nonEmpty(path);
  } else if (ok) {
    fs::rename(raw, path, ec);
    ok = !ec;
  }
  fs::remove(raw, ec);
  if (ok && !cached.empty()) {
    // Written beside and renamed, so a build reading the cache meanwhile sees all or nothing.
    fs::create_directories(setup.cache, ec);
    const fs::path part = cached.string() + "." + std::to_string(getpid()) + ".part";
    if (fs::copy_file(path, part, fs::copy_options::overwrite_existing, ec)) fs::rename(part, cached, ec);
    if (ec) fs::remove(part, ec);
  }
  return ok;
}

}  // namespace

bool writeWav(const fs::path& path, const std::vector<double>& samples) {
  std::ofstream f(path, std::ios::binary);
  auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
  std::vector<int16_t> pcm(samples.size());
  for (size_t i = 0; i < samples.size(); ++i)
    pcm[i] = int16_t(std::lround(std::clamp(samples[i], -1.0, 1.0) * 32767.0));
  const uint32_t bytes = uint32_t(pcm.size() * 2);
  f.write("RIFF", 4);
  u32(36 + bytes);
  f.write("WAVE", 4);
  f.write("fmt ", 4);
  u32(16);
  u16(1);
  u16(1);
  u32(kSoundRate);
  u32(kSoundRate * 2);
  u16(2);
  u16(16);
  f.write("data", 4);
  u32(bytes);
  f.write(reinterpret_cast<const char*>(pcm.data()), std::streamsize(bytes));
  return bool(f);
}

std::vector<std::string> recipeNames() {
  std::vector<std::string> names;
  for (const auto& r : kRecipes) names.push_back(r.first);
  return names;
}

std::vector<double> synthesise(const json& recipe, const std::string& name, bool loop) {
  const std::string kind = recipe.value("recipe", "");
  for (const auto& [n, f] : kRecipes)
    if (kind == n) {
      std::mt19937 rng(uint32_t(fnv64(name + "\n" + recipe.dump())));
      Samples s = f(recipe, rng, loop);
      // "drive" rounds off the peaks of sharp sounds (claps, a shaker), so
      // that at the same peak they are as loud as the rest.
      if (const double drive = recipe.value("drive", 0.0); drive > 0) {
        double top = 0;
        for (double x : s) top = std::max(top, std::abs(x));
        if (top > 0)
          for (double& x : s) x = std::tanh(drive * x / top);
      }
      finish(s, recipe.value("peak", kind == "lullaby" ? 0.6 : 0.8), loop);
      return s;
    }
  return {};
}

bool prepareSounds(const std::string& recipesFile, const std::string& cacheDir, bool speech,
                   SoundSetup& setup, std::string& err) {
  if (!recipesFile.empty()) {
    std::ifstream f(recipesFile);
    if (!f) {
      err = "cannot read the sound recipes " + recipesFile;
      return false;
    }
    try {
      setup.recipes = json::parse(f);
    } catch (const std::exception& ex) {
      err = recipesFile + ": " + ex.what();
      return false;
    }
    for (const char* part : {"effects", "music"}) {
      const json recipes = setup.recipes.value(part, json::object());
      for (const auto& [name, r] : recipes.items()) {
        const std::string kind = r.value("recipe", "");
        bool known = false;
        for (const auto& k : kRecipes) known = known || kind == k.first;
        if (!known) {
          err = recipesFile + ": " + name + ": unknown recipe \"" + kind + "\"";
          return false;
        }
      }
    }
  }
  if (speech) {
    setup.espeak = findInPath("espeak-ng");
    if (!setup.espeak.empty() && setup.recipes.contains("voice")) setup.sox = findInPath("sox");
    std::string v;
    if (!setup.espeak.empty() && runQuiet({setup.espeak, "--version"}, &v)) setup.toolVersions += v;
    if (!setup.sox.empty() && runQuiet({setup.sox, "--version"}, &v)) setup.toolVersions += "\n" + v;
  }
  if (!cacheDir.empty()) {
    // Lines nobody spoke for two weeks go (tl_art keeps its own entries in
    // the same cache the same way); the folder's time says it is in use.
    setup.cache = fs::path(cacheDir) / "sound";
    std::error_code ec;
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 14);
    for (fs::directory_iterator it(setup.cache, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code e2;
      if (it->path().extension() == ".wav" && fs::last_write_time(it->path(), e2) < old && !e2)
        fs::remove(it->path(), e2);
    }
    if (fs::exists(setup.cache, ec)) fs::last_write_time(setup.cache, fs::file_time_type::clock::now(), ec);
  }
  return true;
}

bool writeSound(const json& e, const fs::path& out, const SoundSetup& setup, bool& fromCache,
                std::string& err) {
  fromCache = false;
  const std::string name = e["name"], kind = e.value("sound", "effect");
  const fs::path path = out / name;
  // What a line says: its text, or how "say" spells it out for the voice
  // (a string, or {"text", "espeak": [its own arguments]}).
  const json say = setup.recipes.value("say", json::object()).value(name, json(e.value("text", name)));
  const std::string text =
      say.is_object() ? say.value("text", e.value("text", name)) : say.get<std::string>();
  const json extra = say.is_object() ? say.value("espeak", json::array()) : json::array();
  if (kind == "voice" && !setup.espeak.empty() && speak(text, extra, path, setup, fromCache)) return true;
  Samples s;
  const json part = setup.recipes.value(kind == "music" ? "music" : "effects", json::object());
  if (kind != "voice" && part.contains(name))
    s = synthesise(part[name], name, e.value("loop", kind == "music"));
  if (s.empty()) {
    s = plainSound(e);
    finish(s, 0.5, false);
  }
  if (!writeWav(path, s)) {
    err = "cannot write " + name;
    return false;
  }
  return true;
}

}  // namespace tlpack
