// PNG writing for screenshots and saved pictures: fast compression (rows
// compressed in bands side by side), sizes close to a default encoder's.
#pragma once

#include <string>
#include <vector>

namespace reef {

class Image;

/// Encodes an RGBA image as PNG bytes.
bool encodePng(const Image& image, std::vector<unsigned char>& out);
/// Encodes and writes atomically; one message and false on failure.
/// `durable` as for Files::writeFileAtomically.
bool writePng(const Image& image, const std::string& path, bool durable = true);

}  // namespace reef
