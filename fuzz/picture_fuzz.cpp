// Pictures: whatever bytes a picture file holds, it is judged by its header
// before it is decoded, and a picture that loads (decoded at once or on first
// use) is within the limits: no side over the largest texture, no more
// pixels than the budget for one picture. A decoder asked for more memory than
// that trips the fuzzer's memory limit.
#include <string>
#include <vector>

#include "engine/data/files.h"
#include "engine/data/texture.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InputScope scope;
  const std::vector<unsigned char> bytes(data, data + size);
  const std::string problem = reef::pictureHeaderProblem(bytes, reef::kDefaultMaxTextureSide);
  fuzz::writeScratch("f.png", data, size);
  reef::Files::instance().setResourceRoot(fuzz::scratchDir());
  reef::TextureCache& cache = reef::TextureCache::instance();
  for (bool deferred : {false, true}) {
    cache.removeAllTextures();
    cache.setDeferredDecoding(deferred);
    reef::Texture* t = cache.addImage("f.png");
    if (!t) continue;
    if (!problem.empty()) fuzz::fail("a picture refused by its header loaded: " + problem);
    const long long w = t->width(), h = t->height();
    if (w <= 0 || h <= 0 || w > reef::kDefaultMaxTextureSide || h > reef::kDefaultMaxTextureSide ||
        w * h > reef::kMaxPicturePixels)
      fuzz::fail("a picture of " + std::to_string(w) + " x " + std::to_string(h) + " loaded");
    const reef::Image& image = t->image();  // decodes a deferred picture
    if (image.width() != w || image.height() != h) fuzz::fail("the decoded size differs from the header's");
  }
  cache.removeAllTextures();
  cache.setDeferredDecoding(false);
  return 0;
}
