// PNG writing for screenshots and saved pictures: fast compression (rows
// compressed in bands side by side), sizes close to a default encoder's.
#pragma once

#include <string>
#include <vector>

#include "engine/data/texture.h"
#include "engine/render/raster.h"

namespace reef {

/// Encodes an RGBA image as PNG bytes.
bool encodePng(const Image& image, std::vector<unsigned char>& out);
/// Encodes premultiplied ARGB pixels (a software renderer's) as PNG bytes,
/// row by row, without a straight copy of the whole frame. Throws
/// std::bad_alloc as allocation does.
bool encodePng(const RasterTarget& pixels, std::vector<unsigned char>& out);
/// Encodes and writes atomically; one message and false on failure.
/// `durable` as for Files::writeFileAtomically.
bool writePng(const Image& image, const std::string& path, bool durable = true);
/// Writes what encodePng made (empty: it failed) as writePng does, saying
/// nothing: what went wrong ("" when nothing did), for a caller that reports
/// elsewhere (a thread other than the game's).
std::string writePngBytes(const std::vector<unsigned char>& bytes, const std::string& path, bool durable);

}  // namespace reef
