// What tl_art draws: every manifest picture (and particle texture) found by
// its file name or by a recipe of a folder's pictures.json, every skeleton
// that has a rig folder, and what stays on the placeholder. See docs/art.md.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tools/pack/manifest.h"

namespace tlart {

struct PictureJob {
  std::string name;  ///< The manifest's file name ("Phase1_Tap.png").
  int width = 0, height = 0;
  std::filesystem::path source;  ///< The SVG.
  std::string element;           ///< Id of the element to fit into the picture; "" = the whole drawing.
  std::string css;               ///< Stylesheet laid over the source, expressions already replaced.
  std::string definedIn;         ///< Where the picture is defined, relative to the art folder.
  std::string place;             ///< First folder under the art folder ("bath").
};

struct RigJob {
  std::string skeleton, atlas, page;  ///< Output names: "Mermaid_Face.json", ".atlas", the page picture.
  int width = 0, height = 0;          ///< The manifest's skeleton size.
  std::filesystem::path svg, rig;     ///< <Skeleton>.svg and rig.json.
  std::string folder;                 ///< "rigs/Mermaid_Face", for messages.
  std::vector<std::string> bones, slots, animations;  ///< What the manifest requires.
};

struct Plan {
  std::vector<PictureJob> pictures;
  std::vector<RigJob> rigs;
  std::vector<std::string> fallback;         ///< Manifest pictures with no source, in manifest order.
  std::vector<std::string> placeholderRigs;  ///< Skeletons with no rig folder.
  std::vector<std::string> errors;           ///< One line each; any makes the run fail.
  std::vector<std::string> warnings;
};

/// Builds the plan from the manifest and the art folder. Never throws; every
/// problem is a line in plan.errors or plan.warnings.
Plan makePlan(const tlpack::Manifest& manifest, const std::filesystem::path& artRoot);

/// The owner prefix of a picture name: its leading letters and the digits
/// right after them when more follows ("Phase1_Tap.png" -> "Phase1",
/// "p2back.png" -> "p2", "bg12.png" -> "bg", "Zorvent Hand.png" -> "Zorvent").
std::string ownerPrefix(const std::string& name);

}  // namespace tlart
