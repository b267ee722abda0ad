// The small pieces every screen builds with, kept once: a picture added to a
// parent, numbered file names, and the one-shot sound call.
//
// One rule for a missing picture: addSprite gives an empty stand-in sprite in
// its place (no texture, size 0 x 0, at the asked position and z), so the
// screen's members and layout stay and it plays on with a gap. The failed
// load is reported once per file by the file lookup (a message and an
// "asset_missing" event), however often the picture is asked for.
#pragma once

#include <string>
#include <vector>

#include "engine/base/math.h"

namespace reef {
class Node;
class Sprite;
}  // namespace reef

/// A sprite of `file` added to `parent` at `pos` (parent's space) and `z`;
/// an empty stand-in when the picture cannot be loaded. Null only without a
/// parent.
reef::Sprite* addSprite(reef::Node* parent, const std::string& file, reef::Vec2 pos, int z = 0);

/// `format` with each "%d" in turn replaced by the next number:
/// numbered("p5bg%d.png", 3) is "p5bg3.png", numbered("Hand%d_%d.png", 2, 4)
/// is "Hand2_4.png". A "%d" without a number left stays as it is.
std::string numbered(const std::string& format, int n);
std::string numbered(const std::string& format, int a, int b);

/// numbered(format, n) for n = first .. last (empty when last < first).
std::vector<std::string> numberedFiles(const std::string& format, int first, int last);

/// Plays the effect `file` once; its id, to stop it.
unsigned playSound(const std::string& file);
