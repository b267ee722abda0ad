/*
 * Ties renderer-side copies of a picture to a texture through its opaque handle and release
 * callback. sharedPicture reaches the record through backendsOf, which creates it on demand, while
 * pictureShared only looks. Each upload carries a keeper's id, which the release callback looks up
 * in the registry to find whom to tell. Only SharedPicture::prepared synchronises; the registry
 * and the record are reached without a lock.
 */
#include "engine/render/backends.h"

#include <algorithm>
#include <unordered_map>

namespace reef {

namespace {

std::unordered_map<unsigned, UploadKeeper*>& keepers() {
  static std::unordered_map<unsigned, UploadKeeper*> live;
  return live;
}

void releaseBackends(void* handle) {
  auto* backends = static_cast<TextureBackends*>(handle);
  for (const auto& u : backends->uploads) {
    // A keeper that has unregistered is skipped, so its uploads are simply freed below. forget
    // must not call drop on these backends, since this loop is still walking uploads.
    auto it = keepers().find(u->renderer);
    if (it != keepers().end()) it->second->forget(backends);
  }
  delete backends;  // the uploads with it
}

// Smoothing is compared as well as version because it is baked into the prepared form: switching
// it at version 3 still makes a new picture.
bool sharedIsCurrent(const TextureBackends& backends, const Texture* texture) {
  return backends.shared && backends.shared->version == texture->version &&
         backends.shared->smooth == texture->smoothSampling();
}

}  // namespace

std::shared_ptr<const SoftPicture> SharedPicture::prepared() const {
  std::call_once(once_, [this] {
    prepared_ = SoftPicture::make(pixels_, smooth);
    // Let go only after make returns: if it throws, call_once stays unset and the next call still
    // has the pixels.
    pixels_ = Image();
  });
  return prepared_;
}

TextureBackends::Upload* TextureBackends::uploadOf(unsigned renderer) const {
  for (const auto& u : uploads)
    if (u->renderer == renderer) return u.get();
  return nullptr;
}

void TextureBackends::drop(unsigned renderer) {
  uploads.erase(std::remove_if(uploads.begin(), uploads.end(), [&](const auto& u) { return u->renderer == renderer; }),
                uploads.end());
}

TextureBackends* backendsOf(Texture* texture) {
  if (!texture || texture->width() <= 0 || texture->height() <= 0) return nullptr;
  if (!texture->backendHandle) {
    texture->backendHandle = new TextureBackends();
    // The callback's address doubles as a type tag: the casts of backendHandle hold only while it
    // matches.
    texture->backendRelease = &releaseBackends;
  } else if (texture->backendRelease != &releaseBackends) {
    return nullptr;
  }
  return static_cast<TextureBackends*>(texture->backendHandle);
}

unsigned registerKeeper(UploadKeeper* keeper) {
  static unsigned next = 0;
  // Ids start at 1, so an upload left at the default 0 matches no keeper.
  keepers()[++next] = keeper;
  return next;
}

void unregisterKeeper(unsigned id) { keepers().erase(id); }

std::shared_ptr<const SharedPicture> sharedPicture(Texture* texture) {
  TextureBackends* backends = backendsOf(texture);
  if (!backends) return nullptr;
  // Replacing an outdated picture leaves renderers that still hold the old one unaffected; their
  // shared_ptr keeps it alive.
  if (!sharedIsCurrent(*backends, texture))
    backends->shared = std::make_shared<const SharedPicture>(texture->takePixels(), texture->smoothSampling(),
                                                             texture->version);
  return backends->shared;
}

bool pictureShared(const Texture* texture) {
  if (!texture || !texture->backendHandle || texture->backendRelease != &releaseBackends) return false;
  return sharedIsCurrent(*static_cast<const TextureBackends*>(texture->backendHandle), texture);
}

}  // namespace reef
