/*
 * Emits, moves and draws the particles that a description file defines. initWithFile() fills an
 * Impl with the description, the texture and the live particles; entering the scene registers the
 * system with the scheduler. step() emits, ages, moves and drops particles, and draw() turns those
 * left into quads. active_ governs emission only, so after stopSystem() the particles already out
 * live to their end. Positions are in the node's own space, so moving the node carries its
 * particles along. impl_ is null until a load succeeds, and the methods that read it allow for
 * that.
 */
#include "engine/scene/particle_system.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/base/event_log.h"
#include "engine/base/random.h"
#include "engine/data/files.h"
#include "engine/data/particle_description.h"
#include "engine/data/texture.h"
#include "engine/render/renderer.h"
#include "engine/runtime/director.h"
#include "engine/runtime/scheduler.h"

namespace reef {

// One live particle. The rates of change are fixed at birth, so move() needs no start or end
// values from the description. dir is a velocity, not a unit direction.
struct ParticleSystem::Particle {
  Vec2 pos;  ///< In the system's own space.
  float r = 1, g = 1, b = 1, a = 1;
  float dr = 0, dg = 0, db = 0, da = 0;  ///< Per second.
  float size = 0, deltaSize = 0;
  float rotation = 0, deltaRotation = 0;  ///< Degrees clockwise.
  float life = 0;
  // Gravity mode.
  Vec2 dir;
  float radialAccel = 0, tangentialAccel = 0;
  // Radius mode.
  float angle = 0, degreesPerSecond = 0, radius = 0, deltaRadius = 0;  ///< Radians.
};

struct ParticleSystem::Impl {
  ParticleDescription desc;
  std::vector<Particle> particles;
  float emitCounter = 0;
  float elapsed = 0;
  RefPtr<Texture> texture;
  bool pendingStart = true;  ///< Announce on the first frame that emits.

  static float rnd() { return Random::instance().range(-1.0f, 1.0f); }

  void addParticle() {
    const ParticleDescription& d = desc;
    Particle p;
    // A life of 0 or less becomes 0. The rates below then stay 0 instead of dividing by it, and
    // the particle is dropped in the same step that emits it.
    p.life = std::max(0.0f, d.life + d.lifeVar * rnd());
    // One draw after the other: the order of a call's arguments differs
    // between compilers, and a seed must place the particles alike everywhere.
    const float offsetY = d.sourceVarY * rnd();
    const float offsetX = d.sourceVarX * rnd();
    p.pos = Vec2(offsetX, offsetY);
    auto channel = [](float start, float startVar, float end, float endVar, float life, float& v, float& dv) {
      // Both ends are clamped before the rate is taken: start 1, end 0 and life 2 give -0.5 per
      // second.
      v = std::clamp(start + startVar * rnd(), 0.0f, 1.0f);
      float e = std::clamp(end + endVar * rnd(), 0.0f, 1.0f);
      dv = life > 0 ? (e - v) / life : 0;
    };
    channel(d.startColor.r, d.startColorVar.r, d.endColor.r, d.endColorVar.r, p.life, p.r, p.dr);
    channel(d.startColor.g, d.startColorVar.g, d.endColor.g, d.endColorVar.g, p.life, p.g, p.dg);
    channel(d.startColor.b, d.startColorVar.b, d.endColor.b, d.endColorVar.b, p.life, p.b, p.db);
    channel(d.startColor.a, d.startColorVar.a, d.endColor.a, d.endColorVar.a, p.life, p.a, p.da);
    p.size = std::max(0.0f, d.startSize + d.startSizeVar * rnd());
    // With a negative end size, deltaSize keeps its 0 and the particle its starting size.
    if (d.endSize >= 0) {
      float end = std::max(0.0f, d.endSize + d.endSizeVar * rnd());
      p.deltaSize = p.life > 0 ? (end - p.size) / p.life : 0;
    }
    p.rotation = d.startSpin + d.startSpinVar * rnd();
    float endSpin = d.endSpin + d.endSpinVar * rnd();
    p.deltaRotation = p.life > 0 ? (endSpin - p.rotation) / p.life : 0;
    const float angle = degToRad(d.angle + d.angleVar * rnd());
    if (d.mode == ParticleDescription::Mode::Gravity) {
      const float speed = d.speed + d.speedVar * rnd();
      p.dir = Vec2(std::cos(angle) * speed, std::sin(angle) * speed);
      p.radialAccel = d.radialAccel + d.radialAccelVar * rnd();
      p.tangentialAccel = d.tangentialAccel + d.tangentialAccelVar * rnd();
    } else {
      // The radius runs from the maximum to the minimum over the particle's life. The source
      // offset drawn above is overwritten in this mode.
      p.radius = d.maxRadius + d.maxRadiusVar * rnd();
      const float end = d.minRadius + d.minRadiusVar * rnd();
      p.deltaRadius = p.life > 0 ? (end - p.radius) / p.life : 0;
      p.angle = angle;
      // Converted to radians per second, since move() adds it to an angle in radians.
      p.degreesPerSecond = degToRad(d.rotatePerSecond + d.rotatePerSecondVar * rnd());
      p.pos = Vec2(-std::cos(p.angle) * p.radius, -std::sin(p.angle) * p.radius);
    }
    particles.push_back(p);
  }

