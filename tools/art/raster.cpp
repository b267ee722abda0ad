/*
 * Draws the planned jobs into memory: PNG bytes for a picture, and a page, atlas text and skeleton
 * JSON for a rig. renderPicture loads the SVG, draws all of it or one element on a cairo surface
 * and hands the pixels to encodeArgb32, which writes the PNG itself. renderRig first works out the
 * bones and slots, then draws each attachment as a separate piece, packs the pieces onto one page
 * and places them by inverting the bone transforms. Finally the engine's own readers must accept
 * the result. Both return false with a one-line error at the first problem.
 */
#include "raster.h"

#include <cairo.h>
#include <librsvg/rsvg.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>
#include <tinyxml2.h>

#include "engine/data/atlas.h"
#include "engine/data/skeleton_data.h"
#include "engine/data/texture.h"

namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;

namespace tlart {
namespace {

bool readFile(const fs::path& p, std::string& out) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  out = s.str();
  return true;
}

// These deleters let unique_ptr own the C objects, so each early return in the render functions
// releases what was made so far.
struct HandleFree {
  void operator()(RsvgHandle* h) const { g_object_unref(h); }
};
using Handle = std::unique_ptr<RsvgHandle, HandleFree>;
struct SurfaceFree {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceFree>;
struct CairoFree {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using Cairo = std::unique_ptr<cairo_t, CairoFree>;

// Takes ownership of the error and frees it, so the pointer must not be used afterwards. A null
// error gives a general text.
std::string takeError(GError* e) {
  std::string s = e && e->message ? e->message : "unknown error";
  if (e) g_error_free(e);
  return s;
}

Handle load(const std::string& bytes, const std::string& css, std::string& error) {
  GError* e = nullptr;
  // No base file: a source may not reach other files, so none are loaded.
  RsvgHandle* h = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(bytes.data()), bytes.size(), &e);
  if (!h) {
    error = "not a readable SVG: " + takeError(e);
    return nullptr;
  }
  // From here the handle has an owner, so the failed stylesheet return below releases it too.
  Handle handle(h);
  // Fixes how physical units become pixels: 1in is 96 pixels. It has to be set before anything is
  // measured or drawn.
  rsvg_handle_set_dpi(h, 96);
  if (!css.empty() &&
      !rsvg_handle_set_stylesheet(h, reinterpret_cast<const guint8*>(css.data()), css.size(), &e)) {
    error = "the css is not usable: " + takeError(e);
    return nullptr;
  }
  return handle;
}

// The drawing's viewBox (user units); width and height stand in without one.
RsvgRectangle viewBox(RsvgHandle* h) {
  gboolean hasW = false, hasH = false, hasBox = false;
  RsvgLength w{}, hh{};
  RsvgRectangle box{};
  rsvg_handle_get_intrinsic_dimensions(h, &hasW, &w, &hasH, &hh, &hasBox, &box);
  if (hasBox && box.width > 0 && box.height > 0) return box;
  // Reached when the drawing has no usable viewBox. The size in pixels is only known when width
  // and height are not percentages; failing that, a 100 x 100 box stands in so that later sizes
  // are never zero.
  gdouble pw = 0, ph = 0;
  if (rsvg_handle_get_intrinsic_size_in_pixels(h, &pw, &ph)) return RsvgRectangle{0, 0, pw, ph};
  return RsvgRectangle{0, 0, 100, 100};
}

Surface newSurface(int w, int h) {
  // Sizes below 1 are raised to 1. Cairo reports failure through the status of a surface object
  // rather than a null pointer, which is why the status is tested. A new image surface starts
  // fully transparent.
  Surface s(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, w), std::max(1, h)));
  if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  return s;
}

bool surfacePng(cairo_surface_t* s, Bytes& png) {
  // Cairo may hold back drawing; the flush makes it reach the memory that is read directly below.
  cairo_surface_flush(s);
  return encodeArgb32(cairo_image_surface_get_data(s), cairo_image_surface_get_width(s),
                      cairo_image_surface_get_height(s), cairo_image_surface_get_stride(s), png);
}

// PNG stores integers with the high byte first, whatever the machine: 258 becomes 0, 0, 1, 2.
void put32(Bytes& out, uint32_t v) {
  const unsigned char b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
  out.insert(out.end(), b, b + 4);
}

