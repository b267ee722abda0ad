// Particle emitter loaded from a ".plist" description (the key set that common
// particle editors export: gravity and radius modes, emission rate, duration
// with -1 for ever, life, speed, angle, sizes, colours with variances, texture
// by file name, source position). See docs/formats.md.
#pragma once

#include <string>
#include <vector>

#include "engine/scene/node.h"

namespace reef {

class Texture;
struct ParticleDescription;  // engine/data/particle_description.h

class ParticleSystem : public Node {
 public:
  /// Null (one message naming the file and the reason) when the file is
  /// missing or malformed. The node's position starts at the file's source
  /// position; the system starts emitting when it enters the running scene.
  static ParticleSystem* create(const std::string& plistFile);
  ParticleSystem();
  ~ParticleSystem() override;
  bool initWithFile(const std::string& plistFile);

  void resetSystem();  ///< Restarts emission from the beginning (live particles cleared).
  void stopSystem();   ///< Stops emitting; live particles finish their lives.
  bool isActive() const { return active_; }
  size_t getParticleCount() const;
  const std::string& getFile() const { return file_; }
  /// Total particles the system can hold (from the file).
  size_t getTotalParticles() const;
  float getDuration() const;
  /// Where the live particles are, in the system's own space.
  std::vector<Vec2> particlePositions() const;

  /// Advances the simulation (called by the director's particle phase). A
  /// stopped system with no live particle costs nothing.
  void step(float dt);

  void onEnter() override;
  void onExit() override;
  void draw(Renderer& renderer, const AffineTransform& world, float opacity) override;

  struct Particle;

 private:
  std::string file_;
  struct Impl;
  Impl* impl_ = nullptr;
  bool active_ = false;
};

}  // namespace reef
