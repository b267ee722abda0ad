// How the player's window draws, decided before any renderer is made: ours
// in software where the display has no GPU behind it (a virtual display, a
// machine without a GPU driver), so that no OpenGL driver is loaded only to
// find it rasterises in software; SDL's accelerated renderer otherwise.
#pragma once

#include "engine/render/renderer.h"

namespace player {

/// For the SDL window `sdlWindow` (SDL_Window*). A render driver named in
/// SDL's hint (SDL_RENDER_DRIVER) is kept; LIBGL_ALWAYS_SOFTWARE means software.
reef::WindowDrawing windowDrawingFor(void* sdlWindow);

}  // namespace player
