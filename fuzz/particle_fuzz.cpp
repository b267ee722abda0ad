// Particle descriptions: any property-list text is refused or gives a system
// that emits, moves, stops, restarts and draws without fault, holding at most
// kMaxParticles particles whatever the file asks for (the limit itself is
// fuzzed: a larger count is clamped to it).
#include <cmath>
#include <string>

#include "engine/base/ref.h"
#include "engine/data/files.h"
#include "engine/data/particle_description.h"
#include "engine/data/value.h"
#include "engine/render/renderer.h"
#include "engine/scene/particle_system.h"
#include "fuzz_support.h"

// Reads each input twice, once straight into a description and once through a scratch file into a
// particle system, and checks that the two agree on the particle total. The system is then reset,
// stepped and drawn, stopped, and started again, with its live count checked against the total
// after each step of the first run and against the earlier count once stopped.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InputScope scope;
  const std::string text(reinterpret_cast<const char*>(data), size);
  reef::Value root;
  if (!reef::plist::parse(text, root)) return 0;
  reef::ParticleDescription desc;
  readParticleDescription(root.asDictionary(), desc);
  if (desc.maxParticles < 0) fuzz::fail("negative particle count");
  if (desc.maxParticles > reef::kMaxParticles) fuzz::fail("more particles than the limit");
  const float rate = desc.emissionRate();
  // Written as a negated comparison so that NaN fails as well as a negative rate.
  if (desc.life > 0 && !(rate >= 0)) fuzz::fail("emission rate is not a number");

  fuzz::writeScratch("f.plist", data, size);
  reef::Files::instance().setResourceRoot(fuzz::scratchDir());
  reef::RefPtr<reef::ParticleSystem> system(reef::ParticleSystem::create("f.plist"));
  if (root.type() != reef::Value::Type::Dictionary) {
    if (system) fuzz::fail("a property list without a dictionary made a system");
    return 0;
  }
  if (!system) fuzz::fail("a dictionary did not make a system");
  if (system->getTotalParticles() != static_cast<size_t>(desc.maxParticles))
    fuzz::fail("total particles differ from the description");

  // Static, so one renderer is built for the process and shared by all inputs.
  static auto renderer = reef::makeSoftwareRenderer(64, 48, reef::Size(1024, 768));
  auto frame = [&] {
    renderer->beginFrame(reef::Color4B{0, 0, 0, 255});
    system->visit(*renderer, reef::AffineTransform::identity(), 1.0f);
    renderer->endFrame();
  };
  system->resetSystem();
  // The steps mix ordinary frames with long stalls of 0.25 and 2 seconds, where many particles may
  // be born or die at once.
  for (float dt : {1.0f / 60, 1.0f / 60, 0.25f, 2.0f, 1.0f / 60}) {
    system->step(dt);
    if (system->getParticleCount() > system->getTotalParticles()) fuzz::fail("more particles than the total");
    (void)system->particlePositions();
    frame();
  }
  system->stopSystem();
  system->step(1.0f / 60);
  // Counted one step after the stop; from here particles may only die, so the next count can be
  // equal or lower.
  const size_t afterStop = system->getParticleCount();
  system->step(1.0f / 60);
  if (system->getParticleCount() > afterStop) fuzz::fail("a stopped system emitted");
  system->resetSystem();
  system->step(1.0f / 30);
  frame();
  return 0;
}