  void move(Particle& p, float dt) const {
    if (desc.mode == ParticleDescription::Mode::Gravity) {
      Vec2 radial;
      const float len = p.pos.length();
      // Skipped at the emitter's exact position, where there is no outward direction and the
      // division would give NaN. The tangent is the radial turned a quarter counterclockwise: (1,
      // 0) gives (0, 1).
      if (len > 0) radial = Vec2(p.pos.x / len, p.pos.y / len);
      Vec2 tangential(-radial.y, radial.x);
      Vec2 accel = radial * p.radialAccel + tangential * p.tangentialAccel + Vec2(desc.gravityX, desc.gravityY);
      // Velocity changes first and the new one moves the particle: with dir (0, 50), only gravity
      // (0, -100) acting and dt 0.1, dir becomes (0, 40) and the particle rises by 4.
      p.dir += accel * dt;
      p.pos += p.dir * dt;
    } else {
      p.angle += p.degreesPerSecond * dt;
      p.radius += p.deltaRadius * dt;
      p.pos = Vec2(-std::cos(p.angle) * p.radius, -std::sin(p.angle) * p.radius);
    }
    p.r += p.dr * dt;
    p.g += p.dg * dt;
    p.b += p.db * dt;
    p.a += p.da * dt;
    p.size = std::max(0.0f, p.size + p.deltaSize * dt);
    p.rotation += p.deltaRotation * dt;
  }
};

namespace {

// Drawn in place of a missing particle picture: a soft-edged white disc.
Texture* fallbackDisc() {
  static RefPtr<Texture> disc;
  if (!disc) {
    const int n = 16;
    Image image(n, n);
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        float dx = x + 0.5f - n / 2.0f, dy = y + 0.5f - n / 2.0f;
        // The distance to the rim, clamped to 0..1, becomes the alpha: pixel (7, 7) is opaque, (0,
        // 7) gets 8 - 7.52 = 0.48, stored as 123, and the corners get 0.
        float edge = std::clamp(n / 2.0f - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
        image.setPixel(x, y, Color4B{255, 255, 255, uint8_t(std::lround(edge * 255))});
      }
    Texture* t = Texture::createWithImage(std::move(image));
    disc = t;
    if (t) t->release();  // the RefPtr holds it
  }
  return disc.get();
}

}  // namespace

ParticleSystem* ParticleSystem::create(const std::string& plistFile) {
  ParticleSystem* p = new ParticleSystem();
  if (p->initWithFile(plistFile)) {
    p->autorelease();
    return p;
  }
  delete p;
  return nullptr;
}

ParticleSystem::ParticleSystem() = default;

ParticleSystem::~ParticleSystem() { delete impl_; }

bool ParticleSystem::initWithFile(const std::string& plistFile) {
  if (!Node::init()) return false;
  // Built aside and installed only after the description has loaded, so a failed reload leaves the
  // current effect as it was.
  auto impl = std::make_unique<Impl>();
  std::string why;
  if (!loadParticleDescription(plistFile, impl->desc, &why)) {
    Files::instance().report("particles", plistFile, why);
    return false;
  }
  const std::string& name = impl->desc.textureFileName;
  std::string dir;
  size_t slash = plistFile.find_last_of('/');
  if (slash != std::string::npos) dir = plistFile.substr(0, slash + 1);
  Texture* texture = nullptr;
  if (!name.empty()) {
    Files& files = Files::instance();
    // The description's own folder comes first: for fx/fire.plist naming spark.png, fx/spark.png
    // is used if it exists, otherwise spark.png. A missing picture is reported but does not fail
    // the load.
    if (!dir.empty() && files.exists(dir + name)) texture = TextureCache::instance().addImage(dir + name);
    else if (files.exists(name)) texture = TextureCache::instance().addImage(name);
  }
  if (!texture) {
    Files::instance().report("particles", plistFile, "texture '" + name + "' missing; drawing white discs", false);
    texture = fallbackDisc();
  }
  impl->texture = texture;
  delete impl_;
  impl_ = impl.release();
  file_ = plistFile;
  // Loading moves the node to the described source, so a caller's own position must be set
  // afterwards.
  setPosition(impl_->desc.sourceX, impl_->desc.sourceY);
  active_ = true;
  impl_->pendingStart = true;
  return true;
}

// Drops the live particles and starts over; the next step announces the effect again.
void ParticleSystem::resetSystem() {
  if (!impl_) return;
  active_ = true;
  impl_->elapsed = 0;
  impl_->emitCounter = 0;
  impl_->particles.clear();
  impl_->pendingStart = true;
}

// Ends emission only. A start that no step has announced yet is cancelled as well.
void ParticleSystem::stopSystem() {
  if (!impl_) return;
  active_ = false;
  impl_->emitCounter = 0;
  impl_->pendingStart = false;
}

size_t ParticleSystem::getParticleCount() const { return impl_ ? impl_->particles.size() : 0; }

size_t ParticleSystem::getTotalParticles() const { return impl_ ? size_t(impl_->desc.maxParticles) : 0; }

std::vector<Vec2> ParticleSystem::particlePositions() const {
  std::vector<Vec2> out;
  if (impl_)
    for (const Particle& p : impl_->particles) out.push_back(p.pos);
  return out;
}

float ParticleSystem::getDuration() const { return impl_ ? impl_->desc.duration : 0.0f; }

void ParticleSystem::step(float dt) {
  if (!impl_ || (!active_ && impl_->particles.empty())) return;  // finished: nothing to do
  if (dt < 0) dt = 0;
  Impl& s = *impl_;
  if (active_) {
    if (s.pendingStart) {
      s.pendingStart = false;
      EventLog::instance().emit("particles", {{"file", file_}, {"x", double(getPositionX())}, {"y", double(getPositionY())}});
    }
    const float rate = s.desc.emissionRate();
    const size_t total = size_t(s.desc.maxParticles);
    if (rate > 0) {
      const float interval = 1.0f / rate;
      // Time is saved up only below the cap, so a long wait at the cap causes no burst later. At
      // rate 50 the interval is 0.02: from 0, a dt of 0.05 emits two particles and carries 0.01
      // over.
      if (s.particles.size() < total) s.emitCounter += dt;
      while (s.particles.size() < total && s.emitCounter > interval) {
        s.addParticle();
        s.emitCounter -= interval;
      }
    }
    s.elapsed += dt;
    // With a negative duration, emission goes on until stopSystem() is called.
    if (s.desc.duration >= 0 && s.elapsed > s.desc.duration) stopSystem();
  }
  // Particles emitted just above age by the full dt too. Expired ones are not moved and are erased
  // together after the loop, which keeps the others in order of emission.
  for (Particle& p : s.particles) {
    p.life -= dt;
    if (p.life > 0) s.move(p, dt);
  }
  s.particles.erase(std::remove_if(s.particles.begin(), s.particles.end(), [](const Particle& p) { return p.life <= 0; }),
                    s.particles.end());
}

void ParticleSystem::onEnter() {
  Node::onEnter();
  Director::instance().getScheduler().addParticleSystem(this);
}

void ParticleSystem::onExit() {
  Director::instance().getScheduler().removeParticleSystem(this);
  Node::onExit();
}

void ParticleSystem::draw(Renderer& renderer, const AffineTransform& world, float opacity) {
  if (!impl_ || impl_->particles.empty() || opacity <= 0) return;
  Texture* texture = impl_->texture.get();
  if (!texture) return;
  const float tw = float(texture->width()), th = float(texture->height());
  const bool additive = impl_->desc.additive();
  for (const Particle& p : impl_->particles) {
    if (p.size <= 0 || p.a <= 0) continue;
    const float rad = degToRad(p.rotation);
    const float c = std::cos(rad), s = std::sin(rad);
    // Centre at the particle, turned clockwise, scaled from the picture to its size.
    AffineTransform local;
    // Each axis has its own factor, so a picture of any shape fills a square: size 32 with a 64x16
    // texture gives 0.5 and 2.
    const float kx = p.size / tw, ky = p.size / th;
    local.a = c * kx;
    local.b = -s * kx;
    local.c = s * ky;
    local.d = c * ky;
    const Vec2 half(tw / 2, th / 2);
    local.tx = p.pos.x - (local.a * half.x + local.c * half.y);
    local.ty = p.pos.y - (local.b * half.x + local.d * half.y);
    Quad q;
    q.world = world * local;
    q.width = tw;
    q.height = th;
    q.source = Rect(0, 0, tw, th);
    // Adding rates step by step can carry a channel slightly outside 0..1, which would not fit in
    // uint8_t after scaling, hence the clamp.
    q.color = Color3B{uint8_t(std::lround(std::clamp(p.r, 0.0f, 1.0f) * 255)),
                      uint8_t(std::lround(std::clamp(p.g, 0.0f, 1.0f) * 255)),
                      uint8_t(std::lround(std::clamp(p.b, 0.0f, 1.0f) * 255))};
    q.opacity = opacity * std::clamp(p.a, 0.0f, 1.0f);
    q.additive = additive;
    renderer.drawQuad(texture, q);
  }
}

}  // namespace reef
