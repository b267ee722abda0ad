// Text texture atlas: pages (one picture each) holding named regions, in the
// format that skeletal-animation editors write beside their ".json" files.
// Sizes and positions are page pixels, origin at the page's top-left corner.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/base/ref.h"

namespace reef {

class Texture;

/// Largest number an atlas may give (a coordinate or size, in page pixels).
inline constexpr long long kMaxAtlasNumber = 65536;
/// Most regions one atlas may hold.
inline constexpr size_t kMaxAtlasRegions = 65536;

struct AtlasPage {
  std::string name;          ///< Picture file name, relative to the atlas's folder.
  int width = 0, height = 0; ///< From "size:" (0 when absent).
  RefPtr<Texture> texture;   ///< Set by loadAtlas.
};

struct AtlasRegion {
  std::string name;
  int page = 0;               ///< Index into Atlas::pages.
  int x = 0, y = 0;           ///< Top-left corner of the region in the page.
  int width = 0, height = 0;  ///< Upright size of the packed picture.
  /// Stored turned 90 degrees counter-clockwise: it covers height x width
  /// pixels of the page.
  bool rotate = false;
  int originalWidth = 0, originalHeight = 0;  ///< Size before whitespace was stripped.
  int offsetX = 0, offsetY = 0;  ///< Packed picture's place in the original, from its bottom-left.
};

struct Atlas {
  std::vector<AtlasPage> pages;
  std::vector<AtlasRegion> regions;
  /// Index of the region called `name`, or -1.
  int findRegion(const std::string& name) const;
};

/// Parses atlas text. False (and the reason) when malformed.
bool parseAtlas(const std::string& text, Atlas& out, std::string* error = nullptr);

/// Reads the atlas resource `file` and loads its page pictures (beside it)
/// through the texture cache. False (and the reason) on any failure.
bool loadAtlas(const std::string& file, Atlas& out, std::string* error = nullptr);

}  // namespace reef
