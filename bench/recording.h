// What a frame drew, kept quad by quad and written as a recording the plain
// SDL2 baseline (bench/baseline) reads: the pictures by their files (those
// made in memory, such as text, written out as PNG beside it), and every
// sprite's transform, source rectangle, mirrors, tint, opacity and blending.
#pragma once

#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/reef.h"
#include "engine/render/png.h"

namespace benchrec {

struct Recorded {
  reef::RefPtr<reef::Texture> texture;
  reef::Quad quad;
};

/// Forwards to another renderer and keeps what was drawn.
class RecordingRenderer : public reef::Renderer {
 public:
  explicit RecordingRenderer(reef::Renderer& inner) : inner_(inner) {}
  void beginFrame(reef::Color4B clear) override {
    quads.clear();
    this->clear = clear;
    inner_.beginFrame(clear);
  }
  void drawQuad(reef::Texture* texture, const reef::Quad& quad) override {
    if (quad.width > 0 && quad.height > 0 && quad.opacity > 0) quads.push_back({reef::RefPtr<reef::Texture>(texture), quad});
    inner_.drawQuad(texture, quad);
  }
  void endFrame() override { inner_.endFrame(); }
  bool readPixels(reef::Image& out) override { return inner_.readPixels(out); }
  reef::Size outputSize() const override { return inner_.outputSize(); }

  std::vector<Recorded> quads;
  reef::Color4B clear{0, 0, 0, 255};

 private:
  reef::Renderer& inner_;
};

/// Writes `dir`/screen.txt (and the in-memory pictures); its path, or "" on failure.
inline std::string writeRecording(const std::vector<Recorded>& quads, const std::string& dir, reef::Size canvas,
                                  reef::Color4B clear) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  const std::string path = dir + "/screen.txt";
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return "";
  std::fprintf(f, "canvas %g %g\nclear %d %d %d %d\n", canvas.width, canvas.height, clear.r, clear.g, clear.b,
               clear.a);
  std::map<reef::Texture*, int> numbers;
  for (const Recorded& r : quads) {
    reef::Texture* t = r.texture.get();
    if (!t || numbers.count(t)) continue;
    const int n = int(numbers.size());
    numbers[t] = n;
    std::string file = t->file().empty() ? "" : reef::Files::instance().fullPathFor(t->file());
    if (file.empty() || !std::filesystem::exists(file)) {
      file = dir + "/mem-" + std::to_string(n) + ".png";
      if (!reef::writePng(t->image(), file)) {
        std::fclose(f);
        return "";
      }
    }
    std::fprintf(f, "picture %d %d %s\n", n, t->smoothSampling() ? 1 : 0, file.c_str());
  }
  for (const Recorded& r : quads) {
    const reef::Quad& q = r.quad;
    reef::Rect src = q.source;
    if (r.texture && (src.size.width <= 0 || src.size.height <= 0))
      src = reef::Rect(0, 0, float(r.texture->width()), float(r.texture->height()));
    const long alpha = std::lround(std::fmin(std::fmax(q.opacity, 0.0f), 1.0f) * 255);
    std::fprintf(f, "sprite %d %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %ld %ld %ld %ld %d %d %d %d %d %ld %d\n",
                 r.texture ? numbers[r.texture.get()] : -1, q.world.a, q.world.b, q.world.c, q.world.d, q.world.tx,
                 q.world.ty, q.width, q.height, std::lround(src.origin.x), std::lround(src.origin.y),
                 std::lround(src.size.width), std::lround(src.size.height), q.flipX ? 1 : 0, q.flipY ? 1 : 0,
                 q.color.r, q.color.g, q.color.b, alpha, q.additive ? 1 : 0);
  }
  const bool ok = std::fclose(f) == 0;
  return ok ? path : "";
}

}  // namespace benchrec
