/*
 * Decides what has to be drawn without drawing anything. makePlan collects the names and sizes the
 * manifest asks for, lists the art tree with scan, and expands each pictures.json into jobs. It
 * then walks the names in manifest order and settles each on a recipe, a same-named SVG or the
 * placeholder; recipes must be expanded before that walk, which gives their jobs a size. Skeletons
 * are matched to folders under rigs/ last. Problems become text lines in the Plan while the work
 * goes on, so one run can report many of them.
 */
#include "plan.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "expr.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace tlart {
namespace {

// Cuts at the last dot only, so "a.b.png" gives "a.b"; a name without a dot comes back whole.
std::string stem(const std::string& name) {
  auto dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string relPath(const fs::path& p, const fs::path& root) {
  std::error_code ec;
  fs::path r = fs::relative(p, root, ec);
  return ec ? p.string() : r.generic_string();
}

// Expects the forward slashes relPath produces. "bath/tap.svg" gives "bath"; a file directly in
// the art folder has no slash and gives ".".
std::string firstFolder(const std::string& rel) {
  auto slash = rel.find('/');
  return slash == std::string::npos ? "." : rel.substr(0, slash);
}

bool readText(const fs::path& p, std::string& out) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  out = s.str();
  return true;
}

// True when `p` lies inside `root` (both normalised), so a recipe cannot
// reach outside the art folder.
bool inside(const fs::path& p, const fs::path& root) {
  // Compares whole path components, not characters: with the root /x/art, the path /x/art2/a.svg
  // fails at "art2", although the text of the root is a prefix of it. The root itself counts as
  // inside.
  const fs::path a = p.lexically_normal(), b = root.lexically_normal();
  auto ai = a.begin();
  for (auto bi = b.begin(); bi != b.end(); ++bi, ++ai) {
    if (bi->empty()) continue;  // trailing slash
    if (ai == a.end() || *ai != *bi) return false;
  }
  return true;
}

// Turns a JSON variable into the Value that substitute works with. Anything that is neither a
// number nor a string is taken as its JSON text, so true becomes "true".
Value jsonValue(const json& v) {
  Value out;
  if (v.is_number()) {
    out.number = v.get<double>();
    return out;
  }
  out.text = v.is_string() ? v.get<std::string>() : v.dump();
  // A text that is a whole number ("12", "0.5") counts as that number.
  try {
    size_t used = 0;
    double d = std::stod(out.text, &used);
    // The whole text must be consumed: "12px" stops after two characters and stays text. stod
    // throws when it finds no number or one out of range, and the empty catch lets that case fall
    // through to text as well.
    if (used == out.text.size() && !out.text.empty()) {
      out.number = d;
      return out;
    }
  } catch (...) {
  }
  out.isNumber = false;
  return out;
}

struct Sources {
  std::map<std::string, fs::path> byName;  // "Phase1_Tap.png" -> its SVG
  std::vector<fs::path> svgs, recipeFiles;
  std::set<std::string> rigFolders;        // names of the folders under rigs/
};

Sources scan(const fs::path& root, Plan& plan) {
  Sources s;
  std::error_code ec;
  std::vector<fs::path> files;
  for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec)) files.push_back(it->path());
  }
  if (ec) plan.errors.push_back(root.string() + ": cannot read the art folder: " + ec.message());
  // Directory iteration has no defined order. Sorting makes the outcome repeatable: which of two
  // equal names is kept, which recipe counts as first, and the order of the messages.
  std::sort(files.begin(), files.end());
  const fs::path rigs = root / "rigs";
  for (const fs::path& f : files) {
    const std::string rel = relPath(f, root);
    // web/ is the web page's own pictures (its icons, drawn by the site's tools).
    if (firstFolder(rel) == "web") continue;
    if (f.filename() == "pictures.json") {
      s.recipeFiles.push_back(f);
      continue;
    }
    if (f.extension() != ".svg") continue;
    // rigs/<Skeleton>/<Skeleton>.svg is the rig's drawing, not a picture.
    if (f.parent_path().parent_path() == rigs && f.stem() == f.parent_path().filename()) continue;
    s.svgs.push_back(f);
    const std::string name = f.stem().string() + ".png";
    // emplace keeps the first path for a name, so a second tap.svg in another folder changes
    // nothing here but adds an error. It is already in svgs by then, so the unused check still
    // sees it.
    auto [it, added] = s.byName.emplace(name, f);
    if (!added)
      plan.errors.push_back(rel + ": the name " + f.filename().string() + " is already used by " +
                            relPath(it->second, root) + " (a name appears once in the tree)");
  }
  // Without a rigs folder the iterator only sets ec and the loop does not run. That is not
  // reported: every skeleton then simply becomes a placeholder.
  for (fs::directory_iterator it(rigs, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_directory()) s.rigFolders.insert(it->path().filename().string());
  return s;
}

}  // namespace

