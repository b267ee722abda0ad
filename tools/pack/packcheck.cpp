// tl_packcheck: checks a resource directory against the manifest and lists
// every problem, one per line: missing files, pictures that do not decode,
// skeletons lacking a named bone, slot or animation, atlases lacking a region
// an attachment needs, particle files that cannot be read, empty sounds, an
// incomplete language table and fonts that cannot be resolved.
//
//   tl_packcheck [--manifest FILE] DIR
//
// Exit status: 0 when the pack is complete, 1 when anything is wrong, 2 when
// the manifest or the arguments are unusable.
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

#include "manifest.h"
#include "plist_reader.h"

namespace fs = std::filesystem;
using nlohmann::json;

#ifndef TL_MANIFEST_PATH
// Fallback for when the build defines no path; being relative, it is looked up from the working
// directory.
#define TL_MANIFEST_PATH "resources/manifest.json"
#endif

namespace tlpack {
namespace {

// Walks the manifest once and prints each problem as it is found, counting them for the exit
// status. A file that cannot be parsed ends the checks of its own entry only, and the walk goes on
// to the next one. The manifest is held by reference and must outlive the object.
class Checker {
 public:
  Checker(const Manifest& m, fs::path dir, std::vector<std::string> titleKeys)
      : man_(m), dir_(std::move(dir)), titleKeys_(std::move(titleKeys)) {}

  int run() {
    // Has to come first: it fills decoded_, which decode() then reads on this thread while the
    // entries are checked.
    predecodePictures();
    for (const auto& e : man_.entries) {
      // Fonts are handled before the existence test because checkFont() adds the extension to the
      // name itself and may accept an installed font outside the pack.
      if (e.kind == Kind::Font) {
        checkFont(e);
        continue;
      }
      if (!isFile(e.name)) {
        problem("missing " + kindName(e.kind) + ": " + e.name);
        continue;
      }
      ++checked_[e.kind];
      switch (e.kind) {
        case Kind::Picture: checkPicture(e.name); break;
        case Kind::Skeleton: checkSkeleton(e); break;
        case Kind::Atlas: break;  // checked with its skeleton
        case Kind::Particles: checkParticles(e.name); break;
        case Kind::Sound: checkSound(e.name); break;
        case Kind::LanguageTable: checkLanguageTable(e); break;
        case Kind::Font: break;
      }
    }
    if (problems_ == 0) {
      std::cout << "tl_packcheck: " << dir_.string() << " is complete: " << checked_[Kind::Picture] << " pictures, "
                << checked_[Kind::Skeleton] << " skeletons, " << checked_[Kind::Particles] << " particle files, "
                << checked_[Kind::Sound] << " sounds, " << checked_[Kind::LanguageTable] << " language table, "
                << fonts_ << " fonts\n";
      return 0;
    }
    std::cout << "tl_packcheck: " << problems_ << (problems_ == 1 ? " problem" : " problems") << " in "
              << dir_.string() << "\n";
    return 1;
  }

 private:
  static std::string kindName(Kind k) {
    switch (k) {
      case Kind::Picture: return "picture";
      case Kind::Skeleton: return "skeleton";
      case Kind::Atlas: return "atlas";
      case Kind::Particles: return "particle file";
      case Kind::Sound: return "sound";
      case Kind::LanguageTable: return "language table";
      case Kind::Font: return "font";
    }
    return "file";
  }

  void problem(const std::string& line) {
    ++problems_;
    std::cout << line << "\n";
  }

  bool isFile(const std::string& name) const {
    std::error_code ec;
    // The error_code overload turns a failed lookup into false instead of an exception.
    return fs::is_regular_file(dir_ / name, ec);
  }

  // Leaves out untouched when the file cannot be opened. checkSkeleton() ignores the result and
  // relies on that: the empty text then fails to parse and is reported there. Binary mode keeps
  // carriage returns, which checkAtlas() strips itself.
  bool readText(const std::string& name, std::string& out) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
  }

