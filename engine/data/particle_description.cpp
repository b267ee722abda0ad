/*
 * Turns a property list dictionary into a ParticleDescription with the same defaults whatever keys
 * are left out. The loading function gets the parsed list, checks that its top level is a
 * dictionary, hands it to the reading function and reports a clamped count. Reals become ints
 * through one clamping helper, so a wild number in the data cannot overflow a cast.
 */
#include "engine/data/particle_description.h"

#include <algorithm>

#include "engine/base/event_log.h"
#include "engine/data/files.h"

namespace reef {

namespace {

// A key that is absent and one that holds null read alike: both give the default.
float f(const ValueMap& d, const char* key, float def) {
  auto it = d.find(key);
  if (it == d.end() || it->second.isNull()) return def;
  return it->second.asFloat();
}

// A count or a mode number from a real, clamped to the int range (NaN reads
// as 0): a cast of an out-of-range real is undefined.
int whole(float v) {
  // Only NaN differs from itself, and it would fail both range tests below and reach the cast.
  if (!(v == v)) return 0;
  if (v >= 2147483647.0f) return 2147483647;
  if (v <= -2147483648.0f) return -2147483647 - 1;
  return static_cast<int>(v);
}

// Builds four keys from one prefix, so "startColor" reads "startColorRed" to "startColorAlpha";
// `def` stands in for each missing channel by itself.
ColorF color(const ValueMap& d, const std::string& prefix, float def) {
  ColorF c;
  c.r = f(d, (prefix + "Red").c_str(), def);
  c.g = f(d, (prefix + "Green").c_str(), def);
  c.b = f(d, (prefix + "Blue").c_str(), def);
  c.a = f(d, (prefix + "Alpha").c_str(), def);
  return c;
}

}  // namespace

// For example, 100 particles that live 2 seconds are emitted at 50 a second.
float ParticleDescription::emissionRate() const {
  return life > 0 ? float(maxParticles) / life : 0.0f;
}

void readParticleDescription(const ValueMap& d, ParticleDescription& out, std::string* warning) {
  out = ParticleDescription();
  const float asked = f(d, "maxParticles", 0);
  // A negative count becomes 0 without a warning; 5000 becomes 2000 with one.
  out.maxParticles = std::clamp(whole(asked), 0, kMaxParticles);
  if (whole(asked) > kMaxParticles && warning) {
    // The lookup cannot miss: an absent or null key gave 0 above, which is never over the limit.
    auto it = d.find("maxParticles");
    *warning = "maxParticles " + quotePrefix(it->second.asString(), 24) + " is over the limit of " +
               std::to_string(kMaxParticles) + "; using " + std::to_string(kMaxParticles);
  }
  out.duration = f(d, "duration", -1);
  // The fraction is dropped before the test, and a number other than 1 means gravity mode.
  out.mode = whole(f(d, "emitterType", 0)) == 1 ? ParticleDescription::Mode::Radius
                                               : ParticleDescription::Mode::Gravity;
  out.life = f(d, "particleLifespan", 0);
  out.lifeVar = f(d, "particleLifespanVariance", 0);
  out.angle = f(d, "angle", 0);
  out.angleVar = f(d, "angleVariance", 0);
  out.startSize = f(d, "startParticleSize", 0);
  out.startSizeVar = f(d, "startParticleSizeVariance", 0);
  out.endSize = f(d, "finishParticleSize", -1);
  out.endSizeVar = f(d, "finishParticleSizeVariance", 0);
  out.startColor = color(d, "startColor", 1);
  // Variances default to 0, not to ColorF's own 1, so that a file without them gets no random
  // spread.
  out.startColorVar = color(d, "startColorVariance", 0);
  out.endColor = color(d, "finishColor", 1);
  out.endColorVar = color(d, "finishColorVariance", 0);
  out.startSpin = f(d, "rotationStart", 0);
  out.startSpinVar = f(d, "rotationStartVariance", 0);
  out.endSpin = f(d, "rotationEnd", 0);
  out.endSpinVar = f(d, "rotationEndVariance", 0);
  out.sourceX = f(d, "sourcePositionx", 0);
  out.sourceY = f(d, "sourcePositiony", 0);
  out.sourceVarX = f(d, "sourcePositionVariancex", 0);
  out.sourceVarY = f(d, "sourcePositionVariancey", 0);
  out.gravityX = f(d, "gravityx", 0);
  out.gravityY = f(d, "gravityy", 0);
  out.speed = f(d, "speed", 0);
  out.speedVar = f(d, "speedVariance", 0);
  out.radialAccel = f(d, "radialAcceleration", 0);
  out.radialAccelVar = f(d, "radialAccelVariance", 0);
  out.tangentialAccel = f(d, "tangentialAcceleration", 0);
  out.tangentialAccelVar = f(d, "tangentialAccelVariance", 0);
  out.maxRadius = f(d, "maxRadius", 0);
  out.maxRadiusVar = f(d, "maxRadiusVariance", 0);
  out.minRadius = f(d, "minRadius", 0);
  out.minRadiusVar = f(d, "minRadiusVariance", 0);
  out.rotatePerSecond = f(d, "rotatePerSecond", 0);
  out.rotatePerSecondVar = f(d, "rotatePerSecondVariance", 0);
  out.blendSource = whole(f(d, "blendFuncSource", 770));
  out.blendDestination = whole(f(d, "blendFuncDestination", 771));
  auto tex = d.find("textureFileName");
  if (tex != d.end()) out.textureFileName = tex->second.asString();
}

// On failure `out` keeps what it held, since it is reset only once the dictionary is known to be
// good.
bool loadParticleDescription(const std::string& file, ParticleDescription& out, std::string* error) {
  const Parsed<Value> parsed = plist::readPropertyList(file);
  if (!parsed.value) {
    if (error) *error = parsed.problem;
    return false;
  }
  const Value& root = *parsed.value;
  if (root.type() != Value::Type::Dictionary) {
    if (error) *error = "the property list is not a dictionary";
    return false;
  }
  std::string warning;
  readParticleDescription(root.asDictionary(), out, &warning);
  // The last argument marks this as a plain message, not a missing asset: the file was found and
  // is used.
  if (!warning.empty()) Files::instance().report("particles", file, warning, false);
  return true;
}

}  // namespace reef
