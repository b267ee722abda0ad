// What renderers keep of an engine texture, hung on Texture::backendHandle
// and released with it: each accelerated renderer's upload (a GPU texture),
// and the picture as software drawing uses it, shared by every software
// renderer on any thread (the game's, the screenshot painters'). Engine-
// internal: nodes only see Renderer.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "engine/data/texture.h"
#include "engine/render/soft_picture.h"

namespace reef {

/// A texture's pixels as they were when shared; made into the software
/// renderer's form once, by whichever renderer first needs it, on any
/// thread (the decoded pixels go then). Never changed after.
class SharedPicture {
 public:
  SharedPicture(Image pixels, bool smooth, unsigned version)
      : smooth(smooth), version(version), pixels_(std::move(pixels)) {}
  /// Null for a picture of no size. Throws std::bad_alloc as allocation does
  /// (a later call tries again).
  std::shared_ptr<const SoftPicture> prepared() const;
  const bool smooth;
  const unsigned version;  ///< The texture's when shared.

 private:
  mutable std::once_flag once_;
  mutable Image pixels_;
  mutable std::shared_ptr<const SoftPicture> prepared_;
};

/// A renderer that keeps uploads of its own: told when a texture it drew
/// goes away first.
class UploadKeeper {
 public:
  virtual ~UploadKeeper() = default;
  virtual void forget(struct TextureBackends* backends) = 0;
};

struct TextureBackends {
  /// One renderer's own copy of the picture; freed with it.
  struct Upload {
    virtual ~Upload() = default;
    unsigned renderer = 0;  ///< The keeper's id.
    unsigned version = 0;   ///< The texture's when uploaded.
  };
  std::vector<std::unique_ptr<Upload>> uploads;
  std::shared_ptr<const SharedPicture> shared;

  /// The upload of keeper `renderer`, or null.
  Upload* uploadOf(unsigned renderer) const;
  /// Drops the upload of keeper `renderer`.
  void drop(unsigned renderer);
};

/// The backends of `texture`, hung on it at first use; null for a picture of
/// no size or one carrying someone else's handle (not ours to interpret).
TextureBackends* backendsOf(Texture* texture);

/// Keepers register under an id of their own while they live.
unsigned registerKeeper(UploadKeeper* keeper);
void unregisterKeeper(unsigned id);

/// The pixels of `texture` as they are now, for renderers on any thread:
/// shared once per version of them (the texture lets go of pixels it can
/// decode again); null for a picture of no size. Decodes them if need be.
std::shared_ptr<const SharedPicture> sharedPicture(Texture* texture);
/// True when `texture`'s pixels as they are now are shared already.
bool pictureShared(const Texture* texture);

}  // namespace reef