  /// Decodes a picture; "" when fine, else the reason.
  std::string decode(const std::string& name) const {
    // Finds the pictures decoded up front; an atlas page or particle texture that the manifest
    // does not list as a picture is decoded on demand.
    if (auto it = decoded_.find(name); it != decoded_.end()) return it->second;
    return decodeNow(name);
  }

  // Runs on the worker threads, so it only reads dir_ and leaves storing the result to its caller.
  std::string decodeNow(const std::string& name) const {
    SDL_Surface* s = IMG_Load((dir_ / name).string().c_str());
    if (!s) return IMG_GetError();
    bool empty = s->w <= 0 || s->h <= 0;
    SDL_FreeSurface(s);
    return empty ? "it has no pixels" : "";
  }

  /// Decoding dominates the run time, so the manifest's pictures are decoded
  /// up front on a few threads (each decode is independent).
  void predecodePictures() {
    std::vector<std::string> names;
    for (const auto* e : man_.ofKind(Kind::Picture))
      if (isFile(e->name)) names.push_back(e->name);
    std::vector<std::string> results(names.size());
    std::atomic<size_t> next{0};
    auto worker = [&]() {
      // fetch_add gives each index to exactly one thread, so every slot of results has a single
      // writer and needs no lock. With three names and four threads, at least one thread draws an
      // index of 3 or more at once and stops.
      for (size_t i; (i = next.fetch_add(1)) < names.size();) results[i] = decodeNow(names[i]);
    };
    // hardware_concurrency() may return 0, which becomes 1 here; 16 is capped to 4.
    unsigned n = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
    std::vector<std::thread> pool;
    for (unsigned i = 0; i < n; ++i) pool.emplace_back(worker);
    for (auto& t : pool) t.join();
    // Filled after the joins, as std::map does not allow concurrent inserts.
    for (size_t i = 0; i < names.size(); ++i) decoded_[names[i]] = results[i];
  }

  void checkPicture(const std::string& name) {
    std::string why = decode(name);
    if (!why.empty()) problem("cannot decode picture " + name + ": " + why);
  }

  void checkSound(const std::string& name) {
    std::error_code ec;
    // On failure file_size returns the largest value rather than 0, so ec is tested as well. The
    // left operand is evaluated first and has set ec by then.
    if (fs::file_size(dir_ / name, ec) == 0 || ec) problem("empty sound file: " + name);
  }

  void checkFont(const Entry& e) {
    for (const char* ext : {".ttf", ".TTF", ".otf", ".ttc"}) {
      if (isFile(e.name + ext) || isFile("fonts/" + e.name + ext)) {
        ++fonts_;
        return;
      }
    }
    // Fallbacks are used as written, not joined to dir_. The first that exists settles the matter,
    // so a font is counted once.
    for (const auto& f : e.data.value("fallbacks", json::array())) {
      std::error_code ec;
      if (f.is_string() && fs::is_regular_file(f.get<std::string>(), ec)) {
        ++fonts_;
        return;
      }
    }
    problem("cannot resolve font \"" + e.name + "\": no " + e.name + ".ttf in the pack and no installed fallback");
  }

  void checkSkeleton(const Entry& e) {
    std::string text;
    json sk;
    readText(e.name, text);
    try {
      sk = json::parse(text);
    } catch (const std::exception& ex) {
      problem("cannot read skeleton " + e.name + ": not valid JSON (" + std::string(ex.what()) + ")");
      return;
    }
    std::set<std::string> bones, slots, anims;
    for (const auto& b : sk.value("bones", json::array()))
      if (b.is_object() && b.contains("name") && b["name"].is_string()) bones.insert(b["name"].get<std::string>());
    for (const auto& s : sk.value("slots", json::array()))
      if (s.is_object() && s.contains("name") && s["name"].is_string()) slots.insert(s["name"].get<std::string>());
    if (sk.contains("animations") && sk["animations"].is_object())
      for (const auto& [k, v] : sk["animations"].items()) anims.insert(k);
    // Each name the manifest entry lists under field must be in have; an absent field asks for
    // nothing. Every missing name gets its own line.
    auto require = [&](const char* what, const char* field, const std::set<std::string>& have) {
      for (const auto& n : e.data.value(field, json::array()))
        if (!have.count(n.get<std::string>()))
          problem("skeleton " + e.name + " lacks the " + what + " \"" + n.get<std::string>() + "\"");
    };
    require("bone", "bones", bones);
    require("slot", "slots", slots);
    require("animation", "animations", anims);
    // Runs even when names were missing above, since the regions needed depend only on the skins.
    checkAtlas(e, sk);
  }