void chunk(Bytes& out, const char* type, const unsigned char* data, size_t size) {
  put32(out, uint32_t(size));
  // Marks where the type begins. The checksum covers type and data but not the length, hence size
  // + 4 bytes from here, while the length field counts the data alone.
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  if (size) out.insert(out.end(), data, data + size);
  put32(out, uint32_t(crc32(0, out.data() + start, uInt(size + 4))));
}

// PNG's Paeth predictor: a is the left byte, b the one above, c the one above left. For 10, 20, 10
// the estimate is 20, so b is chosen. Ties must go to a, then b, because a decoder repeats the
// same choice.
unsigned char paeth(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return uint8_t(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// Drops "display" and "visibility" from an element's attributes and style.
void showElement(tinyxml2::XMLElement* e) {
  e->DeleteAttribute("display");
  e->DeleteAttribute("visibility");
  const char* style = e->Attribute("style");
  if (!style) return;
  std::string kept, decl;
  std::istringstream in(style);
  while (std::getline(in, decl, ';')) {
    // Only the trimmed property name is compared; a kept declaration goes back as it was written.
    // "fill:red; display:none" becomes "fill:red".
    std::string prop = decl.substr(0, decl.find(':'));
    prop.erase(0, prop.find_first_not_of(" \t\r\n"));
    prop.erase(prop.find_last_not_of(" \t\r\n") + 1);
    if (prop == "display" || prop == "visibility") continue;
    if (decl.find_first_not_of(" \t\r\n") == std::string::npos) continue;
    kept += (kept.empty() ? "" : ";") + decl;
  }
  e->SetAttribute("style", kept.c_str());
}

void collectIds(tinyxml2::XMLElement* e, std::map<std::string, tinyxml2::XMLElement*>& ids) {
  for (; e; e = e->NextSiblingElement()) {
    // emplace keeps the first element in document order when an id occurs twice.
    if (const char* id = e->Attribute("id")) ids.emplace(id, e);
    collectIds(e->FirstChildElement(), ids);
  }
}

// The drawing with the given elements and their groups shown, however the
// drawing hides them (an expression kept in a hidden layer still renders).
// The text is returned untouched when nothing in it hides anything.
std::string showing(const std::string& svg, const std::vector<std::string>& ids) {
  // A plain text search is enough to skip the parse and reprint for drawings that mention neither
  // word. A false hit only costs time.
  if (svg.find("display") == std::string::npos && svg.find("visibility") == std::string::npos) return svg;
  tinyxml2::XMLDocument doc;
  if (doc.Parse(svg.data(), svg.size()) != tinyxml2::XML_SUCCESS) return svg;  // librsvg will say why
  std::map<std::string, tinyxml2::XMLElement*> byId;
  collectIds(doc.RootElement(), byId);
  for (const std::string& id : ids) {
    auto it = byId.find(id);
    if (it == byId.end()) continue;
    // Clears the element and then each ancestor, since one hidden group is enough to hide what is
    // inside it. The walk ends at the document node, which is not an element.
    for (tinyxml2::XMLNode* n = it->second; n && n->ToElement(); n = n->Parent()) showElement(n->ToElement());
  }
  tinyxml2::XMLPrinter printer(nullptr, true);
  doc.Print(&printer);
  // CStrSize counts the closing zero byte, which must not become part of the SVG text.
  return std::string(printer.CStr(), size_t(printer.CStrSize() > 0 ? printer.CStrSize() - 1 : 0));
}

// ---------------------------------------------------------------- rigs

// A 2D affine transform as the engine composes bones: (a b; c d) maps local
// x, y to a*x + b*y, c*x + d*y, then (x, y) is added.
struct Affine {
  double a = 1, b = 0, c = 0, d = 1, x = 0, y = 0;
  // The right-hand transform is applied first, so a bone's world transform is parent * local.
  Affine operator*(const Affine& o) const {
    return {a * o.a + b * o.c, a * o.b + b * o.d, c * o.a + d * o.c, c * o.b + d * o.d,
            a * o.x + b * o.y + x, c * o.x + d * o.y + y};
  }
  // Inverts the 2 x 2 part, then runs the negated offset through it, so that (x, y) maps back to
  // 0, 0. A pure move by (3, 4) gives a move by (-3, -4).
  Affine inverse() const {
    const double det = a * d - b * c;
    Affine r{d / det, -b / det, -c / det, a / det, 0, 0};
    r.x = -(r.a * x + r.b * y);
    r.y = -(r.c * x + r.d * y);
    return r;
  }
};

// Scales first, then rotates, then moves. The angle is in degrees, counter-clockwise with y up: 90
// degrees with sx = 2 sends local (1, 0) to (0, 2).
Affine local(double x, double y, double rotation, double sx, double sy) {
  const double r = rotation * M_PI / 180, c = std::cos(r), s = std::sin(r);
  return {c * sx, -s * sy, s * sx, c * sy, x, y};
}

double num(const json& o, const char* key, double def) {
  auto it = o.find(key);
  return it != o.end() && it->is_number() ? it->get<double>() : def;
}

// Leaves x and y alone unless both numbers are valid, so a caller's defaults survive a missing
// key.
bool point(const json& o, const char* key, double& x, double& y) {
  auto it = o.find(key);
  if (it == o.end() || !it->is_array() || it->size() != 2 || !(*it)[0].is_number() || !(*it)[1].is_number())
    return false;
  x = (*it)[0].get<double>();
  y = (*it)[1].get<double>();
  return true;
}

// One attachment element drawn on its own surface. x0 and y0 say where the box stood in the
// drawing, which later places the attachment on its bone; px and py are filled in by pack.
struct Piece {
  std::string id;
  int x0 = 0, y0 = 0, w = 0, h = 0;  // pixel box in the drawing's viewport
  Surface pixels;
  int px = 0, py = 0;  // place on the page
};

// Shelf-packs the pieces (tallest first) onto a page of the given width with
// a gutter; the height used, or -1 when a piece is wider than the page.
int pack(std::vector<Piece*>& order, int pageW, int gutter) {
  // With width 64 and gutter 2, pieces of 30 x 20 and 30 x 10 land at (2, 2) and (2, 24): the
  // second would need 34 + 30 + 2 = 66. The result is 24 + 10 + 2 = 36. Each call overwrites the
  // places of the one before.
  int x = gutter, y = gutter, shelf = 0;
  for (Piece* p : order) {
    if (p->w + 2 * gutter > pageW) return -1;
    if (x + p->w + gutter > pageW) {
      x = gutter;
      y += shelf + gutter;
      shelf = 0;
    }
    p->px = x;
    p->py = y;
    x += p->w + gutter;
    // Taking the maximum keeps shelves from overlapping in any order; the tallest-first order only
    // saves space.
    shelf = std::max(shelf, p->h);
  }
  return y + shelf + gutter;
}

}  // namespace

bool encodeArgb32(const unsigned char* data, int width, int height, int stride, Bytes& png) {
  // Straight alpha from cairo's premultiplied pixels (rounded). A fully
  // clear pixel next to a drawn one takes the drawn pixels' colour, so
  // smooth sampling at an edge does not pull in black.
  const size_t w = size_t(width), h = size_t(height);
  std::vector<unsigned char> rgba(w * h * 4);
  for (size_t y = 0; y < h; ++y) {
    // Cairo pixels are 32-bit words in machine order with alpha in the top byte, so they are read
    // as words and split by shifts. Rows are stride bytes apart, which may be more than width * 4.
    const uint32_t* row = reinterpret_cast<const uint32_t*>(data + y * size_t(stride));
    for (size_t x = 0; x < w; ++x) {
      const uint32_t p = row[x];
      const unsigned a = p >> 24;
      unsigned char* o = &rgba[(y * w + x) * 4];
      o[3] = uint8_t(a);
      if (a == 0) {
        o[0] = o[1] = o[2] = 0;
        continue;
      }
      const unsigned r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
      // Adding a / 2 rounds to nearest: red 64 at alpha 128 gives (16320 + 64) / 128 = 128. The
      // minimum keeps a colour larger than its alpha from wrapping round in the byte.
      o[0] = uint8_t(std::min(255u, (r * 255 + a / 2) / a));
      o[1] = uint8_t(std::min(255u, (g * 255 + a / 2) / a));
      o[2] = uint8_t(std::min(255u, (b * 255 + a / 2) / a));
    }
  }
  // Reads come from rgba and writes go to this copy, so colour spreads exactly one pixel and does
  // not depend on the scan order. Alpha stays 0, so the picture looks the same.
  std::vector<unsigned char> bled(rgba);
  for (size_t y = 0; y < h; ++y)
    for (size_t x = 0; x < w; ++x) {
      if (rgba[(y * w + x) * 4 + 3]) continue;
      unsigned sum[3] = {0, 0, 0}, n = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const long yy = long(y) + dy, xx = long(x) + dx;
          if (yy < 0 || xx < 0 || yy >= long(h) || xx >= long(w)) continue;
          const unsigned char* q = &rgba[(size_t(yy) * w + size_t(xx)) * 4];
          if (!q[3]) continue;
          for (int k = 0; k < 3; ++k) sum[k] += q[k];
          ++n;
        }
      if (n)
        for (int k = 0; k < 3; ++k) bled[(y * w + x) * 4 + k] = uint8_t(sum[k] / n);
    }

  // Each row with the filter that leaves the smallest sum of magnitudes.
  const size_t rowBytes = w * 4;
  // Each row carries one extra byte in front, the number of the filter used for it.
  std::vector<unsigned char> filtered(h * (rowBytes + 1));
  // The index is the PNG filter number: none, sub, up, average, Paeth. Reordering these would make
  // the rows decode wrongly.
  std::vector<unsigned char> cand[5];
  for (auto& c : cand) c.resize(rowBytes);
  std::vector<unsigned char> zero(rowBytes, 0);
  for (size_t y = 0; y < h; ++y) {
    const unsigned char* cur = &bled[y * rowBytes];
    const unsigned char* up = y ? &bled[(y - 1) * rowBytes] : zero.data();
    for (size_t i = 0; i < rowBytes; ++i) {
      // The neighbours are unfiltered bytes, 4 back being the same channel of the pixel to the
      // left. Outside the picture they count as 0, which the zero row provides for the first line.
      const int a = i >= 4 ? cur[i - 4] : 0, b = up[i], c = i >= 4 ? up[i - 4] : 0;
      cand[0][i] = cur[i];
      cand[1][i] = uint8_t(cur[i] - a);
      cand[2][i] = uint8_t(cur[i] - b);
      cand[3][i] = uint8_t(cur[i] - ((a + b) >> 1));
      cand[4][i] = uint8_t(cur[i] - paeth(a, b, c));
    }
    int best = 0;
    uint64_t bestSum = UINT64_MAX;
    for (int f = 0; f < 5; ++f) {
      uint64_t s = 0;
      // Each difference is weighed as a signed byte, so 255 counts as 1, not 255. On a tie the
      // lower filter number stays.
      for (unsigned char v : cand[f]) s += v < 128 ? v : 256 - v;
      if (s < bestSum) bestSum = s, best = f;
    }
    filtered[y * (rowBytes + 1)] = uint8_t(best);
    std::memcpy(&filtered[y * (rowBytes + 1) + 1], cand[best].data(), rowBytes);
  }
  // libdeflate at level 6: on a pack of pictures, no larger than its level 9
  // and about twice as fast as zlib at its best.
  libdeflate_compressor* c = libdeflate_alloc_compressor(6);
  if (!c) return false;
  // The bound is the largest size this input can compress to, so a result of 0 below means a real
  // failure.
  std::vector<unsigned char> z(libdeflate_zlib_compress_bound(c, filtered.size()));
  const size_t size = libdeflate_zlib_compress(c, filtered.data(), filtered.size(), z.data(), z.size());
  libdeflate_free_compressor(c);
  if (!size) return false;

  // The output is first touched here, so a failed compression leaves the caller's png as it was.
  png.clear();
  static const unsigned char sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  png.insert(png.end(), sig, sig + 8);
  unsigned char ihdr[13];
  const uint32_t dims[2] = {uint32_t(width), uint32_t(height)};
  for (int k = 0; k < 2; ++k)
    for (int j = 0; j < 4; ++j) ihdr[k * 4 + j] = uint8_t(dims[k] >> (24 - 8 * j));
  ihdr[8] = 8;   // bits per channel
  ihdr[9] = 6;   // RGBA
  ihdr[10] = ihdr[11] = ihdr[12] = 0;
  chunk(png, "IHDR", ihdr, 13);
  chunk(png, "IDAT", z.data(), size);
  chunk(png, "IEND", nullptr, 0);
  return true;
}

