/*
 * Loads the JSON list of resource files into a Manifest and looks entries up by kind or name.
 * loadManifest() stores an entry only after checking it, so later readers can rely on a known
 * kind, a unique name and, for pictures, a positive size. ofKind() and find() return pointers into
 * entries, which stay valid only while that vector is unchanged.
 */
#include "manifest.h"

#include <fstream>
#include <set>
#include <sstream>

namespace tlpack {

namespace {
bool kindFromString(const std::string& s, Kind& k) {
  static const std::map<std::string, Kind> kinds = {
      {"picture", Kind::Picture},     {"skeleton", Kind::Skeleton},
      {"atlas", Kind::Atlas},         {"particles", Kind::Particles},
      {"sound", Kind::Sound},         {"language table", Kind::LanguageTable},
      {"font", Kind::Font}};
  auto it = kinds.find(s);
  if (it == kinds.end()) return false;
  k = it->second;
  return true;
}
}  // namespace

std::vector<const Entry*> Manifest::ofKind(Kind k) const {
  std::vector<const Entry*> out;
  for (const auto& e : entries)
    if (e.kind == k) out.push_back(&e);
  return out;
}

const Entry* Manifest::find(const std::string& name) const {
  for (const auto& e : entries)
    if (e.name == name) return &e;
  return nullptr;
}

bool loadManifest(const std::string& path, Manifest& out, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot open manifest " + path;
    return false;
  }
  nlohmann::json root;
  try {
    root = nlohmann::json::parse(in);
  } catch (const std::exception& ex) {
    error = "manifest " + path + " is not valid JSON: " + ex.what();
    return false;
  }
  if (!root.is_object() || !root.contains("files") || !root["files"].is_array()) {
    error = "manifest " + path + " has no \"files\" array";
    return false;
  }
  std::set<std::string> seen;
  // Cleared only once the root is accepted; a bad entry further on returns false with the earlier
  // ones already stored.
  out.entries.clear();
  for (const auto& j : root["files"]) {
    if (!j.is_object() || !j.contains("name") || !j["name"].is_string() || !j.contains("kind") ||
        !j["kind"].is_string()) {
      error = "manifest entry without a name or kind: " + j.dump();
      return false;
    }
    Entry e;
    e.name = j["name"].get<std::string>();
    if (!kindFromString(j["kind"].get<std::string>(), e.kind)) {
      error = "manifest entry \"" + e.name + "\" has an unknown kind";
      return false;
    }
    if (!seen.insert(e.name).second) {
      error = "manifest lists \"" + e.name + "\" twice";
      return false;
    }
    if (e.kind == Kind::Picture) {
      const auto& sz = j.value("size", nlohmann::json());
      // get<int> truncates, so a size of 0.5 becomes 0 and is refused.
      if (!sz.is_array() || sz.size() != 2 || !sz[0].is_number() || !sz[1].is_number() ||
          sz[0].get<int>() <= 0 || sz[1].get<int>() <= 0) {
        error = "picture \"" + e.name + "\" needs a positive size [w, h]";
        return false;
      }
    }
    e.data = j;
    out.entries.push_back(std::move(e));
  }
  return true;
}

uint32_t nameHash(const std::string& s) {
  uint32_t h = 2166136261u;
  // unsigned char keeps bytes from 0x80 up from being sign-extended into the upper bits, and the
  // multiplication wraps modulo 2^32. The string "a" hashes to 0xE40C292C.
  for (unsigned char c : s) {
    h ^= c;
    h *= 16777619u;
  }
  return h;
}

}  // namespace tlpack
