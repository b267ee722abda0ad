/*
 * Replays a recorded screen through SDL's renderer. Loading parses the text file line by line into
 * a table of textures and a list of sprites; drawing walks that list in file order, so later
 * sprites land on top. A sprite's mapped corners decide how it is drawn: axis-aligned pictures are
 * clipped and copied, right-angled ones are copied with a rotation, and sheared pictures and plain
 * colours become two triangles. Tint and blend mode live in the shared textures, so they are set
 * again for each textured sprite. The renderer is borrowed and must outlive the screen.
 */
#include "sdl2_baseline.h"

#include <SDL_image.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef struct {
  SDL_Texture* texture;
  int w, h;
  int opaque; /* no pixel with alpha below 255 */
} Picture;

typedef struct {
  int picture;
  float a, b, c, d, tx, ty, w, h;
  SDL_Rect src;
  int flipX, flipY;
  Uint8 r, g, bl, alpha;
  int add;
} Sprite;

struct BaselineScreen {
  SDL_Renderer* renderer;
  float canvasW, canvasH;
  Uint8 clear[4];
  Picture* pictures;
  int pictureCount;
  Sprite* sprites;
  /* turned covers the latest draw alone and counts rotated copies; straight and sheared sprites
     are not in it. */
  int spriteCount, turned;
};

/* Reads pixels as 32-bit words, so the surface must have four bytes a pixel; loadPicture converts
   to ARGB8888 first. */
static int isOpaque(SDL_Surface* s) {
  int x, y;
  if (!s->format->Amask) return 1;
  SDL_LockSurface(s);
  for (y = 0; y < s->h; ++y) {
    /* The pitch is in bytes and may exceed the row's width, hence the byte pointer. */
    const Uint32* row = (const Uint32*)((const Uint8*)s->pixels + y * s->pitch);
    for (x = 0; x < s->w; ++x)
      if ((row[x] & s->format->Amask) != s->format->Amask) {
        SDL_UnlockSurface(s);
        return 0;
      }
  }
  SDL_UnlockSurface(s);
  return 1;
}