  /// Region names the skeleton's region attachments need (both skin layouts).
  static std::set<std::string> neededRegions(const json& sk) {
    std::set<std::string> need;
    auto addSkin = [&](const json& attachmentsBySlot) {
      if (!attachmentsBySlot.is_object()) return;
      for (const auto& [slot, atts] : attachmentsBySlot.items()) {
        if (!atts.is_object()) continue;
        for (const auto& [key, a] : atts.items()) {
          if (!a.is_object()) continue;
          // An attachment without a type counts as a region; other types ask for nothing here.
          std::string type = a.value("type", "region");
          if (type != "region") continue;
          // path wins over name, and name over the key. Under the key "arm", {"name": "arm_l"}
          // needs "arm_l"; adding "path": "parts/arm" makes it "parts/arm". The set merges regions
          // shared between skins.
          need.insert(a.value("path", a.value("name", key)));
        }
      }
    };
    if (!sk.contains("skins")) return need;
    const json& skins = sk["skins"];
    // Skins come either as an object mapping skin names to slots, or as an array whose items hold
    // their slots under "attachments".
    if (skins.is_object()) {
      for (const auto& [name, s] : skins.items()) addSkin(s);
    } else if (skins.is_array()) {
      for (const auto& s : skins)
        if (s.is_object()) addSkin(s.value("attachments", json::object()));
    }
    return need;
  }

  void checkAtlas(const Entry& e, const json& sk) {
    const std::string atlas = e.data.value("atlas", "");
    if (atlas.empty() || !isFile(atlas)) return;  // a missing atlas is reported as missing
    std::string text;
    readText(atlas, text);
    std::set<std::string> regions;
    std::istringstream in(text);
    std::string line;
    // A blank line ends a page, so the next line that is neither indented nor a property names a
    // page picture, and later ones name regions. For "hero.png", "size: 64,64", "arm", "  rotate:
    // false", the first is the page, "arm" the only region, and the other two are skipped.
    // Starting at true lets the file begin without a blank line.
    bool expectPage = true;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // Besides marking the page break, this skips empty lines, so line[0] below exists.
      if (line.find_first_not_of(" \t") == std::string::npos) {
        expectPage = true;
        continue;
      }
      if (line[0] == ' ' || line[0] == '\t' || line.find(':') != std::string::npos) continue;  // a property
      if (expectPage) {
        expectPage = false;
        if (!isFile(line)) problem("atlas " + atlas + " names a page picture that is missing: " + line);
        else if (std::string why = decode(line); !why.empty())
          problem("cannot decode atlas page " + line + " of " + atlas + ": " + why);
        continue;
      }
      regions.insert(line);
    }
    for (const auto& r : neededRegions(sk))
      if (!regions.count(r))
        problem("atlas " + atlas + " lacks the region \"" + r + "\" that skeleton " + e.name + " needs");
  }

