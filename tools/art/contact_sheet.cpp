// tl_contact_sheet: plays tours of the game headless and writes one PNG with a
// labelled picture of every screen they pass, to judge a pack by looking.
//
//   tl_contact_sheet [--resources DIR] [--tour NAME]... [--every S] [--tile W] OUT.png
//   tl_contact_sheet [--resources DIR] --screen SCREEN [--width W] OUT.png
//
// The tours: "menus" (the main screen, each card of the level selection, the
// loading screen) and one per activity (its start, then a picture every S
// seconds of its playthrough, platform/headless/playthroughs.h, and its end).
// A tour is one entry of kTours below: add one there. --screen writes a single
// full-size picture of one screen (main, levels, levels:N, loading, or an
// activity's tour name) a moment after it opened.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/globals.h"
#include "engine/data/texture.h"
#include "engine/render/png.h"
#include "engine/render/renderer.h"
#include "engine/runtime/director.h"
#include "menus/LevelScreen.h"
#include "menus/LoadingScreen.h"
#include "menus/activity_scenes.h"
#include "platform/headless/harness.h"
#include "platform/headless/playthroughs.h"

namespace {

struct Shot {
  std::string label;
  reef::Image image;
};

// Draws only the frames asked for (a software frame costs milliseconds; a
// tour runs thousands), and keeps each one with its label.
class Camera : public reef::Renderer {
 public:
  Camera() : inner_(reef::makeSoftwareRenderer(1024, 768, reef::Size(1024, 768))) {}

  /// The next frame, with this label.
  void take(const std::string& label) { pending_ = label; }
  /// A frame every `seconds` of simulated time from now on, labelled by the
  /// time since `origin` (0 stops).
  void every(double seconds, double origin, const std::string& prefix) {
    period_ = seconds;
    origin_ = origin;
    prefix_ = prefix;
    next_ = reef::Director::instance().getTotalTime() + seconds;
  }
  std::vector<Shot>& shots() { return shots_; }

  void beginFrame(reef::Color4B clear) override {
    const double now = reef::Director::instance().getTotalTime();
    if (pending_.empty() && period_ > 0 && now + 1e-6 >= next_) {
      char label[64];
      std::snprintf(label, sizeof label, "%s%.0f s", prefix_.c_str(), now - origin_);
      pending_ = label;
      next_ += period_;
    }
    drawing_ = !pending_.empty();
    if (drawing_) inner_->beginFrame(clear);
  }
  void drawQuad(reef::Texture* texture, const reef::Quad& quad) override {
    if (drawing_) inner_->drawQuad(texture, quad);
  }
  void endFrame() override {
    if (!drawing_) return;
    inner_->endFrame();
    Shot s{pending_, {}};
    if (inner_->readPixels(s.image)) shots_.push_back(std::move(s));
    pending_.clear();
    drawing_ = false;
  }
  bool readPixels(reef::Image& out) override { return inner_->readPixels(out); }
  reef::Size outputSize() const override { return inner_->outputSize(); }
  int maxTextureSize() const override { return inner_->maxTextureSize(); }

