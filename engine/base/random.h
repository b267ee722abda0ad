// The one uniform 32-bit random source. Every random choice of the game draws
// from it, so a seed replays a run.
#pragma once

#include <cstdint>

namespace reef {

class Random {
 public:
  static Random& instance();
  void seed(uint64_t seed);
  uint32_t next();           ///< Uniform over [0, 2^32).
  float nextFloat01();       ///< Uniform over [0, 1), drawn from next().
  float range(float lo, float hi);  ///< Uniform over [lo, hi).

 private:
  uint64_t state_ = 0x853c49e6748fea9bULL;
  uint64_t inc_ = 0xda3e39cb94b95bdbULL;
};

/// Shorthand for Random::instance().next().
inline uint32_t randomU32() { return Random::instance().next(); }

}  // namespace reef
