// Hand-made PNG files, for the data tests and the damaged packs of
// tl_hostile: chunks with their checksums, small pictures stored without
// compression.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace coretest::png {

inline uint32_t crc32Of(const std::string& bytes) {
  uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    c ^= b;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  }
  return c ^ 0xFFFFFFFFu;
}

inline std::string be32(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

inline std::string chunk(const std::string& type, const std::string& data) {
  return be32(uint32_t(data.size())) + type + data + be32(crc32Of(type + data));
}

inline const std::string kSignature("\x89PNG\r\n\x1a\n", 8);

/// The header chunk of a w x h picture.
inline std::string header(uint32_t w, uint32_t h, int depth = 8, int colourType = 6) {
  return chunk("IHDR", be32(w) + be32(h) + char(depth) + char(colourType) + '\0' + '\0' + '\0');
}

/// A PNG of `rows` (each already `w` pixels of the colour type's bytes),
/// stored without compression, with any extra chunks (PLTE, tRNS) before the data.
inline std::string makePng(int w, int h, int depth, int colourType, const std::vector<std::string>& rows,
                           const std::string& extra = "") {
  std::string raw;
  for (const std::string& row : rows) raw += '\0' + row;  // filter: none
  std::string z = "\x78\x01";
  z += '\x01';  // one final stored block
  z += char(raw.size() & 0xFF);
  z += char(raw.size() >> 8);
  z += char(~raw.size() & 0xFF);
  z += char((~raw.size() >> 8) & 0xFF);
  z += raw;
  uint32_t a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  z += be32(b << 16 | a);
  return kSignature + header(uint32_t(w), uint32_t(h), depth, colourType) + extra + chunk("IDAT", z) +
         chunk("IEND", "");
}

}  // namespace coretest::png
