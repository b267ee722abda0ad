// The resource manifest: every data file the game loads by name, with what the
// placeholder generator and the pack checker need to know about it.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tlpack {

enum class Kind { Picture, Skeleton, Atlas, Particles, Sound, LanguageTable, Font };

struct Entry {
  std::string name;
  Kind kind = Kind::Picture;
  nlohmann::json data;  ///< The whole manifest entry, for kind-specific fields.
};

struct Manifest {
  std::vector<Entry> entries;
  /// Entries of one kind, in manifest order.
  std::vector<const Entry*> ofKind(Kind k) const;
  const Entry* find(const std::string& name) const;
};

/// Reads and validates a manifest; false with a one-line reason on failure.
bool loadManifest(const std::string& path, Manifest& out, std::string& error);

/// Stable 32-bit hash of a name (FNV-1a); colours and motions derive from it.
uint32_t nameHash(const std::string& s);

}  // namespace tlpack
