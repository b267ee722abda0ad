// Skeleton JSON: any text is refused or gives a consistent skeleton (parents
// before children, indices in range), and a skeleton that loads can play each
// of its animations, be measured and be drawn.
#include <SDL.h>
#include <SDL_image.h>

#include <string>
#include <vector>

#include "engine/base/ref.h"
#include "engine/data/files.h"
#include "engine/data/skeleton_data.h"
#include "engine/data/texture.h"
#include "engine/render/renderer.h"
#include "engine/scene/skeleton_node.h"
#include "fuzz_support.h"

namespace {

// Feeds arbitrary text to the skeleton parser and takes whatever it accepts through the later
// stages of real use. The indices are checked first, then an atlas is generated from the skins'
// attachment paths, so binding has every region it asks for. The same bytes and that atlas go to
// the scratch folder and are loaded again as a node, whose animations are stepped and drawn by a
// software renderer. Refused text, or a path the atlas format can't carry, ends the run with 0; an
// inconsistency goes to fuzz::fail.
void checkConsistent(const reef::SkeletonData& s) {
  const int bones = static_cast<int>(s.bones.size()), slots = static_cast<int>(s.slots.size());
  // A parent of -1 means none. Any other parent needs a smaller index, so one forward pass meets
  // it before its children: bone 3 may hang on 0, 1 or 2, and bone 0 can hold only -1.
  for (int i = 0; i < bones; ++i)
    if (s.bones[i].parent < -1 || s.bones[i].parent >= i) fuzz::fail("bone parent out of order");
  for (const reef::SlotData& slot : s.slots)
    if (slot.bone < 0 || slot.bone >= bones) fuzz::fail("slot on a bone out of range");
  // A skin may list fewer slots than the skeleton has, but not more.
  for (const reef::SkinData& skin : s.skins)
    if (static_cast<int>(skin.slots.size()) > slots) fuzz::fail("skin with more slots than the skeleton");
  for (const reef::AnimationData& a : s.animations) {
    for (const reef::BoneTimeline& t : a.bones)
      if (t.bone < 0 || t.bone >= bones) fuzz::fail("bone timeline out of range");
    for (const reef::SlotTimeline& t : a.slots)
      if (t.slot < 0 || t.slot >= slots) fuzz::fail("slot timeline out of range");
  }
}

// A name the atlas text can carry as a region line.
bool atlasSafe(const std::string& name) {
  if (name.empty() || name.front() == ' ' || name.back() == ' ' || name.front() == '\t' ||
      name.back() == '\t')
    return false;
  // A colon would make the name look like a "key: value" line, and a line break would split it in
  // two.
  for (char c : name)
    if (c == ':' || c == '\n' || c == '\r' || c == '\0') return false;
  return true;
}

// The static flag limits this to one write per process, so later inputs count on the file still
// being in the scratch folder.
void writePagePicture() {
  static bool done = false;
  if (done) return;
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 16, 16, 32, SDL_PIXELFORMAT_RGBA32);
  if (!s) fuzz::fail("no surface");
  SDL_FillRect(s, nullptr, 0xff8040ffu);
  if (IMG_SavePNG(s, (fuzz::scratchDir() + "page.png").c_str()) != 0) fuzz::fail("cannot save page.png");
  SDL_FreeSurface(s);
  done = true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InputScope scope;
  const std::string text(reinterpret_cast<const char*>(data), size);
  reef::SkeletonData parsed;
  std::string error;
  if (!reef::parseSkeletonJson(text, 0.8f, parsed, &error)) {
    if (error.empty()) fuzz::fail("a refused skeleton gave no reason");
    return 0;
  }
  checkConsistent(parsed);

  // An atlas holding every region the skins name, then the node itself.
  std::string atlas = "page.png\nsize: 16,16\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n";
  std::vector<std::string> names;
  for (const reef::SkinData& skin : parsed.skins)
    for (const auto& slot : skin.slots)
      for (const auto& [key, att] : slot) {
        // The generated atlas could not hold this name and binding would fail for that alone, so
        // the input is dropped.
        if (!atlasSafe(att.path)) return 0;
        names.push_back(att.path);
      }
  // A path shared by several attachments is written once for each, with the same region: the whole
  // 16 x 16 page.
  for (const std::string& n : names) atlas += n + "\n  rotate: false\n  xy: 0, 0\n  size: 16, 16\n";
  reef::Atlas a;
  if (!reef::parseAtlas(atlas, a, &error)) fuzz::fail("the made-up atlas does not read: " + error);
  if (!reef::bindAtlas(parsed, a, &error))
    fuzz::fail("binding to an atlas with every region failed: " + error);

  writePagePicture();
  fuzz::writeScratch("f.json", data, size);
  fuzz::writeScratch("f.atlas", reinterpret_cast<const uint8_t*>(atlas.data()), atlas.size());
  reef::Files::instance().setResourceRoot(fuzz::scratchDir());

  reef::RefPtr<reef::SkeletonNode> node(reef::SkeletonNode::createWithFile("f.json", "f.atlas", 0.8f));
  if (!node) fuzz::fail("a skeleton that parses and binds did not load");
  static auto renderer = reef::makeSoftwareRenderer(64, 48, reef::Size(1024, 768));
  for (const reef::AnimationData& anim : parsed.animations) {
    // The animation is also queued unlooped behind its looping self, so the steps run with a
    // follower waiting on the track.
    if (!node->setAnimation(1, anim.name, true)) fuzz::fail("animation \"" + anim.name + "\" not found");
    node->addAnimation(1, anim.name, false, 0.25f);
    // No time, a normal frame, two big jumps and a normal frame again: about 3.53 s in total.
    for (float dt : {0.0f, 1.0f / 60, 0.5f, 3.0f, 1.0f / 60}) {
      node->step(dt);
      (void)node->getBoundingBox();
      renderer->beginFrame(reef::Color4B{0, 0, 0, 255});
      node->visit(*renderer, reef::AffineTransform::identity(), 1.0f);
      renderer->endFrame();
    }
  }
  node->setToSetupPose();
  node->updateWorldTransform();
  // Only a non-null result is asked for, so bones that share a name still pass.
  for (const reef::BoneData& b : parsed.bones)
    if (!node->findBone(b.name)) fuzz::fail("bone \"" + b.name + "\" not found");
  for (const reef::SlotData& s : parsed.slots)
    if (!node->findSlot(s.name)) fuzz::fail("slot \"" + s.name + "\" not found");
  return 0;
}
