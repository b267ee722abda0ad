/* sdl2_baseline RECORDING [FRAMES]: draws a recorded screen FRAMES times
 * (default 100) on SDL's software renderer at the recording's canvas size and
 * prints the median time of a frame. The screen benchmark runs the same
 * drawing in its own process, interleaved with the engine's. */
#include <stdio.h>
#include <stdlib.h>

#include "sdl2_baseline.h"

static int compare(const void* a, const void* b) {
  const double x = *(const double*)a, y = *(const double*)b;
  return x < y ? -1 : x > y;
}

int main(int argc, char** argv) {
  int frames = argc > 2 ? atoi(argv[2]) : 100, i;
  SDL_Surface* surface;
  SDL_Renderer* renderer;
  BaselineScreen* screen;
  double* ms;
  if (argc < 2 || frames <= 0) {
    fprintf(stderr, "usage: sdl2_baseline RECORDING [FRAMES]\n");
    return 2;
  }
  surface = SDL_CreateRGBSurfaceWithFormat(0, 1024, 768, 32, SDL_PIXELFORMAT_ARGB8888);
  renderer = surface ? SDL_CreateSoftwareRenderer(surface) : NULL;
  screen = renderer ? baseline_load(renderer, argv[1]) : NULL;
  if (!screen) return 1;
  ms = malloc(sizeof(double) * (size_t)frames);
  baseline_draw(screen);
  for (i = 0; i < frames; ++i) {
    const Uint64 t0 = SDL_GetPerformanceCounter();
    baseline_draw(screen);
    ms[i] = (double)(SDL_GetPerformanceCounter() - t0) * 1000.0 / (double)SDL_GetPerformanceFrequency();
  }
  qsort(ms, (size_t)frames, sizeof(double), compare);
  printf("%d sprites (%d turned): %.3f ms a frame (median of %d)\n", baseline_sprites(screen), baseline_turned(screen),
         ms[frames / 2], frames);
  free(ms);
  baseline_free(screen);
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(surface);
  return 0;
}