static int loadPicture(BaselineScreen* screen, int n, int smooth, const char* path) {
  SDL_Surface *loaded, *argb;
  Picture* p;
  /* The number comes straight from the recording and sizes the table, so it is bounded before the
     table grows. */
  if (n < 0 || n >= 100000) return 0;
  if (n >= screen->pictureCount) {
    int count = n + 1;
    screen->pictures = realloc(screen->pictures, sizeof(Picture) * (size_t)count);
    /* Numbers may arrive with gaps: picture 5 after picture 0 also makes slots 1 to 4. Zeroing
       leaves their textures null, which baseline_free checks for. */
    memset(screen->pictures + screen->pictureCount, 0, sizeof(Picture) * (size_t)(count - screen->pictureCount));
    screen->pictureCount = count;
  }
  loaded = IMG_Load(path);
  if (!loaded) {
    fprintf(stderr, "baseline: cannot load %s: %s\n", path, IMG_GetError());
    return 0;
  }
  /* In the renderer's own pixel layout, so copies convert nothing. */
  argb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(loaded);
  if (!argb) return 0;
  /* Taken after the table has grown, because realloc may have moved it. */
  p = &screen->pictures[n];
  p->w = argb->w;
  p->h = argb->h;
  p->opaque = isOpaque(argb);
  p->texture = SDL_CreateTextureFromSurface(screen->renderer, argb);
  SDL_FreeSurface(argb);
  if (!p->texture) return 0;
  SDL_SetTextureScaleMode(p->texture, smooth ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
  return 1;
}

BaselineScreen* baseline_load(SDL_Renderer* renderer, const char* recording) {
  char line[4096];
  FILE* f = fopen(recording, "r");
  BaselineScreen* screen;
  int capacity = 0;
  if (!f) {
    fprintf(stderr, "baseline: cannot read %s\n", recording);
    return NULL;
  }
  /* Zeroed memory lets baseline_free work on a half-loaded screen. The canvas size below holds
     when the recording has no canvas line. */
  screen = calloc(1, sizeof *screen);
  screen->renderer = renderer;
  screen->canvasW = 1024;
  screen->canvasH = 768;
  while (fgets(line, sizeof line, f)) {
    int n, smooth, offset = 0;
    if (sscanf(line, "canvas %f %f", &screen->canvasW, &screen->canvasH) == 2) continue;
    {
      int r, g, b, a;
      if (sscanf(line, "clear %d %d %d %d", &r, &g, &b, &a) == 4) {
        screen->clear[0] = (Uint8)r, screen->clear[1] = (Uint8)g, screen->clear[2] = (Uint8)b;
        screen->clear[3] = (Uint8)a;
        continue;
      }
    }
    /* %n is not counted in sscanf's result, so two numbers make 2, and offset tells where the path
       starts. The path is the rest of the line and may contain spaces. */
    if (sscanf(line, "picture %d %d %n", &n, &smooth, &offset) == 2 && offset > 0) {
      char* path = line + offset;
      path[strcspn(path, "\r\n")] = 0;
      if (!loadPicture(screen, n, smooth, path)) {
        fclose(f);
        /* One unreadable picture fails the whole load; this also frees the textures made so far. */
        baseline_free(screen);
        return NULL;
      }
      continue;
    }
    {
      Sprite s;
      int fx, fy, r, g, b, alpha, add;
      if (sscanf(line, "sprite %d %f %f %f %f %f %f %f %f %d %d %d %d %d %d %d %d %d %d %d", &s.picture, &s.a, &s.b,
                 &s.c, &s.d, &s.tx, &s.ty, &s.w, &s.h, &s.src.x, &s.src.y, &s.src.w, &s.src.h, &fx, &fy, &r, &g, &b,
                 &alpha, &add) == 20) {
        /* Pictures have to precede the sprites that use them: a number beyond the table at this
           point turns the sprite into a plain colour. */
        if (s.picture >= screen->pictureCount) s.picture = -1;
        s.flipX = fx, s.flipY = fy, s.r = (Uint8)r, s.g = (Uint8)g, s.bl = (Uint8)b, s.alpha = (Uint8)alpha;
        s.add = add;
        if (screen->spriteCount == capacity) {
          capacity = capacity ? capacity * 2 : 64;
          screen->sprites = realloc(screen->sprites, sizeof(Sprite) * (size_t)capacity);
        }
        screen->sprites[screen->spriteCount++] = s;
      }
    }
  }
  fclose(f);
  return screen;
}

/* Cuts a straight stretched copy down to the texels that land on the output
 * (plus one around them), so the renderer never stretches what is off
 * screen. Returns 0 when nothing is on screen. */
static int clipToOutput(SDL_Rect* src, SDL_FRect* dst, int flipX, int flipY, float outW, float outH) {
  float kx, ky, visX0, visX1, visY0, visY1;
  int t0, t1, u0, u1;
  if (dst->x >= outW || dst->y >= outH || dst->x + dst->w <= 0 || dst->y + dst->h <= 0) return 0;
  if (dst->x >= 0 && dst->y >= 0 && dst->x + dst->w <= outW && dst->y + dst->h <= outH) return 1;
  /* Output pixels per texel. Example: 200 texels drawn 400 wide at x = -100 give kx = 2 and t0 =
     100 / 2 - 1 = 49. t1 = 201 is clamped to 200, so 151 texels remain, drawn 302 wide from x =
     -2. Moving by whole texels keeps the scale and the sampling positions unchanged. */
  kx = dst->w / (float)src->w;
  ky = dst->h / (float)src->h;
  visX0 = dst->x < 0 ? 0 : dst->x;
  visX1 = dst->x + dst->w > outW ? outW : dst->x + dst->w;
  visY0 = dst->y < 0 ? 0 : dst->y;
  visY1 = dst->y + dst->h > outH ? outH : dst->y + dst->h;
  /* Texel columns [t0, t1) and rows [u0, u1) counted from the left / top of dst. */
  t0 = (int)floorf((visX0 - dst->x) / kx) - 1;
  t1 = (int)ceilf((visX1 - dst->x) / kx) + 1;
  u0 = (int)floorf((visY0 - dst->y) / ky) - 1;
  u1 = (int)ceilf((visY1 - dst->y) / ky) + 1;
  if (t0 < 0) t0 = 0;
  if (u0 < 0) u0 = 0;
  if (t1 > src->w) t1 = src->w;
  if (u1 > src->h) u1 = src->h;
  dst->x += (float)t0 * kx;
  dst->y += (float)u0 * ky;
  dst->w = (float)(t1 - t0) * kx;
  dst->h = (float)(u1 - u0) * ky;
  /* A mirrored copy shows its source's columns (rows) from the other end. */
  src->x += flipX ? src->w - t1 : t0;
  src->y += flipY ? src->h - u1 : u0;
  /* The sizes change last, since the mirrored offsets above need the full width and height. */
  src->w = t1 - t0;
  src->h = u1 - u0;
  return src->w > 0 && src->h > 0;
}

static void drawSprite(BaselineScreen* screen, Sprite* s, float outW, float outH) {
  const float kx = outW / screen->canvasW, ky = outH / screen->canvasH;
  Picture* p = s->picture >= 0 ? &screen->pictures[s->picture] : NULL;
  SDL_BlendMode blend = s->add ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND;
  /* Screen positions (y down) of the corners: bottom-left, bottom-right, top-right, top-left. */
  float x[4], y[4];
  const float lx[4] = {0, s->w, s->w, 0}, ly[4] = {0, 0, s->h, s->h};
  float ex, ey, fx, fy, lenE, lenF;
  int i;
  for (i = 0; i < 4; ++i) {
    /* The recording's y runs up and SDL's runs down. On a 768-high canvas at scale 1, an unturned
       sprite 50 high with ty = 20 has its bottom at 748 and its top at 698. */
    x[i] = (s->a * lx[i] + s->c * ly[i] + s->tx) * kx;
    y[i] = (screen->canvasH - (s->b * lx[i] + s->d * ly[i] + s->ty)) * ky;
  }
  /* A plain overwrite gives the same result as blending only if nothing is translucent: the
     picture, the sprite's alpha and the mode all have to agree. */
  if (p && p->opaque && s->alpha == 255 && !s->add) blend = SDL_BLENDMODE_NONE;
  if (p) {
    SDL_SetTextureBlendMode(p->texture, blend);
    SDL_SetTextureColorMod(p->texture, s->r, s->g, s->bl);
    SDL_SetTextureAlphaMod(p->texture, s->alpha);
  }
  /* The picture's top edge (left to right) and left edge (top to bottom). */
  ex = x[2] - x[3], ey = y[2] - y[3];
  fx = x[0] - x[3], fy = y[0] - y[3];
  lenE = sqrtf(ex * ex + ey * ey);
  lenF = sqrtf(fx * fx + fy * fy);
  /* A side shrunk to nothing has no direction to measure and covers no pixels. */
  if (lenE < 1e-3f || lenF < 1e-3f) return;

  if (p && fabsf(ey) < 1e-3f && fabsf(fx) < 1e-3f) {
    /* Straight: a copy, mirrored where the edges run backwards. */
    SDL_FRect dst;
    SDL_Rect src = s->src;
    int flip = 0;
    /* A mirrored mapping and a flip flag cancel each other, so exactly one of them has to be
       present for a flip. */
    if ((ex < 0) != (s->flipX != 0)) flip |= SDL_FLIP_HORIZONTAL;
    if ((fy < 0) != (s->flipY != 0)) flip |= SDL_FLIP_VERTICAL;
    dst.x = ex < 0 ? x[2] : x[3];
    dst.y = fy < 0 ? y[0] : y[3];
    dst.w = fabsf(ex);
    dst.h = fabsf(fy);
    if (!clipToOutput(&src, &dst, flip & SDL_FLIP_HORIZONTAL, flip & SDL_FLIP_VERTICAL, outW, outH)) return;
    if (flip)
      SDL_RenderCopyExF(screen->renderer, p->texture, &src, &dst, 0, NULL, (SDL_RendererFlip)flip);
    else
      SDL_RenderCopyF(screen->renderer, p->texture, &src, &dst);
    return;
  }
  /* The dot product is compared with the product of the lengths, so the test does not depend on
     size: the edges may be about 0.06 degrees off a right angle. */
  if (p && fabsf(ex * fx + ey * fy) < 1e-3f * lenE * lenF) {
    /* A turned rectangle: the unturned one around the same centre, turned by
     * the top edge's angle; mirrored ones (edges the other way round) are
     * flipped first. */
    const float cx = (x[0] + x[2]) / 2, cy = (y[0] + y[2]) / 2;
    /* Where the picture's own right and down point once its flips are applied. */
    const float rx = s->flipX ? -ex : ex, ry = s->flipX ? -ey : ey;
    const float dx = s->flipY ? -fx : fx, dy = s->flipY ? -fy : fy;
    int flip = 0;
    double angle;
    SDL_FRect dst;
    dst.x = cx - lenE / 2, dst.y = cy - lenF / 2, dst.w = lenE, dst.h = lenF;
    /* Blended even when opaque: SDL's software renderer turns an unblended
     * picture in three passes where a blended one takes one. */
    if (blend == SDL_BLENDMODE_NONE) SDL_SetTextureBlendMode(p->texture, SDL_BLENDMODE_BLEND);
    /* With y down, a positive cross product means right and down keep their usual order, so a
       rotation alone is enough. Flipping both ways also lands here, as a half turn. */
    if (rx * dy - ry * dx >= 0) {
      angle = atan2(ry, rx) * 180.0 / M_PI;
    } else {
      /* A mirror image: flipped horizontally, then turned so its down edge
       * points where it should. */
      flip = SDL_FLIP_HORIZONTAL;
      /* Turning the down vector (0, 1) by an angle gives (-sin, cos), so the angle is recovered
         from -dx and dy. */
      angle = atan2(-dx, dy) * 180.0 / M_PI;
    }
    SDL_RenderCopyExF(screen->renderer, p->texture, &s->src, &dst, angle, NULL, (SDL_RendererFlip)flip);
    screen->turned++;
    return;
  }
  {
    /* Sheared (or a plain colour): two triangles. */
    static const int order[6] = {0, 1, 2, 0, 2, 3};
    SDL_Vertex v[4];
    float u0 = 0, u1 = 1, v0 = 0, v1 = 1;
    if (p) {
      /* Texture coordinates are fractions of the whole picture: a part starting at 32 and 64 wide
         in a 256-wide picture spans 0.125 to 0.375. */
      u0 = (float)s->src.x / (float)p->w;
      u1 = (float)(s->src.x + s->src.w) / (float)p->w;
      v0 = (float)s->src.y / (float)p->h;
      v1 = (float)(s->src.y + s->src.h) / (float)p->h;
    }
    if (s->flipX) {
      float t = u0;
      u0 = u1, u1 = t;
    }
    if (s->flipY) {
      float t = v0;
      v0 = v1, v1 = t;
    }
    for (i = 0; i < 4; ++i) {
      v[i].position.x = x[i];
      v[i].position.y = y[i];
      v[i].color.r = s->r, v[i].color.g = s->g, v[i].color.b = s->bl, v[i].color.a = s->alpha;
    }
    /* Vertices start at the bottom-left corner while texture rows count from the top, so the first
       two take the lower edge v1. */
    v[0].tex_coord.x = u0, v[0].tex_coord.y = v1;
    v[1].tex_coord.x = u1, v[1].tex_coord.y = v1;
    v[2].tex_coord.x = u1, v[2].tex_coord.y = v0;
    v[3].tex_coord.x = u0, v[3].tex_coord.y = v0;
    if (p) {
      /* Tint and alpha travel in the vertex colours here, so the texture's own modulation goes
         back to neutral. */
      SDL_SetTextureColorMod(p->texture, 255, 255, 255);
      SDL_SetTextureAlphaMod(p->texture, 255);
    } else {
      /* Without a texture the blend mode comes from the renderer's draw state. */
      SDL_SetRenderDrawBlendMode(screen->renderer,
                                 s->alpha == 255 && !s->add ? SDL_BLENDMODE_NONE : blend);
    }
    SDL_RenderGeometry(screen->renderer, p ? p->texture : NULL, v, 4, order, 6);
  }
}

void baseline_draw(BaselineScreen* screen) {
  int w = 0, h = 0, i;
  /* drawSprite scales the canvas to this size, so the output may differ from the recorded canvas. */
  SDL_GetRendererOutputSize(screen->renderer, &w, &h);
  SDL_SetRenderDrawBlendMode(screen->renderer, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(screen->renderer, screen->clear[0], screen->clear[1], screen->clear[2], screen->clear[3]);
  SDL_RenderClear(screen->renderer);
  screen->turned = 0;
  for (i = 0; i < screen->spriteCount; ++i) drawSprite(screen, &screen->sprites[i], (float)w, (float)h);
  /* SDL may queue draw commands; flushing makes the work happen inside this call, where callers
     time it. */
  SDL_RenderFlush(screen->renderer);
}

int baseline_sprites(const BaselineScreen* screen) { return screen->spriteCount; }

int baseline_turned(const BaselineScreen* screen) { return screen->turned; }

/* Accepts null. Call it before destroying the renderer, which would destroy the textures itself. */
void baseline_free(BaselineScreen* screen) {
  int i;
  if (!screen) return;
  for (i = 0; i < screen->pictureCount; ++i)
    if (screen->pictures[i].texture) SDL_DestroyTexture(screen->pictures[i].texture);
  free(screen->pictures);
  free(screen->sprites);
  free(screen);
}