 private:
  std::unique_ptr<reef::Renderer> inner_;
  std::string pending_, prefix_;
  double period_ = 0, origin_ = 0, next_ = 0;
  bool drawing_ = false;
  std::vector<Shot> shots_;
};

struct Context {
  headless::Harness& h;
  Camera& camera;
  double every;
  void shot(const std::string& label) {
    camera.take(label);
    h.step();
  }
};

// The level selection at card n (1..6), by its arrows as a child moves it.
bool toCard(Context& c, int n) {
  isScroolFirstTime = false;
  whichLevel = 1;
  reef::Director::instance().replaceScene(LevelScreen::scene());
  c.h.step();
  c.h.advance(3);
  for (int i = 1; i < n; ++i) {
    c.h.tap(958, 420);  // the next arrow
    c.h.advance(1.2);
  }
  return c.h.sceneName() == "LevelScreen";
}

void activityTour(Context& c, int n) {
  reef::Director::instance().replaceScene(activityScene(n));
  c.h.step();
  const double start = c.h.now();
  c.h.advance(2.5);
  c.shot("start");
  c.camera.every(c.every, start, "");
  const std::string stuck = headless::playActivity(c.h);
  c.camera.every(0, 0, "");
  c.shot(stuck.empty() ? "the closing line" : "stuck: " + stuck);
  c.h.advance(3);
  c.shot("3 s later");
}

struct Tour {
  const char* name;
  std::function<void(Context&)> play;
};

const Tour kTours[] = {
    {"menus",
     [](Context& c) {
       c.h.advance(3);
       c.shot("main screen");
       for (int n = 1; n <= 6; ++n) {
         if (toCard(c, n)) c.shot("level selection, card " + std::to_string(n));
       }
       whichLevel = 2;
       reef::Director::instance().replaceScene(LoadingScreen::scene());
       c.h.step();
       c.h.advance(0.7);  // it hands over to the activity at 1 s
       c.shot("loading screen");
     }},
    {"bath", [](Context& c) { activityTour(c, 1); }},
    {"coconut", [](Context& c) { activityTour(c, 2); }},
    {"babybath", [](Context& c) { activityTour(c, 3); }},
    {"castle", [](Context& c) { activityTour(c, 4); }},
    {"dolphinwash", [](Context& c) { activityTour(c, 5); }},
    {"dolphinplay", [](Context& c) { activityTour(c, 6); }},
};

// One screen a moment after it opened: main, levels, levels:N, loading, or
// an activity's tour name.
bool oneScreen(Context& c, const std::string& screen) {
  if (screen == "main") {
    c.h.advance(3);
  } else if (screen == "levels" || screen.rfind("levels:", 0) == 0) {
    const int n = screen == "levels" ? 1 : std::atoi(screen.c_str() + 7);
    if (n < 1 || n > 6 || !toCard(c, n)) return false;
  } else if (screen == "loading") {
    whichLevel = 1;
    reef::Director::instance().replaceScene(LoadingScreen::scene());
    c.h.step();
    c.h.advance(0.7);
  } else {
    int n = 0;
    for (int i = 1; i < 7; ++i)
      if (screen == kTours[i].name) n = i;
    if (!n) return false;
    reef::Director::instance().replaceScene(activityScene(n));
    c.h.step();
    c.h.advance(3);
  }
  c.shot(screen);
  return true;
}

cairo_surface_t* surfaceOf(const reef::Image& image) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, image.width(), image.height());
  unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const reef::Color4B p = image.pixel(x, y);
      reinterpret_cast<uint32_t*>(data + y * stride)[x] = (uint32_t(p.r) << 16) | (uint32_t(p.g) << 8) | p.b;
    }
  cairo_surface_mark_dirty(s);
  return s;
}

