#include "platform/desktop/window_drawing.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <dlfcn.h>
#endif

namespace player {

namespace {

#if defined(__linux__) && !defined(__EMSCRIPTEN__) && defined(SDL_VIDEO_DRIVER_X11)

// Whether the X server can hand OpenGL a GPU: direct rendering (DRI3 or
// DRI2) or NVIDIA's own GLX. Without either, Mesa rasterises in software.
// The server is asked through the display SDL opened (libX11 is loaded
// already; no GL driver is).
bool xServerHasGpu(Display* display) {
  void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
  if (!x11) return true;  // cannot tell: let the renderer find out
  using Query = int (*)(Display*, const char*, int*, int*, int*);
  auto query = reinterpret_cast<Query>(dlsym(x11, "XQueryExtension"));
  bool gpu = true;
  if (query) {
    int op = 0, event = 0, error = 0;
    gpu = false;
    for (const char* extension : {"DRI3", "DRI2", "NV-GLX"}) gpu = gpu || query(display, extension, &op, &event, &error);
  }
  dlclose(x11);
  return gpu;
}

#endif

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
bool renderNodes() {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/dev/dri", ec))
    if (e.path().filename().string().rfind("renderD", 0) == 0) return true;
  return false;
}
#endif

bool set(const char* variable) {
  const char* v = std::getenv(variable);
  return v && *v && std::strcmp(v, "0") != 0;
}

}  // namespace

reef::WindowDrawing windowDrawingFor(void* sdlWindow) {
  const char* asked = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  if (asked && *asked) return reef::WindowDrawing::kAutomatic;  // as named
  if (set("LIBGL_ALWAYS_SOFTWARE")) return reef::WindowDrawing::kSoftware;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!sdlWindow || !SDL_GetWindowWMInfo(static_cast<SDL_Window*>(sdlWindow), &info))
    return reef::WindowDrawing::kAutomatic;
#if defined(__linux__) && !defined(__EMSCRIPTEN__) && defined(SDL_VIDEO_DRIVER_X11)
  if (info.subsystem == SDL_SYSWM_X11)
    return xServerHasGpu(info.info.x11.display) ? reef::WindowDrawing::kAutomatic : reef::WindowDrawing::kSoftware;
#endif
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
  if (info.subsystem == SDL_SYSWM_WAYLAND && !renderNodes()) return reef::WindowDrawing::kSoftware;
#endif
  return reef::WindowDrawing::kAutomatic;
}

}  // namespace player
