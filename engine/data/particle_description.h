// A particle emitter's description as read from a ".plist" (the key set that
// common particle editors export; see docs/formats.md). Times in seconds,
// angles in degrees (counter-clockwise for the emission angle and the radius
// mode's turn, clockwise for a particle's own rotation), colours 0..1.
#pragma once

#include <string>

#include "engine/data/value.h"

namespace reef {

struct ColorF {
  float r = 1, g = 1, b = 1, a = 1;
};

struct ParticleDescription {
  enum class Mode { Gravity = 0, Radius = 1 };
  int maxParticles = 0;
  float duration = -1;  ///< -1 = emits for ever.
  Mode mode = Mode::Gravity;
  float life = 0, lifeVar = 0;
  float angle = 0, angleVar = 0;
  float startSize = 0, startSizeVar = 0;
  float endSize = -1, endSizeVar = 0;  ///< endSize -1 = keep the start size.
  ColorF startColor, startColorVar, endColor, endColorVar;
  float startSpin = 0, startSpinVar = 0, endSpin = 0, endSpinVar = 0;
  float sourceX = 0, sourceY = 0, sourceVarX = 0, sourceVarY = 0;
  // Gravity mode.
  float gravityX = 0, gravityY = 0;
  float speed = 0, speedVar = 0;
  float radialAccel = 0, radialAccelVar = 0;
  float tangentialAccel = 0, tangentialAccelVar = 0;
  // Radius mode.
  float maxRadius = 0, maxRadiusVar = 0, minRadius = 0, minRadiusVar = 0;
  float rotatePerSecond = 0, rotatePerSecondVar = 0;
  // Blending as GL constants (770 source alpha, 771 one minus source alpha, 1 one).
  int blendSource = 770, blendDestination = 771;
  std::string textureFileName;

  /// Particles per second: maxParticles / life (0 when life is 0).
  float emissionRate() const;
  /// Destination factor "one": particles add light.
  bool additive() const { return blendDestination == 1; }
};

/// Most particles one system holds; a description asking for more is clamped.
inline constexpr int kMaxParticles = 2000;

/// Fills `out` from a plist dictionary. Unknown keys are ignored. A count over
/// kMaxParticles is clamped, and `warning` (when given) says so.
void readParticleDescription(const ValueMap& dict, ParticleDescription& out, std::string* warning = nullptr);

/// Reads and parses the resource `file`. False (and the reason) when it is
/// missing, not a property list, or not a dictionary. A clamped count gives
/// one message naming the file and the limit, and the load goes on.
bool loadParticleDescription(const std::string& file, ParticleDescription& out,
                             std::string* error = nullptr);

}  // namespace reef
