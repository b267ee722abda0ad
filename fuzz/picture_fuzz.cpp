// Pictures: whatever bytes a picture file holds, it is judged by its header
// before it is decoded, and a picture that loads (decoded at once or on first
// use) is within the limits: no side over the largest texture, no more
// pixels than the budget for one picture. A decoder asked for more memory than
// that trips the fuzzer's memory limit. What the fast PNG reader takes,
// SDL2_image reads to the same pixels.
#include <SDL.h>
#include <SDL_image.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/data/files.h"
#include "engine/data/png_read.h"
#include "engine/data/texture.h"
#include "fuzz_support.h"

namespace {

void sameAsTheGeneralDecoder(const uint8_t* data, size_t size) {
  int w = 0, h = 0;
  std::vector<uint8_t> fast;
  if (!reef::readCommonPng(data, size, reef::kMaxPicturePixels, w, h, fast)) return;
  SDL_Surface* loaded = IMG_Load_RW(SDL_RWFromConstMem(data, int(size)), 1);
  if (!loaded) fuzz::fail("the fast reader took a picture SDL2_image refuses");
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(loaded);
  if (!rgba) return;  // out of memory in SDL: nothing to compare
  bool same = rgba->w == w && rgba->h == h;
  for (int y = 0; same && y < h; ++y)
    same = std::memcmp(static_cast<const uint8_t*>(rgba->pixels) + y * rgba->pitch, fast.data() + size_t(y) * w * 4,
                       size_t(w) * 4) == 0;
  SDL_FreeSurface(rgba);
  if (!same) fuzz::fail("the fast reader's pixels differ from SDL2_image's");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InputScope scope;
  sameAsTheGeneralDecoder(data, size);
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
