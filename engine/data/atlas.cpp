/*
 * Turns atlas text into pages and named regions, then attaches a texture to each page. parseAtlas
 * reads line by line, handing a region's "key: value" lines to regionProperty and closing the
 * region with finishRegion, which fills defaults and checks it against its page. loadAtlas gets
 * the parsed atlas through a cache, copies it and loads the pictures into the copy. Failures pass
 * through fail, which stores the reason, and a failed call can leave the output partly filled.
 */
#include "engine/data/atlas.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "engine/data/files.h"
#include "engine/data/parsed_cache.h"
#include "engine/data/texture.h"

namespace reef {

namespace {

// Names and values in messages: a short prefix in single quotes.
std::string named(const std::string& text) { return quotePrefix(text, 40, '\''); }

// Also strips '\r', so lines ending in "\r\n" read the same as plain ones and a line of blanks
// counts as empty.
std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// "a, b, c" -> integers; false when a part is not a whole number within
// +-kMaxAtlasNumber.
bool parseInts(const std::string& value, std::vector<int>& out) {
  // An empty value yields no parts and is refused by the final check. "1,,2" fails on its empty
  // middle part, while "1,2," passes as two numbers because getline gives no part after a trailing
  // comma.
  out.clear();
  std::stringstream ss(value);
  std::string part;
  while (std::getline(ss, part, ',')) {
    std::string t = trim(part);
    if (t.empty()) return false;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
    // otherwise refuse a good number.
    errno = 0;
    const long long v = std::strtoll(t.c_str(), &end, 10);
    // Text left after the digits, as in "12px", is refused. The range check also makes the cast to
    // int lossless.
    if (*end != '\0' || errno == ERANGE || v > kMaxAtlasNumber || v < -kMaxAtlasNumber) return false;
    out.push_back(static_cast<int>(v));
  }
  return !out.empty();
}

// Returns false so that a caller can record the reason and leave in one statement; error may be
// null.
bool fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

// Applies one property line to the region. Unknown keys are accepted and ignored; a known key with
// a bad value fails the parse. Signs are not checked here, since offsets may be negative;
// finishRegion and fitsPage judge the rest.
bool regionProperty(AtlasRegion& r, const std::string& key, const std::string& value,
                    std::string* error) {
  std::vector<int> v;
  // Fills v and asks for at least n numbers, which makes the v[...] reads below valid. Extra
  // numbers are ignored.
  auto need = [&](size_t n) {
    if (!parseInts(value, v) || v.size() < n)
      return fail(error, "bad value " + named(value) + " for " + named(key) + " in region " +
                             named(r.name) + " (whole numbers up to " + std::to_string(kMaxAtlasNumber) +
                             ")");
    return true;
  };
  if (key == "rotate") {
    if (value == "true") r.rotate = true;
    else if (value == "false") r.rotate = false;
    else if (parseInts(value, v) && v.size() == 1 && (v[0] == 0 || v[0] == 90)) r.rotate = v[0] == 90;
    else return fail(error, "unsupported rotation " + named(value) + " in region " + named(r.name));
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

// The region inside a page of width x height pixels? (64-bit sums: the parts
// are within +-kMaxAtlasNumber, so nothing overflows.)
bool fitsPage(const AtlasRegion& r, long long width, long long height) {
  // Width and height are stored upright, so a turned region swaps them: 100 x 40 with rotate
  // covers 40 x 100 page pixels.
  const long long w = r.rotate ? r.height : r.width, h = r.rotate ? r.width : r.height;
  return r.x >= 0 && r.y >= 0 && r.x + w <= width && r.y + h <= height;
}

std::string outsidePage(const AtlasRegion& r, const AtlasPage& page, long long width, long long height) {
  return "region " + named(r.name) + " (" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " +
         std::to_string(r.width) + " x " + std::to_string(r.height) + (r.rotate ? ", turned" : "") +
         ") lies outside its page " + named(page.name) + " of " + std::to_string(width) + " x " +
         std::to_string(height);
}

// Runs once a region's lines have all been read, because its properties may come in any order.
bool finishRegion(AtlasRegion& r, const Atlas& atlas, std::string* error) {
  if (r.width < 0 || r.height < 0) return fail(error, "negative size in region " + named(r.name));
  // Without an original size nothing was stripped, so the packed size stands in for it. This must
  // precede the comparison below, which would refuse the default 0.
  if (r.originalWidth <= 0) r.originalWidth = r.width;
  if (r.originalHeight <= 0) r.originalHeight = r.height;
  // The packed picture is a part of the original: a smaller original would
  // stretch it past its attachment.
  if (r.originalWidth < r.width || r.originalHeight < r.height)
    return fail(error, "region " + named(r.name) + " is larger than its original size");
  const AtlasPage& page = atlas.pages[r.page];
  // A page without a size still has 0 x 0 here; loadAtlas checks its regions once the picture's
  // size is known.
  if (page.width > 0 && page.height > 0 && !fitsPage(r, page.width, page.height))
    return fail(error, outsidePage(r, page, page.width, page.height));
  return true;
}

}  // namespace

// Linear search; when a name occurs twice, the first region wins.
int Atlas::findRegion(const std::string& name) const {
  for (size_t i = 0; i < regions.size(); ++i)
    if (regions[i].name == name) return static_cast<int>(i);
  return -1;
}

bool parseAtlas(const std::string& text, Atlas& out, std::string* error) {
  out = Atlas();
  // A byte-order mark (editors on some systems write one) is not part of the first page's name.
  std::stringstream in(text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? text.substr(3) : text);
  std::string raw;
  bool expectPage = true;
  // Points into out.regions, which may move its elements when it grows. It is therefore finished
  // before a push_back and set anew right after it.
  AtlasRegion* region = nullptr;
  int lineNo = 0;
  while (std::getline(in, raw)) {
    ++lineNo;
    std::string line = trim(raw);
    // A blank line ends both the region and its page, so the next non-blank line must name a page.
    // Several blank lines in a row do no harm.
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
    // Past the page name, a line without a colon starts a new region and so ends the previous one.
    if (colon == std::string::npos) {
      if (region && !finishRegion(*region, out, error)) return false;
      if (out.regions.size() >= kMaxAtlasRegions)
        return fail(error, "holds more than " + std::to_string(kMaxAtlasRegions) + " regions");
      AtlasRegion r;
      r.name = line;
      // The page read last owns the region: with two pages so far, the index is 1. A page always
      // exists here, because expectPage starts true.
      r.page = static_cast<int>(out.pages.size()) - 1;
      out.regions.push_back(r);
      region = &out.regions.back();
      continue;
    }
    std::string key = trim(line.substr(0, colon)), value = trim(line.substr(colon + 1));
    // The same key means different things by place: "size" before a page's first region is the
    // page's, after it the region's. Other page properties are skipped.
    if (region) {
      if (!regionProperty(*region, key, value, error)) return false;
    } else if (key == "size") {
      std::vector<int> v;
      if (!parseInts(value, v) || v.size() < 2 || v[0] <= 0 || v[1] <= 0)
        return fail(error, "bad page size " + named(value) + " for page " + named(out.pages.back().name));
      out.pages.back().width = v[0];
      out.pages.back().height = v[1];
    }
  }
  // The last region may have no blank line after it, so it is finished here.
  if (region && !finishRegion(*region, out, error)) return false;
  if (out.pages.empty()) return fail(error, "no page in the atlas");
  return true;
}

bool loadAtlas(const std::string& file, Atlas& out, std::string* error) {
  static ParsedCache<Atlas> cache;  // pages without their pictures
  const Parsed<Atlas> parsed = cache.get(file, "", [](const std::string& text, Atlas& atlas, std::string& why) {
    return parseAtlas(text, atlas, &why);
  });
  if (!parsed.value) return fail(error, parsed.problem);
  // A copy, so the textures and sizes set below do not alter the cached atlas.
  out = *parsed.value;
  std::string dir;
  size_t slash = file.find_last_of('/');
  // Keeps the slash: "ui/main.atlas" gives "ui/", and a name without a folder gives an empty
  // prefix.
  if (slash != std::string::npos) dir = file.substr(0, slash + 1);
  for (AtlasPage& page : out.pages) {
    std::string name = dir + page.name;
    // Asked before loading because addImage returns only a pointer, while this gives a reason for
    // the message.
    if (std::string why = Files::instance().problemWith(name); !why.empty())
      return fail(error, "page picture " + named(name) + " " + why);
    Texture* t = TextureCache::instance().addImage(name);
    if (!t) return fail(error, "page picture " + named(name) + " cannot be loaded");
    page.texture = t;
    if (page.width <= 0 || page.height <= 0) {
      // No "size:" line: the regions must lie inside the picture itself.
      page.width = t->width();
      page.height = t->height();
      // Does the check finishRegion skipped, for this page's regions only; those of other pages
      // are measured against their own picture.
      for (const AtlasRegion& r : out.regions)
        if (&out.pages[size_t(r.page)] == &page && !fitsPage(r, page.width, page.height))
          return fail(error, outsidePage(r, page, page.width, page.height));
    }
  }
  return true;
}

}  // namespace reef