std::string ownerPrefix(const std::string& name) {
  const std::string s = stem(name);
  size_t i = 0;
  while (i < s.size() && std::isalpha(static_cast<unsigned char>(s[i]))) ++i;
  size_t j = i;
  while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
  // A name that starts with no letter has no prefix to cut, so its whole stem is the owner.
  if (i == 0) return s;
  return j < s.size() ? s.substr(0, j) : s.substr(0, i);
}

Plan makePlan(const tlpack::Manifest& manifest, const fs::path& artRootIn) {
  Plan plan;
  const fs::path artRoot = fs::absolute(artRootIn).lexically_normal();

  // Every picture the pack needs, at its size: the pictures, then the
  // particle textures (each once).
  std::vector<std::string> order;
  std::map<std::string, std::pair<int, int>> sizes;
  // Records a name once, with the first size seen. An entry whose size is not a two-element array
  // is skipped without a message, and a recipe for that name is later refused as unknown.
  auto need = [&](const std::string& name, const json& size) {
    if (sizes.count(name) || !size.is_array() || size.size() != 2) return;
    sizes[name] = {size[0].get<int>(), size[1].get<int>()};
    order.push_back(name);
  };
  for (const auto* e : manifest.ofKind(tlpack::Kind::Picture)) need(e->name, e->data.value("size", json()));
  for (const auto* e : manifest.ofKind(tlpack::Kind::Particles)) {
    const json tex = e->data.value("texture", json::object());
    if (tex.contains("name")) need(tex["name"].get<std::string>(), tex.value("size", json()));
  }

  std::error_code ec;
  if (!fs::is_directory(artRoot, ec)) {
    // A missing art folder is a warning, not an error: the plan is complete and valid, with
    // everything listed under the placeholder.
    plan.warnings.push_back(artRoot.string() + ": there is no art folder; everything stays on the placeholder");
    plan.fallback = order;
    for (const auto* e : manifest.ofKind(tlpack::Kind::Skeleton)) plan.placeholderRigs.push_back(e->name);
    return plan;
  }
  Sources src = scan(artRoot, plan);
  std::set<fs::path> used;  // SVGs some picture is drawn from
  std::map<std::string, PictureJob> recipes;

  for (const fs::path& file : src.recipeFiles) {
    const std::string rel = relPath(file, artRoot);
    std::string text;
    json doc;
    if (!readText(file, text)) {
      plan.errors.push_back(rel + ": cannot be read");
      continue;
    }
    try {
      doc = json::parse(text);
    } catch (const std::exception& ex) {
      plan.errors.push_back(rel + ": not JSON: " + ex.what());
      continue;
    }
    const json templates = doc.value("templates", json::object());
    const json pictures = doc.value("pictures", json::object());
    if (!templates.is_object() || !pictures.is_object()) {
      plan.errors.push_back(rel + ": \"templates\" and \"pictures\" must be objects");
      continue;
    }
    for (const auto& [key, entryIn] : pictures.items()) {
      const std::string where = rel + ": " + key;
      if (!entryIn.is_object()) {
        plan.errors.push_back(where + ": a recipe must be an object");
        continue;
      }
      // The template's fields, with the entry's own over them (vars merged).
      json r = json::object();
      if (entryIn.contains("template")) {
        const std::string t = entryIn["template"].is_string() ? entryIn["template"].get<std::string>() : "";
        if (!templates.contains(t) || !templates[t].is_object()) {
          plan.errors.push_back(where + ": unknown template \"" + t + "\"");
          continue;
        }
        r = templates[t];
      }
      // Must be read before the loop below, which overwrites r["vars"] with the entry's own
      // object. Template vars {a: 1, b: 2} under entry vars {b: 3} give {a: 1, b: 3}; the other
      // fields are replaced whole.
      json vars = r.value("vars", json::object());
      for (const auto& [k, v] : entryIn.items()) r[k] = v;
      const json ownVars = entryIn.value("vars", json::object());
      for (const auto& [k, v] : ownVars.items()) vars[k] = v;
      // Runs on the merged recipe, so a misspelt field in a template is reported for each entry
      // that uses the template.
      for (const auto& [k, v] : r.items())
        if (k != "source" && k != "element" && k != "css" && k != "frames" && k != "template" && k != "vars")
          plan.warnings.push_back(where + ": unknown field \"" + k + "\" is ignored");
      if (!r.contains("source") || !r["source"].is_string()) {
        plan.errors.push_back(where + ": the recipe names no source");
        continue;
      }

      // Without frames both stay 0, so the loop below runs exactly once, with n = 0, i = 0, count
      // = 1 and t = 0.
      int first = 0, last = 0;
      const bool framed = r.contains("frames");
      if (framed) {
        const json& f = r["frames"];
        if (!f.is_array() || f.size() != 2 || !f[0].is_number_integer() || !f[1].is_number_integer() ||
            f[0].get<int>() > f[1].get<int>()) {
          plan.errors.push_back(where + ": \"frames\" must be [first, last] whole numbers, first <= last");
          continue;
        }
        first = f[0].get<int>();
        last = f[1].get<int>();
        // Frames without %d would all get the same name. The check also guarantees that the find
        // in the frame loop has a position to replace.
        if (key.find("%d") == std::string::npos) {
          plan.errors.push_back(where + ": a recipe with frames needs %d in its name");
          continue;
        }
      } else if (key.find("%d") != std::string::npos) {
        plan.errors.push_back(where + ": a name with %d needs \"frames\"");
        continue;
      }

      Vars base;
      for (const auto& [k, v] : vars.items()) base[k] = jsonValue(v);
      const int count = last - first + 1;
      for (int n = first; n <= last; ++n) {
        std::string name = key;
        if (framed) name.replace(name.find("%d"), 2, std::to_string(n));
        Vars v = base;
        // The built-in variables are set last and replace recipe vars of the same name.
        v["n"] = Value{true, double(n), ""};
        v["i"] = Value{true, double(n - first), ""};
        v["count"] = Value{true, double(count), ""};
        // t starts at 0 and stays below 1: frames [1, 4] give 0, 0.25, 0.5 and 0.75. The cast of n
        // - first to double keeps this from being an integer division.
        v["t"] = Value{true, double(n - first) / count, ""};
        PictureJob job;
        job.name = name;
        job.definedIn = rel;
        job.place = firstFolder(rel);
        std::string source, why;
        if (!substitute(r["source"].get<std::string>(), v, source, why) ||
            !substitute(r.value("element", std::string()), v, job.element, why) ||
            !substitute(r.value("css", std::string()), v, job.css, why)) {
          plan.errors.push_back(rel + ": " + name + ": " + why);
          // Leaves the whole recipe after the first failed expression, so a bad one gives a single
          // line instead of one per frame. The checks further down use continue, since they can
          // fail for one frame and pass for the next.
          break;
        }
        // Sources are relative to the folder of their pictures.json. Normalising folds any ".."
        // before the inside check and gives the same spelling as the paths in `used`.
        job.source = (file.parent_path() / source).lexically_normal();
        if (!sizes.count(name)) {
          plan.errors.push_back(rel + ": " + name + ": names an unknown picture (not in the manifest)");
          continue;
        }
        if (!inside(job.source, artRoot)) {
          plan.errors.push_back(rel + ": " + name + ": the source " + source + " lies outside the art folder");
          continue;
        }
        if (!fs::is_regular_file(job.source, ec)) {
          plan.errors.push_back(rel + ": " + name + ": the source " + source + " is missing");
          continue;
        }
        // The first definition stays, in sorted file order, and later ones are errors.
        if (recipes.count(name)) {
          plan.errors.push_back(rel + ": " + name + ": already defined in " + recipes[name].definedIn);
          continue;
        }
        // Must come before the move on the next line, which empties job.source.
        used.insert(job.source);
        recipes[name] = std::move(job);
      }
    }
  }

  for (const std::string& name : order) {
    const auto [w, h] = sizes[name];
    // A recipe wins over an SVG that merely has the right name. Its job has no size until here,
    // because the expansion above only checks that the manifest knows the name.
    auto r = recipes.find(name);
    if (r != recipes.end()) {
      r->second.width = w;
      r->second.height = h;
      plan.pictures.push_back(r->second);
      continue;
    }
    auto f = src.byName.find(name);
    if (f == src.byName.end()) {
      plan.fallback.push_back(name);
      continue;
    }
    PictureJob job;
    job.name = name;
    job.width = w;
    job.height = h;
    job.source = f->second;
    job.definedIn = relPath(f->second, artRoot);
    job.place = firstFolder(job.definedIn);
    used.insert(f->second);
    plan.pictures.push_back(std::move(job));
  }
  // (Unless something is broken already: an unread recipe leaves its
  // sources unused, and one line says why.)
  for (const fs::path& svg : src.svgs)
    if (plan.errors.empty() && !used.count(svg.lexically_normal()))
      plan.warnings.push_back(relPath(svg, artRoot) + ": no manifest picture has this name and no recipe uses it");

  // Rigs: rigs/<Skeleton>/ with <Skeleton>.svg and rig.json.
  std::set<std::string> skeletons;
  for (const auto* e : manifest.ofKind(tlpack::Kind::Skeleton)) {
    const std::string sk = stem(e->name);
    skeletons.insert(sk);
    // No folder means the rig has not been drawn and is a placeholder. A folder that exists but
    // lacks one of its two files is an error instead, and lands in neither list.
    if (!src.rigFolders.count(sk)) {
      plan.placeholderRigs.push_back(e->name);
      continue;
    }
    RigJob job;
    job.skeleton = e->name;
    job.atlas = e->data.value("atlas", sk + ".atlas");
    job.page = e->data.value("rig", json::object()).value("page", sk + ".png");
    const json size = e->data.value("size", json::array({0, 0}));
    job.width = size[0].get<int>();
    job.height = size[1].get<int>();
    job.folder = "rigs/" + sk;
    job.svg = artRoot / "rigs" / sk / (sk + ".svg");
    job.rig = artRoot / "rigs" / sk / "rig.json";
    for (const char* key : {"bones", "slots", "animations"}) {
      // The first letter is enough to choose the list, as the three keys start with b, s and a. A
      // new key needs its own case here, or it would fall into animations.
      auto& list = key[0] == 'b' ? job.bones : key[0] == 's' ? job.slots : job.animations;
      for (const auto& v : e->data.value(key, json::array())) list.push_back(v.get<std::string>());
    }
    bool complete = true;
    for (const fs::path& p : {job.svg, job.rig})
      if (!fs::is_regular_file(p, ec)) {
        plan.errors.push_back(job.folder + ": " + p.filename().string() + " is missing");
        complete = false;
      }
    if (complete) plan.rigs.push_back(std::move(job));
  }
  // The reverse check: a rig folder that no skeleton claims would otherwise be ignored without a
  // word.
  for (const std::string& folder : src.rigFolders)
    if (!skeletons.count(folder))
      plan.warnings.push_back("rigs/" + folder + ": no skeleton of the manifest has this name");
  return plan;
}

}  // namespace tlart
