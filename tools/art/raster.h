// Rendering with librsvg and cairo: a picture at its manifest size, and a rig
// (its atlas page, .atlas and skeleton .json) from the assembled drawing and
// rig.json. Safe to call from several threads at once (one handle each).
#pragma once

#include <string>
#include <vector>

#include "plan.h"

namespace tlart {

using Bytes = std::vector<unsigned char>;

/// Renders a picture into PNG bytes (straight, not premultiplied, RGBA).
/// False and one line naming the source on failure.
bool renderPicture(const PictureJob& job, Bytes& png, std::string& error);

struct RigFiles {
  Bytes page;                ///< The atlas page picture (PNG).
  std::string atlas, json;   ///< The .atlas and skeleton .json texts.
};

/// Builds a rig. False and one line naming the rig's folder on failure (an
/// element, bone, slot or animation missing, rig.json malformed, the result
/// refused by the engine's own skeleton and atlas loaders).
bool renderRig(const RigJob& job, RigFiles& out, std::string& error);

/// Encodes a premultiplied cairo ARGB32 image as a straight-alpha RGBA PNG.
bool encodeArgb32(const unsigned char* data, int width, int height, int stride, Bytes& png);

}  // namespace tlart
