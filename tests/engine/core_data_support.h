// Helpers of the data tests: a file's bytes, and hand-made PNG files
// (png_pieces.h).
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "media_pieces.h"
#include "png_pieces.h"

namespace coretest {

/// The whole file (empty when it cannot be read).
inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace coretest
