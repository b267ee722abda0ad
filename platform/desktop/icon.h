// The window's icon, drawn here so that every pack (the placeholder one or a
// studio's) gets the same: a crescent moon over a wave on a rounded square.
#pragma once

#include <cstdint>
#include <vector>

namespace player {

/// `size` x `size` pixels, rows top to bottom, each 0xAARRGGBB (straight
/// alpha); outside the rounded square the pixels are transparent.
std::vector<uint32_t> drawWindowIcon(int size);

}  // namespace player
