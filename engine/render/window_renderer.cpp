// The renderers a host asks for: off screen (software), and in a window
// (accelerated, or software drawing the design canvas one to one and
// stretching the finished frame once into the window's own pixels).
#include <SDL.h>

#include <cstring>
#include <strings.h>

#include "engine/base/event_log.h"
#include "engine/render/sdl_renderer.h"
#include "engine/render/software_renderer.h"

namespace reef {

namespace {

// True when an OpenGL renderer draws through a software rasteriser (Mesa's
// llvmpipe, softpipe or swrast). Asked while the renderer's context is
// current; only where the host could not tell beforehand.
bool glRasterisesInSoftware(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name || std::strncmp(info.name, "opengl", 6) != 0)
    return false;
  using GetString = const unsigned char* (*)(unsigned);
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  constexpr unsigned kGlRenderer = 0x1F01;
  const char* name = getString ? reinterpret_cast<const char*>(getString(kGlRenderer)) : nullptr;
  if (!name) return false;
  for (const char* software : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
    if (std::strstr(name, software)) return true;
  return false;
}

bool fourBytesXrgb(const SDL_Surface* s) {
  return s && s->format->BytesPerPixel == 4 &&
         (s->format->format == SDL_PIXELFORMAT_RGB888 || s->format->format == SDL_PIXELFORMAT_ARGB8888) &&
         s->pitch % 4 == 0;
}

// Our software renderer in a window: the design canvas drawn one to one
// (straight into the window's pixels when they are its size), the finished
// frame stretched once, smoothly, to any other size.
class SoftwareWindow : public Renderer {
 public:
  static std::unique_ptr<SoftwareWindow> create(SDL_Window* window, Size design) {
    // The window's pixels as the system shows them (X's shared memory image),
    // not a texture of an accelerated renderer SDL would make for them.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (!SDL_GetWindowSurface(window)) {
      logMessage(std::string("window renderer: no pixels for the window: ") + SDL_GetError());
      return nullptr;
    }
    const int w = std::max(1, int(std::lround(design.width))), h = std::max(1, int(std::lround(design.height)));
    auto canvas = SoftwareRenderer::create(w, h, design);  // says why not
    if (!canvas) return nullptr;
    return std::unique_ptr<SoftwareWindow>(new SoftwareWindow(window, std::move(canvas)));
  }

  void beginFrame(Color4B clear) override {
    surface_ = SDL_GetWindowSurface(window_);
    const RasterTarget& own = canvasOwn();
    direct_ = fourBytesXrgb(surface_) && !SDL_MUSTLOCK(surface_) && surface_->w == own.width &&
              surface_->h == own.height;
    if (direct_)
      canvas_->drawInto(static_cast<uint32_t*>(surface_->pixels), surface_->w, surface_->h, surface_->pitch / 4);
    else
      canvas_->drawInto(nullptr, 0, 0, 0);
    shown_ = false;
    canvas_->beginFrame(clear);
  }
  void drawQuad(Texture* texture, const Quad& quad) override { canvas_->drawQuad(texture, quad); }
  void endFrame() override {
    show();
    if (surface_) SDL_UpdateWindowSurface(window_);
  }
  bool readPixels(Image& out) override {
    show();
    if (!fourBytesXrgb(surface_)) return canvas_->readPixels(out);
    try {
      readTarget(RasterTarget{static_cast<uint32_t*>(surface_->pixels), surface_->w, surface_->h, surface_->pitch / 4},
                 out);
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }
  Size outputSize() const override {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    return Size(float(w), float(h));
  }
  void finish() override { show(); }

 private:
  SoftwareWindow(SDL_Window* window, std::unique_ptr<SoftwareRenderer> canvas)
      : window_(window), canvas_(std::move(canvas)) {
    canvas_->drawInto(nullptr, 0, 0, 0);
    own_ = canvas_->target();
    // A window's frame is drawn on the game's thread alone: one core holds
    // 30 frames a second, and no more threads wake for it.
    canvas_->setThreads(1);
  }
  const RasterTarget& canvasOwn() const { return own_; }

  // The finished frame into the window's pixels, once a frame.
  void show() {
    canvas_->flush();
    if (shown_ || direct_ || !surface_) return;
    shown_ = true;
    if (fourBytesXrgb(surface_)) {
      if (SDL_MUSTLOCK(surface_)) SDL_LockSurface(surface_);
      stretchFrame(own_, RasterTarget{static_cast<uint32_t*>(surface_->pixels), surface_->w, surface_->h,
                                      surface_->pitch / 4});
      if (SDL_MUSTLOCK(surface_)) SDL_UnlockSurface(surface_);
      return;
    }
    // A window of another pixel format: SDL converts and stretches.
    if (SDL_Surface* frame = SDL_CreateRGBSurfaceWithFormatFrom(own_.pixels, own_.width, own_.height, 32,
                                                                int(own_.stride * 4), SDL_PIXELFORMAT_ARGB8888)) {
      SDL_SetSurfaceBlendMode(frame, SDL_BLENDMODE_NONE);
      SDL_BlitScaled(frame, nullptr, surface_, nullptr);
      SDL_FreeSurface(frame);
    }
  }

  SDL_Window* window_;
  std::unique_ptr<SoftwareRenderer> canvas_;
  RasterTarget own_;
  SDL_Surface* surface_ = nullptr;
  bool direct_ = false, shown_ = false;
};

}  // namespace

std::unique_ptr<Renderer> makeSoftwareRenderer(int width, int height, Size designSize) {
  return SoftwareRenderer::create(width, height, designSize);
}

std::unique_ptr<Renderer> makeWindowRenderer(void* sdlWindow, Size designSize, WindowDrawing how) {
  auto* window = static_cast<SDL_Window*>(sdlWindow);
  if (!window) return nullptr;
  const char* asked = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  const bool named = asked && *asked;
  if (how == WindowDrawing::kSoftware || (named && strcasecmp(asked, "software") == 0))
    return SoftwareWindow::create(window, designSize);
  auto accelerated = SdlRenderer::createForWindow(window, designSize);
  // OpenGL on a software rasteriser spends several cores on what ours draws
  // on one: unless a driver was asked for by name, ours draws instead.
  if (accelerated && how == WindowDrawing::kAutomatic && !named && glRasterisesInSoftware(accelerated->sdl()))
    accelerated.reset();
  if (accelerated || how == WindowDrawing::kAccelerated) return accelerated;
  return SoftwareWindow::create(window, designSize);
}

}  // namespace reef