// Rows of tiles, each tour starting a row: the tour's name over its first
// tile, each tile's label under it.
bool writeSheet(const std::vector<std::pair<std::string, std::vector<Shot>>>& tours, int tileW,
                const std::string& path) {
  const int tileH = tileW * 3 / 4, label = 20, pad = 10, perRow = 6;
  int rows = 0;
  for (const auto& t : tours) rows += std::max<size_t>(1, (t.second.size() + perRow - 1) / perRow);
  const int cellW = tileW + pad, cellH = tileH + 2 * label + pad;
  const int w = pad + perRow * cellW, h = pad + rows * cellH;
  cairo_surface_t* sheet = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_t* cr = cairo_create(sheet);
  cairo_set_source_rgb(cr, 0.16, 0.18, 0.22);
  cairo_paint(cr);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  int row = 0;
  for (const auto& [name, shots] : tours) {
    for (size_t i = 0; i < shots.size(); ++i) {
      const int x = pad + int(i % perRow) * cellW, y = pad + (row + int(i / perRow)) * cellH;
      if (i == 0) {
        cairo_set_source_rgb(cr, 1, 0.85, 0.4);
        cairo_set_font_size(cr, 14);
        cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
        cairo_move_to(cr, x, y + 14);
        cairo_show_text(cr, name.c_str());
        cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
      }
      cairo_surface_t* tile = surfaceOf(shots[i].image);
      cairo_save(cr);
      cairo_translate(cr, x, y + label);
      cairo_scale(cr, double(tileW) / shots[i].image.width(), double(tileH) / shots[i].image.height());
      cairo_set_source_surface(cr, tile, 0, 0);
      cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
      cairo_paint(cr);
      cairo_restore(cr);
      cairo_surface_destroy(tile);
      cairo_set_source_rgb(cr, 0.92, 0.94, 0.97);
      cairo_set_font_size(cr, 12);
      cairo_move_to(cr, x, y + label + tileH + 15);
      cairo_show_text(cr, shots[i].label.c_str());
    }
    row += std::max<int>(1, int((shots.size() + perRow - 1) / perRow));
  }
  cairo_destroy(cr);
  const bool ok = cairo_surface_write_to_png(sheet, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(sheet);
  return ok;
}

// The picture scaled to `width` (aspect kept), without alpha: a small
// screenshot for the docs.
bool writeScaled(const reef::Image& image, int width, const std::string& path) {
  const int height = std::max(1, image.height() * width / image.width());
  cairo_surface_t* small = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(small);
  cairo_surface_t* big = surfaceOf(image);
  cairo_scale(cr, double(width) / image.width(), double(height) / image.height());
  cairo_set_source_surface(cr, big, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BEST);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(big);
  const bool ok = cairo_surface_write_to_png(small, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(small);
  return ok;
}

int usage(const std::string& why) {
  std::cerr << "tl_contact_sheet: " << why
            << "\nusage: tl_contact_sheet [--resources DIR] [--tour NAME]... [--every S] [--tile W] OUT.png\n"
               "       tl_contact_sheet [--resources DIR] --screen SCREEN [--width W] OUT.png\n"
               "tours (and screens):";
  for (const Tour& t : kTours) std::cerr << " " << t.name;
  std::cerr << "; screens also: main, levels, levels:N, loading\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string resources, out, screen;
  std::vector<std::string> only;
  double every = 10;
  int tile = 256, width = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool more = i + 1 < argc;
    if (a == "--resources" && more) {
      resources = argv[++i];
    } else if (a == "--tour" && more) {
      only.push_back(argv[++i]);
    } else if (a == "--screen" && more) {
      screen = argv[++i];
    } else if (a == "--every" && more) {
      every = std::atof(argv[++i]);
      if (every <= 0) return usage("--every needs a number of seconds above 0");
    } else if (a == "--tile" && more) {
      tile = std::atoi(argv[++i]);
      if (tile < 64 || tile > 1024) return usage("--tile needs a width from 64 to 1024");
    } else if (a == "--width" && more) {
      width = std::atoi(argv[++i]);
      if (width < 64 || width > 4096) return usage("--width needs a width from 64 to 4096");
    } else if (!a.empty() && a[0] != '-' && out.empty()) {
      out = a;
    } else {
      return usage("unknown argument " + a);
    }
  }
  if (out.empty()) return usage("the picture to write is missing");
  for (const std::string& n : only) {
    bool known = false;
    for (const Tour& t : kTours) known = known || n == t.name;
    if (!known) return usage("unknown tour " + n);
  }

  std::vector<std::pair<std::string, std::vector<Shot>>> sheet;
  for (const Tour& t : kTours) {
    if (!screen.empty() && &t != &kTours[0]) break;  // a screen: one run
    if (screen.empty() && !only.empty() && std::find(only.begin(), only.end(), t.name) == only.end()) continue;
    headless::Options o;
    o.resources = resources;
    Camera camera;
    {
      headless::Harness h(o);
      reef::Director::instance().setRenderer(&camera);
      Context c{h, camera, every};
      bool ok = true;
      if (screen.empty()) {
        t.play(c);
      } else {
        ok = oneScreen(c, screen);
      }
      reef::Director::instance().setRenderer(nullptr);
      if (!ok) return usage("unknown screen " + screen);
    }
    if (!screen.empty()) {
      const bool written = !camera.shots().empty() && (width ? writeScaled(camera.shots().back().image, width, out)
                                                             : reef::writePng(camera.shots().back().image, out, false));
      if (!written) {
        std::cerr << "tl_contact_sheet: cannot write " << out << "\n";
        return 1;
      }
      std::cout << out << ": " << screen << "\n";
      return 0;
    }
    std::cout << t.name << ": " << camera.shots().size() << " pictures\n";
    sheet.emplace_back(t.name, std::move(camera.shots()));
  }
  if (!writeSheet(sheet, tile, out)) {
    std::cerr << "tl_contact_sheet: cannot write " << out << "\n";
    return 1;
  }
  std::cout << out << "\n";
  return 0;
}
