#include "engine/data/atlas.h"

#include <cstdlib>
#include <sstream>

#include "engine/data/files.h"
#include "engine/data/texture.h"

namespace reef {

namespace {

std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// "a, b, c" -> integers; false when a part is not a whole number.
bool parseInts(const std::string& value, std::vector<int>& out) {
  out.clear();
  std::stringstream ss(value);
  std::string part;
  while (std::getline(ss, part, ',')) {
    std::string t = trim(part);
    if (t.empty()) return false;
    char* end = nullptr;
    long v = std::strtol(t.c_str(), &end, 10);
    if (*end != '\0') return false;
    out.push_back(static_cast<int>(v));
  }
  return !out.empty();
}

bool fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

bool regionProperty(AtlasRegion& r, const std::string& key, const std::string& value,
                    std::string* error) {
  std::vector<int> v;
  auto need = [&](size_t n) {
    if (!parseInts(value, v) || v.size() < n)
      return fail(error, "bad value '" + value + "' for '" + key + "' in region '" + r.name + "'");
    return true;
  };
  if (key == "rotate") {
    if (value == "true") r.rotate = true;
    else if (value == "false") r.rotate = false;
    else if (parseInts(value, v) && v.size() == 1 && (v[0] == 0 || v[0] == 90)) r.rotate = v[0] == 90;
    else return fail(error, "unsupported rotation '" + value + "' in region '" + r.name + "'");
  } else if (key == "xy") {
    if (!need(2)) return false;
    r.x = v[0]; r.y = v[1];
  } else if (key == "size") {
    if (!need(2)) return false;
    r.width = v[0]; r.height = v[1];
  } else if (key == "bounds") {
    if (!need(4)) return false;
    r.x = v[0]; r.y = v[1]; r.width = v[2]; r.height = v[3];
  } else if (key == "orig") {
    if (!need(2)) return false;
    r.originalWidth = v[0]; r.originalHeight = v[1];
  } else if (key == "offset") {
    if (!need(2)) return false;
    r.offsetX = v[0]; r.offsetY = v[1];
  } else if (key == "offsets") {
    if (!need(4)) return false;
    r.offsetX = v[0]; r.offsetY = v[1]; r.originalWidth = v[2]; r.originalHeight = v[3];
  }
  // index, split, pad and anything newer are not needed for drawing.
  return true;
}

bool finishRegion(AtlasRegion& r, const Atlas& atlas, std::string* error) {
  if (r.width < 0 || r.height < 0) return fail(error, "negative size in region '" + r.name + "'");
  if (r.originalWidth <= 0) r.originalWidth = r.width;
  if (r.originalHeight <= 0) r.originalHeight = r.height;
  const AtlasPage& page = atlas.pages[r.page];
  int w = r.rotate ? r.height : r.width, h = r.rotate ? r.width : r.height;
  if (page.width > 0 && page.height > 0 &&
      (r.x < 0 || r.y < 0 || r.x + w > page.width || r.y + h > page.height))
    return fail(error, "region '" + r.name + "' lies outside its page '" + page.name + "'");
  return true;
}

}  // namespace

int Atlas::findRegion(const std::string& name) const {
  for (size_t i = 0; i < regions.size(); ++i)
    if (regions[i].name == name) return static_cast<int>(i);
  return -1;
}

bool parseAtlas(const std::string& text, Atlas& out, std::string* error) {
  out = Atlas();
  std::stringstream in(text);
  std::string raw;
  bool expectPage = true;
  AtlasRegion* region = nullptr;
  int lineNo = 0;
  while (std::getline(in, raw)) {
    ++lineNo;
    std::string line = trim(raw);
    if (line.empty()) {
      if (region && !finishRegion(*region, out, error)) return false;
      region = nullptr;
      expectPage = true;
      continue;
    }
    size_t colon = line.find(':');
    if (expectPage) {
      if (colon != std::string::npos && !out.pages.empty())
        return fail(error, "line " + std::to_string(lineNo) + ": expected a page picture name");
      if (colon != std::string::npos)
        return fail(error, "line " + std::to_string(lineNo) + ": the atlas does not start with a page");
      AtlasPage page;
      page.name = line;
      out.pages.push_back(page);
      expectPage = false;
      continue;
    }
    if (colon == std::string::npos) {
      if (region && !finishRegion(*region, out, error)) return false;
      AtlasRegion r;
      r.name = line;
      r.page = static_cast<int>(out.pages.size()) - 1;
      out.regions.push_back(r);
      region = &out.regions.back();
      continue;
    }
    std::string key = trim(line.substr(0, colon)), value = trim(line.substr(colon + 1));
    if (region) {
      if (!regionProperty(*region, key, value, error)) return false;
    } else if (key == "size") {
      std::vector<int> v;
      if (!parseInts(value, v) || v.size() < 2 || v[0] <= 0 || v[1] <= 0)
        return fail(error, "bad page size '" + value + "' for page '" + out.pages.back().name + "'");
      out.pages.back().width = v[0];
      out.pages.back().height = v[1];
    }
  }
  if (region && !finishRegion(*region, out, error)) return false;
  if (out.pages.empty()) return fail(error, "no page in the atlas");
  return true;
}

bool loadAtlas(const std::string& file, Atlas& out, std::string* error) {
  auto text = Files::instance().readText(file);
  if (!text) return fail(error, "file not found");
  if (!parseAtlas(*text, out, error)) return false;
  std::string dir;
  size_t slash = file.find_last_of('/');
  if (slash != std::string::npos) dir = file.substr(0, slash + 1);
  for (AtlasPage& page : out.pages) {
    std::string name = dir + page.name;
    if (!Files::instance().exists(name)) return fail(error, "page picture '" + name + "' not found");
    Texture* t = TextureCache::instance().addImage(name);
    if (!t) return fail(error, "page picture '" + name + "' cannot be decoded");
    page.texture = t;
    if (page.width <= 0 || page.height <= 0) {
      page.width = t->width();
      page.height = t->height();
    }
  }
  return true;
}

}  // namespace reef