  void checkParticles(const std::string& name) {
    std::string text, why;
    json pl;
    readText(name, text);
    if (!readPlist(text, pl, why)) {
      problem("cannot read particle file " + name + ": " + why);
      return;
    }
    if (!pl.is_object()) {
      problem("cannot read particle file " + name + ": the root is not a dictionary");
      return;
    }
    for (const char* key : {"maxParticles", "particleLifespan"}) {
      if (!pl.contains(key) || !pl[key].is_number()) {
        problem("cannot read particle file " + name + ": no number under \"" + key + "\"");
        return;
      }
    }
    std::string tex = pl.value("textureFileName", "");
    // Embedded image data takes precedence: when it is a non-empty string, a texture file named
    // beside it is not looked up. Without it, the named file must exist and decode.
    bool embedded = pl.contains("textureImageData") && pl["textureImageData"].is_string() &&
                    !pl["textureImageData"].get<std::string>().empty();
    if (tex.empty() && !embedded) {
      problem("particle file " + name + " names no texture");
    } else if (!tex.empty() && !embedded) {
      if (!isFile(tex)) problem("particle file " + name + " uses the texture " + tex + ", which is missing");
      else if (std::string w = decode(tex); !w.empty())
        problem("cannot decode texture " + tex + " of particle file " + name + ": " + w);
    }
  }

  void checkLanguageTable(const Entry& e) {
    std::string text, why;
    json pl;
    readText(e.name, text);
    if (!readPlist(text, pl, why) || !pl.is_object()) {
      // why is empty when the text was parsed but its root has the wrong type, so that reason is
      // supplied here.
      problem("cannot read language table " + e.name + ": " + (why.empty() ? "the root is not a dictionary" : why));
      return;
    }
    // The manifest entry may set the number of languages; 60 applies when it does not.
    const int languages = e.data.value("languages", 60);
    std::vector<std::string> keys = {"Loading . . ."};
    for (const auto& k : titleKeys_)
      if (!k.empty()) keys.push_back(k);
    for (const auto& k : keys) {
      if (!pl.contains(k) || !pl[k].is_array()) {
        problem("language table " + e.name + " lacks the key \"" + k + "\"");
        continue;
      }
      const json& arr = pl[k];
      int strings = 0;
      for (const auto& v : arr) strings += v.is_string() ? 1 : 0;
      // The array needs at least one element per language, and all of them must be strings. With
      // 60 languages, 61 strings pass, while 59 strings and a number fail and are reported as 59
      // texts.
      if (int(arr.size()) < languages || strings != int(arr.size()))
        problem("language table " + e.name + ": key \"" + k + "\" has " + std::to_string(strings) +
                " texts, fewer than the " + std::to_string(languages) + " languages");
    }
  }

  const Manifest& man_;
  fs::path dir_;
  std::vector<std::string> titleKeys_;
  int problems_ = 0, fonts_ = 0;
  // operator[] creates a zero on first use, so a kind absent from the manifest prints as 0 in the
  // summary.
  std::map<Kind, int> checked_;
  std::map<std::string, std::string> decoded_;  // picture -> "" or why it does not decode
};

int run(int argc, char** argv) {
  std::string manifest = TL_MANIFEST_PATH, dir;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // A trailing --manifest without a value falls through to the next branch and gets the usage
    // text. When several directories are given, the last one is used.
    if (a == "--manifest" && i + 1 < argc) manifest = argv[++i];
    else if (!a.empty() && a[0] == '-') {
      std::cerr << "usage: tl_packcheck [--manifest FILE] DIR\n";
      return 2;
    } else dir = a;
  }
  if (dir.empty()) {
    std::cerr << "usage: tl_packcheck [--manifest FILE] DIR\n";
    return 2;
  }
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    std::cerr << "tl_packcheck: " << dir << " is not a directory\n";
    return 2;
  }
  Manifest man;
  std::string err;
  if (!loadManifest(manifest, man, err)) {
    std::cerr << "tl_packcheck: " << err << "\n";
    return 2;
  }
  std::vector<std::string> titles;
#ifdef TL_TITLE_KEY_1
  // The three macros must be defined together, as only the first is tested. Without them the
  // language table is checked for the loading text alone.
  titles = {TL_TITLE_KEY_1, TL_TITLE_KEY_2, TL_TITLE_KEY_3};
#endif
  // man lives until this function returns, which covers the reference the Checker keeps.
  return Checker(man, dir, titles).run();
}

}  // namespace
}  // namespace tlpack

int main(int argc, char** argv) { return tlpack::run(argc, argv); }