bool renderPicture(const PictureJob& job, Bytes& png, std::string& error) {
  const std::string where = job.definedIn + ": " + job.name + ": ";
  std::string bytes;
  if (!readFile(job.source, bytes)) {
    error = where + "cannot read " + job.source.filename().string();
    return false;
  }
  std::string why;
  // Only a picture of a single element uncovers hidden parts. A whole drawing is rendered with its
  // hidden layers still hidden.
  if (!job.element.empty()) bytes = showing(bytes, {job.element});
  Handle h = load(bytes, job.css, why);
  if (!h) {
    error = where + job.source.filename().string() + ": " + why;
    return false;
  }
  Surface s = newSurface(job.width, job.height);
  if (!s) {
    error = where + "cannot allocate " + std::to_string(job.width) + " x " + std::to_string(job.height);
    return false;
  }
  Cairo cr(cairo_create(s.get()));
  GError* e = nullptr;
  bool ok;
  if (!job.element.empty()) {
    const std::string id = "#" + job.element;
    if (!rsvg_handle_has_sub(h.get(), id.c_str())) {
      error = where + "no element with the id \"" + job.element + "\" in " + job.source.filename().string();
      return false;
    }
    // librsvg keeps the aspect but puts the element at the viewport's top
    // left: give it a viewport of its own shape, centred.
    RsvgRectangle ink{}, logical{};
    if (!rsvg_handle_get_geometry_for_element(h.get(), id.c_str(), &ink, &logical, &e)) {
      error = where + "the element \"" + job.element + "\": " + takeError(e);
      return false;
    }
    if (ink.width <= 0 || ink.height <= 0) {
      error = where + "the element \"" + job.element + "\" in " + job.source.filename().string() + " draws nothing";
      return false;
    }
    // The smaller ratio makes the whole element fit. An ink box of 100 x 50 in a 200 x 200 picture
    // gives k = 2, a 200 x 100 image and an offset of (0, 50).
    const double k = std::min(job.width / ink.width, job.height / ink.height);
    const RsvgRectangle fitted{(job.width - ink.width * k) / 2, (job.height - ink.height * k) / 2, ink.width * k,
                               ink.height * k};
    ok = rsvg_handle_render_element(h.get(), cr.get(), id.c_str(), &fitted, &e);
  } else {
    const RsvgRectangle viewport{0, 0, double(job.width), double(job.height)};
    ok = rsvg_handle_render_document(h.get(), cr.get(), &viewport, &e);
  }
  if (!ok) {
    error = where + "librsvg cannot render it: " + takeError(e);
    return false;
  }
  // Releases the drawing context before the surface's pixels are read.
  cr.reset();
  if (!surfacePng(s.get(), png)) {
    error = where + "cannot encode the PNG";
    return false;
  }
  return true;
}

