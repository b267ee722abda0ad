// Texture atlas text: any text is refused or gives pages and regions that
// hold together (each region on an existing page, inside the page's size
// when the page gives one), and an atlas whose pictures exist loads whole,
// unless a page without a size has a region outside its (8 x 8) picture.
#include <SDL.h>
#include <SDL_image.h>

#include <filesystem>
#include <set>
#include <string>

#include "engine/data/atlas.h"
#include "engine/data/files.h"
#include "engine/data/texture.h"
#include "fuzz_support.h"

namespace {

// A page name that can be a file of the scratch directory.
bool plainFileName(const std::string& name) {
  if (name.empty() || name.size() > 64 || name == "." || name == "..") return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
          c == '_' || c == '-'))
      return false;
  return true;
}

void writePicture(const std::string& name) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_RGBA32);
  if (!s) fuzz::fail("no surface");
  if (IMG_SavePNG(s, (fuzz::scratchDir() + name).c_str()) != 0) fuzz::fail("cannot save " + name);
  SDL_FreeSurface(s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InputScope scope;
  const std::string text(reinterpret_cast<const char*>(data), size);
  reef::Atlas atlas;
  std::string error;
  if (!reef::parseAtlas(text, atlas, &error)) {
    if (error.empty()) fuzz::fail("a refused atlas gave no reason");
    return 0;
  }
  if (atlas.pages.empty()) fuzz::fail("an atlas without pages was accepted");
  for (const reef::AtlasRegion& r : atlas.regions) {
    if (r.page < 0 || r.page >= static_cast<int>(atlas.pages.size())) fuzz::fail("region on no page");
    if (r.width < 0 || r.height < 0) fuzz::fail("negative region size accepted");
    if (r.originalWidth <= 0 && r.width > 0) fuzz::fail("original size left unset");
    const reef::AtlasPage& page = atlas.pages[r.page];
    const long long w = r.rotate ? r.height : r.width, h = r.rotate ? r.width : r.height;
    if (page.width > 0 && page.height > 0 &&
        (r.x < 0 || r.y < 0 || r.x + w > page.width || r.y + h > page.height))
      fuzz::fail("region \"" + r.name + "\" outside its page accepted");
    if (atlas.findRegion(r.name) < 0) fuzz::fail("region \"" + r.name + "\" cannot be found");
  }

  // With every page picture present the load must succeed.
  for (const reef::AtlasPage& page : atlas.pages)
    if (!plainFileName(page.name) || page.name == "f.atlas") return 0;
  std::set<std::string> pictures;
  for (const reef::AtlasPage& page : atlas.pages)
    if (pictures.insert(page.name).second) writePicture(page.name);
  fuzz::writeScratch("f.atlas", data, size);
  reef::Files::instance().setResourceRoot(fuzz::scratchDir());
  reef::Atlas loaded;
  const bool ok = reef::loadAtlas("f.atlas", loaded, &error);
  reef::TextureCache::instance().removeAllTextures();
  for (const std::string& name : pictures) std::filesystem::remove(fuzz::scratchDir() + name);
  bool outside = false;  // a region outside the picture of a page without a size
  for (const reef::AtlasRegion& r : atlas.regions) {
    const reef::AtlasPage& page = atlas.pages[r.page];
    const long long w = r.rotate ? r.height : r.width, h = r.rotate ? r.width : r.height;
    if ((page.width <= 0 || page.height <= 0) && (r.x < 0 || r.y < 0 || r.x + w > 8 || r.y + h > 8)) outside = true;
  }
  if (outside) {
    if (ok) fuzz::fail("a region outside its page's picture was accepted");
    if (error.find("outside its page") == std::string::npos) fuzz::fail("refused for another reason: " + error);
    return 0;
  }
  if (!ok) fuzz::fail("an atlas whose pictures exist did not load: " + error);
  for (const reef::AtlasPage& page : loaded.pages)
    if (!page.texture || page.width <= 0 || page.height <= 0) fuzz::fail("loaded page without its picture");
  return 0;
}
