/* A plain SDL2 drawing of a recorded screen: the yardstick the engine's
 * drawing is measured against. It shares no code with the engine: it reads a
 * recording (a text file, below), loads the pictures it names with SDL2_image,
 * and draws each sprite the straightforward way: SDL_RenderCopy for straight
 * ones, SDL_RenderCopyEx for turned ones, triangles only for sheared ones,
 * blending off for opaque pictures, the source cut to what is on screen
 * before a stretch.
 *
 * Recording, one item a line (numbers separated by spaces):
 *   canvas W H                  design size; y runs upwards from the bottom
 *   clear R G B A               background
 *   picture N SMOOTH PATH       picture N (0, 1, ...) from PATH; SMOOTH 1:
 *                               sampled linearly wherever it is drawn
 *   sprite N A B C D TX TY W H  SX SY SW SH FLIPX FLIPY R G B ALPHA ADD
 *       picture N (-1: a plain colour) over the rectangle 0..W x 0..H mapped
 *       to the canvas by x' = A x + C y + TX, y' = B x + D y + TY; the part
 *       SX SY SW SH of the picture (pixels, top-left origin); mirrored when
 *       FLIPX / FLIPY is 1; tinted R G B (0..255); ALPHA 0..255; ADD 1 adds
 *       light instead of covering.
 */
#ifndef TL_SDL2_BASELINE_H
#define TL_SDL2_BASELINE_H

#include <SDL.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct BaselineScreen BaselineScreen;

/* Reads the recording and loads its pictures into textures of `renderer`.
 * NULL (with a line on stderr) when the file or a picture cannot be read. */
BaselineScreen* baseline_load(SDL_Renderer* renderer, const char* recording);
/* Clears and draws the screen (without presenting it). */
void baseline_draw(BaselineScreen* screen);
/* Sprites in the recording, and how many of them were drawn turned. */
int baseline_sprites(const BaselineScreen* screen);
int baseline_turned(const BaselineScreen* screen);
void baseline_free(BaselineScreen* screen);

#ifdef __cplusplus
}
#endif

#endif