bool renderRig(const RigJob& job, RigFiles& out, std::string& error) {
  const std::string where = job.folder + "/rig.json: ";
  std::string rigText, svgText;
  if (!readFile(job.rig, rigText) || !readFile(job.svg, svgText)) {
    error = job.folder + ": cannot read " + job.rig.filename().string() + " or " + job.svg.filename().string();
    return false;
  }
  // The ordered variant keeps the keys in file order, so the animations are written out in the
  // order of rig.json.
  ordered_json rig;
  try {
    rig = ordered_json::parse(rigText);
  } catch (const std::exception& ex) {
    error = where + "not JSON: " + ex.what();
    return false;
  }
  if (!rig.is_object() || !rig.contains("bones") || !rig["bones"].is_array() || !rig.contains("slots") ||
      !rig["slots"].is_array()) {
    error = where + "needs \"bones\" and \"slots\" arrays";
    return false;
  }
  double ox = 0, oy = 0;
  if (!point(rig, "origin", ox, oy)) {
    error = where + "needs \"origin\": [x, y]";
    return false;
  }

  // Bones: pivots in the drawing (y down) to skeleton space (y up, origin at
  // "origin"), each then made relative to its parent.
  std::map<std::string, Affine> world;
  std::map<std::string, double> worldRotation;
  ordered_json bones = ordered_json::array();
  std::set<std::string> boneNames;
  for (const auto& b : rig["bones"]) {
    if (!b.is_object() || !b.contains("name") || !b["name"].is_string()) {
      error = where + "a bone without a name";
      return false;
    }
    const std::string name = b["name"];
    const bool hasParent = b.contains("parent") && b["parent"].is_string();
    const std::string parent = hasParent ? b["parent"].get<std::string>() : "";
    // A bone is placed through its parent's finished world transform, so parents have to come
    // first in the array.
    if (hasParent && !world.count(parent)) {
      error = where + "the bone \"" + name + "\" comes before its parent \"" + parent + "\" (or it is unknown)";
      return false;
    }
    // A bone without "at" sits on the origin.
    double ax = ox, ay = oy;
    if (b.contains("at") && !point(b, "at", ax, ay)) {
      error = where + "the bone \"" + name + "\": \"at\" must be [x, y]";
      return false;
    }
    // Flips y: with the origin at [100, 200], a pivot at [130, 150] becomes (30, 50).
    const double wx = ax - ox, wy = oy - ay;  // skeleton space
    // The rotation in rig.json is absolute in the skeleton, while the scales are the bone's own
    // and add to those of its parents by multiplication.
    const double rot = num(b, "rotation", 0), sx = num(b, "scaleX", 1), sy = num(b, "scaleY", 1);
    double lx = wx, ly = wy, lrot = rot;
    Affine parentWorld;
    if (hasParent) {
      parentWorld = world[parent];
      const Affine inv = parentWorld.inverse();
      lx = inv.a * wx + inv.b * wy + inv.x;
      ly = inv.c * wx + inv.d * wy + inv.y;
      // Turns the absolute angle into the relative one the skeleton format stores: 90 under a
      // parent at 30 is written as 60.
      lrot = rot - worldRotation[parent];
    }
    world[name] = parentWorld * local(lx, ly, lrot, sx, sy);
    worldRotation[name] = rot;
    boneNames.insert(name);
    ordered_json o = {{"name", name}};
    if (hasParent) o["parent"] = parent;
    o["length"] = num(b, "length", 0);
    // Rounded for the file only; the world transform above keeps the full values, so rounding does
    // not pile up along a chain of bones.
    o["x"] = std::round(lx * 1000) / 1000;
    o["y"] = std::round(ly * 1000) / 1000;
    o["rotation"] = std::round(lrot * 1000) / 1000;
    o["scaleX"] = sx;
    o["scaleY"] = sy;
    bones.push_back(o);
  }
  for (const std::string& b : job.bones)
    if (!boneNames.count(b)) {
      error = where + "lacks the bone \"" + b + "\" the manifest requires";
      return false;
    }

  // Slots and the attachments each may show.
  struct SlotDef {
    std::string name, bone, color;
    // A name, or null for a slot that shows nothing in the setup pose.
    json setup;
    std::vector<std::string> attachments;
  };
  std::vector<SlotDef> slots;
  std::set<std::string> slotNames;
  for (const auto& s : rig["slots"]) {
    SlotDef d;
    if (!s.is_object() || !s.contains("name") || !s["name"].is_string() || !s.contains("bone") ||
        !s["bone"].is_string()) {
      error = where + "a slot needs a \"name\" and a \"bone\"";
      return false;
    }
    d.name = s["name"];
    d.bone = s["bone"];
    if (!boneNames.count(d.bone)) {
      error = where + "the slot \"" + d.name + "\" is on the unknown bone \"" + d.bone + "\"";
      return false;
    }
    d.color = s.value("color", "ffffffff");
    // Leaving "attachment" out means the element named like the slot; writing null means none.
    d.setup = s.contains("attachment") ? json(s["attachment"]) : json(d.name);
    if (s.contains("attachments") && s["attachments"].is_array()) {
      for (const auto& a : s["attachments"])
        if (a.is_string()) d.attachments.push_back(a);
    }
    // The setup attachment has to be among those drawn. A slot "eye" listing only "eye_shut" ends
    // up with "eye", "eye_shut".
    if (d.setup.is_string() &&
        std::find(d.attachments.begin(), d.attachments.end(), d.setup.get<std::string>()) == d.attachments.end())
      d.attachments.insert(d.attachments.begin(), d.setup.get<std::string>());
    slotNames.insert(d.name);
    slots.push_back(std::move(d));
  }
  for (const std::string& s : job.slots)
    if (!slotNames.count(s)) {
      error = where + "lacks the slot \"" + s + "\" the manifest requires";
      return false;
    }
  // Animations are passed through unchanged. Only their names are checked here; their content is
  // left to the engine's reader at the end.
  const ordered_json anims = rig.value("animations", ordered_json::object());
  if (!anims.is_object()) {
    error = where + "\"animations\" must be an object";
    return false;
  }
  for (const std::string& a : job.animations)
    if (!anims.contains(a)) {
      error = where + "lacks the animation \"" + a + "\" the manifest requires";
      return false;
    }

  // Each attachment rendered alone from its element, at one unit a pixel,
  // in the box it covers in the drawing.
  std::string why;
  // Everything any slot may show is uncovered at once, so one loaded handle serves all the pieces.
  std::vector<std::string> shown;
  for (const SlotDef& s : slots) shown.insert(shown.end(), s.attachments.begin(), s.attachments.end());
  Handle h = load(showing(svgText, shown), "", why);
  if (!h) {
    error = job.folder + "/" + job.svg.filename().string() + ": " + why;
    return false;
  }
  const RsvgRectangle box = viewBox(h.get());
  // A viewport as large as the viewBox gives a scale of 1. It starts at 0, 0 even when the viewBox
  // does not, so box.x and box.y are added back when attachments are placed.
  const RsvgRectangle viewport{0, 0, box.width, box.height};
  std::map<std::string, Piece> pieces;
  std::vector<std::string> pieceOrder;
  for (const SlotDef& s : slots)
    for (const std::string& id : s.attachments) {
      // An element used by several slots is drawn and packed once, and they share its region.
      if (pieces.count(id)) continue;
      const std::string ref = "#" + id;
      if (!rsvg_handle_has_sub(h.get(), ref.c_str())) {
        error = job.folder + "/" + job.svg.filename().string() + ": no element with the id \"" + id +
                "\" (slot \"" + s.name + "\")";
        return false;
      }
      RsvgRectangle ink{}, logical{};
      GError* e = nullptr;
      if (!rsvg_handle_get_geometry_for_layer(h.get(), ref.c_str(), &viewport, &ink, &logical, &e)) {
        error = job.folder + ": the element \"" + id + "\": " + takeError(e);
        return false;
      }
      Piece p;
      p.id = id;
      if (ink.width > 0 && ink.height > 0) {
        // Grows the box outward to whole pixels: ink from 10.3 to 15.8 gives x0 = 10 and w = 6, so
        // soft edges are not cut off.
        p.x0 = int(std::floor(ink.x));
        p.y0 = int(std::floor(ink.y));
        p.w = int(std::ceil(ink.x + ink.width)) - p.x0;
        p.h = int(std::ceil(ink.y + ink.height)) - p.y0;
      } else {
        // Draws nothing (yet): a clear pixel where it stands.
        p.x0 = int(std::floor(ink.x));
        p.y0 = int(std::floor(ink.y));
        p.w = p.h = 1;
      }
      p.pixels = newSurface(p.w, p.h);
      if (!p.pixels) {
        error = job.folder + ": cannot allocate the element \"" + id + "\"";
        return false;
      }
      Cairo cr(cairo_create(p.pixels.get()));
      // Moves the box's corner to the surface's 0, 0. The shift is a whole number of pixels, so
      // edges keep the softness they have in the drawing.
      cairo_translate(cr.get(), -p.x0, -p.y0);
      if (ink.width > 0 && !rsvg_handle_render_layer(h.get(), cr.get(), ref.c_str(), &viewport, &e)) {
        error = job.folder + ": the element \"" + id + "\": " + takeError(e);
        return false;
      }
      // Remembers the order of first use, which the map, sorted by id, would lose. Packing and the
      // atlas text both follow this list.
      pieceOrder.push_back(id);
      pieces.emplace(id, std::move(p));
    }

  // One page, the smallest that holds every piece with a 2-pixel clear
  // gutter: a power-of-two width, its height what the pieces use (rounded to
  // 4 pixels; a power of two would often double it).
  const int gutter = 2;
  std::vector<Piece*> order;
  // These pointers stay valid because a map does not move its elements, and every id is already in
  // it.
  for (const std::string& id : pieceOrder) order.push_back(&pieces[id]);
  // Stable, so pieces of equal height stay in order of first use and the page comes out the same
  // on each run.
  std::stable_sort(order.begin(), order.end(), [](Piece* a, Piece* b) { return a->h > b->h; });
  int bestW = 0, bestH = 0;
  for (int pw = 64; pw <= 4096; pw *= 2) {
    const int used = pack(order, pw, gutter);
    if (used < 0 || used > 4096) continue;
    // Rounds up to a multiple of 4: 37 becomes 40. A height within 4096 stays within it.
    const int ph = (used + 3) / 4 * 4;
    // The smallest area wins; between equal areas, the page closest to a square.
    if (!bestW || int64_t(pw) * ph < int64_t(bestW) * bestH ||
        (int64_t(pw) * ph == int64_t(bestW) * bestH && std::abs(pw - ph) < std::abs(bestW - bestH)))
      bestW = pw, bestH = ph;
  }
  if (!bestW) {
    error = job.folder + ": the pieces do not fit one 4096 x 4096 page";
    return false;
  }
  // The trials left the places of the last width tried, so the pieces are packed again for the
  // chosen one.
  pack(order, bestW, gutter);
  Surface page = newSurface(bestW, bestH);
  if (!page) {
    error = job.folder + ": cannot allocate the atlas page";
    return false;
  }
  {
    Cairo cr(cairo_create(page.get()));
    // Copies pixels as they are, alpha included, instead of blending them. The fill covers just
    // the piece's rectangle, which leaves the gutters clear.
    cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
    for (Piece* p : order) {
      cairo_set_source_surface(cr.get(), p->pixels.get(), p->px, p->py);
      cairo_rectangle(cr.get(), p->px, p->py, p->w, p->h);
      cairo_fill(cr.get());
    }
  }
  if (!surfacePng(page.get(), out.page)) {
    error = job.folder + ": cannot encode the atlas page";
    return false;
  }

  std::ostringstream atlas;
  atlas << job.page << "\nsize: " << bestW << "," << bestH
        << "\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n";
  // The original size equals the packed size and the offset is 0, because the piece's box is
  // itself the attachment's full size.
  for (const std::string& id : pieceOrder) {
    const Piece& p = pieces[id];
    atlas << id << "\n  rotate: false\n  xy: " << p.px << ", " << p.py << "\n  size: " << p.w << ", " << p.h
          << "\n  orig: " << p.w << ", " << p.h << "\n  offset: 0, 0\n  index: -1\n";
  }
  out.atlas = atlas.str();

  // Attachments: placed so that the setup pose draws each piece, upright
  // and unscaled, centred where it is drawn.
  ordered_json sk;
  sk["skeleton"] = {{"width", job.width}, {"height", job.height}, {"images", ""}};
  sk["bones"] = bones;
  ordered_json jslots = ordered_json::array(), skin = ordered_json::object();
  for (const SlotDef& s : slots) {
    jslots.push_back({{"name", s.name}, {"bone", s.bone}, {"color", s.color}, {"attachment", s.setup}});
    const Affine inv = world[s.bone].inverse();
    ordered_json atts = ordered_json::object();
    for (const std::string& id : s.attachments) {
      const Piece& p = pieces[id];
      // The centre of the piece in skeleton space. For the origin (100, 200), a viewBox at 0, 0
      // and a 20 x 30 piece at (110, 140), this is (20, 45).
      const double cx = box.x + p.x0 + p.w / 2.0 - ox, cy = oy - (box.y + p.y0 + p.h / 2.0);
      // inverse(bone) * translate(c): its linear part is the bone's inverse.
      const double ax = inv.a * cx + inv.b * cy + inv.x, ay = inv.c * cx + inv.d * cy + inv.y;
      // Splits the inverse into the angle and scales the format can store: the first column gives
      // the angle and sx, the determinant gives sy with its sign, so mirrored bones work. A bone
      // turned by 90 and scaled by 2 gives -90, 0.5 and 0.5.
      const double rot = std::atan2(inv.c, inv.a) * 180 / M_PI;
      const double sx = std::hypot(inv.a, inv.c), sy = (inv.a * inv.d - inv.b * inv.c) / sx;
      // Angle and scales cannot express a skew, so the product is tested against the identity. A
      // bone scaled 2 by 1 passes unrotated but fails when turned by 45 degrees.
      const Affine check = world[s.bone] * local(ax, ay, rot, sx, sy);
      if (std::fabs(check.a - 1) > 1e-4 || std::fabs(check.b) > 1e-4 || std::fabs(check.c) > 1e-4 ||
          std::fabs(check.d - 1) > 1e-4) {
        error = where + "the bone \"" + s.bone + "\" is scaled unevenly in its setup pose; the attachment \"" +
                id + "\" cannot be drawn upright on it";
        return false;
      }
      // Rounding comes after the test, so the tolerance applies to the exact values.
      auto r3 = [](double v) { return std::round(v * 1000) / 1000; };
      atts[id] = {{"x", r3(ax)},       {"y", r3(ay)},         {"rotation", r3(rot)}, {"scaleX", r3(sx)},
                  {"scaleY", r3(sy)}, {"width", p.w},        {"height", p.h}};
    }
    skin[s.name] = atts;
  }
  sk["slots"] = jslots;
  sk["skins"] = {{"default", skin}};
  sk["animations"] = anims;
  out.json = sk.dump(1) + "\n";

  // What the game will load must load: the engine's own readers decide.
  reef::SkeletonData data;
  reef::Atlas parsed;
  std::string engineError;
  if (!reef::parseAtlas(out.atlas, parsed, &engineError) ||
      !reef::parseSkeletonJson(out.json, 1, data, &engineError) || !reef::bindAtlas(data, parsed, &engineError)) {
    error = where + "the engine refuses the result: " + engineError;
    return false;
  }
  return true;
}

}  // namespace tlart
