// PCG32 (XSH RR output over a 64-bit LCG state).
#include "engine/base/random.h"

namespace reef {

Random& Random::instance() {
  static Random r;
  return r;
}

void Random::seed(uint64_t seed) {
  state_ = 0;
  inc_ = (0xda3e39cb94b95bdbULL << 1u) | 1u;
  next();
  state_ += seed;
  next();
}

uint32_t Random::next() {
  uint64_t old = state_;
  state_ = old * 6364136223846793005ULL + inc_;
  uint32_t xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
  uint32_t rot = static_cast<uint32_t>(old >> 59u);
  return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
}

float Random::nextFloat01() {
  // 24 random bits: every value is exactly representable and below 1.
  return static_cast<float>(next() >> 8) * (1.0f / 16777216.0f);
}

float Random::range(float lo, float hi) {
  float v = lo + (hi - lo) * nextFloat01();
  return v < hi ? v : lo;  // rounding can land on hi for wide ranges
}

}  // namespace reef
