// The commonest pictures (PNG, 8 bits a channel, RGB or RGBA, not interlaced)
// read with a whole-buffer inflater: several times faster than the general
// decoder, most of whose time goes on inflating long runs a byte at a time.
// The general decoder's verdict stands for every other picture, and for any
// file in which this reader finds something amiss, but two faults every
// decoder refuses: rows the data cannot fill and a row filter that does not
// exist. Those are refused here, before a second decoder makes a second
// picture of the size the header claims (and prints its own line).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace reef {

/// The eight bytes every PNG file starts with.
inline constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

/// False where the build has no fast reader (readCommonPng always declines).
bool haveFastPngReader();

/// Decodes `bytes` into RGBA8 pixels (top row first) when they are such a PNG
/// and everything in it checks out (chunk checksums, the compressed stream,
/// its exact size, the row filters); false otherwise, leaving `rgba` empty:
/// nothing is decided then, the general decoder is to be asked, unless
/// `damaged` (when given) is set: the data fills fewer rows than the header
/// says, or a row names a filter that does not exist, and no decoder can read it.
/// `maxPixels`: larger pictures are declined too.
bool readCommonPng(const unsigned char* bytes, size_t size, long long maxPixels, int& width, int& height,
                   std::vector<uint8_t>& rgba, bool* damaged = nullptr);

}  // namespace reef
