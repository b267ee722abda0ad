#include "engine/render/software_renderer.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <new>

#include "engine/base/event_log.h"
#include "engine/base/workers.h"
#include "engine/data/texture.h"
#include "engine/render/backends.h"

namespace reef {

namespace {

// Rows a band holds: a 1024-pixel band of them is 256 KiB, which a core's
// cache holds with the texels drawn into it.
constexpr int kBandRows = 2 * kTile;
// Below this many pixels drawn a frame is drawn by one thread: waking
// threads would cost more than they save.
constexpr double kPixelsWorthThreads = 600000;
constexpr unsigned kMostThreads = 8;

}  // namespace

std::unique_ptr<SoftwareRenderer> SoftwareRenderer::create(int width, int height, Size designSize) {
  if (width <= 0 || height <= 0) {
    logMessage("software renderer: bad size " + std::to_string(width) + "x" + std::to_string(height));
    return nullptr;
  }
  if (designSize.width <= 0 || designSize.height <= 0) designSize = Size(float(width), float(height));
  std::unique_ptr<SoftwareRenderer> r(new SoftwareRenderer(designSize, width, height));
  try {
    r->own_.assign(size_t(width) * size_t(height), 0xff000000u);
  } catch (const std::bad_alloc&) {
    logMessage("software renderer: no memory for " + std::to_string(width) + "x" + std::to_string(height) +
               " pixels");
    return nullptr;
  }
  r->drawInto(nullptr, 0, 0, 0);
  return r;
}

SoftwareRenderer::SoftwareRenderer(Size designSize, int width, int height)
    : design_(designSize), ownW_(width), ownH_(height) {}

void SoftwareRenderer::drawInto(uint32_t* pixels, int width, int height, ptrdiff_t stridePixels) {
  pending_.clear();
  pendingPixels_ = 0;
  if (pixels)
    target_ = RasterTarget{pixels, width, height, stridePixels};
  else
    target_ = RasterTarget{own_.data(), ownW_, ownH_, ownW_};
  mapping_ = CanvasMapping{float(target_.width) / design_.width, float(target_.height) / design_.height,
                           design_.height};
}

void SoftwareRenderer::beginFrame(Color4B clear) {
  beginFrameKeep();
  pending_.push_back(planClear(clear, target_.width, target_.height));
  pendingPixels_ += double(target_.width) * target_.height;
}

void SoftwareRenderer::beginFrameKeep() {
  pending_.clear();
  pendingPixels_ = 0;
  quads_ = 0;
  tilesHidden_ = 0;
}

void SoftwareRenderer::drawQuad(Texture* texture, const Quad& quad) {
  if (!texture) return drawPicture(nullptr, quad);
  const auto shared = sharedPicture(texture);
  if (!shared) return;  // a picture of no size draws nothing
  std::shared_ptr<const SoftPicture> picture;
  try {
    picture = shared->prepared();
  } catch (const std::bad_alloc&) {
    logMessage("software renderer: no memory for the picture " + texture->file());
    return;
  }
  // The renderer's form is made: a picture from a file can be decoded again
  // should anything ask for its pixels.
  if (picture) drawPicture(std::move(picture), quad);
}

void SoftwareRenderer::drawPicture(std::shared_ptr<const SoftPicture> picture, const Quad& quad) {
  ++quads_;
  PlannedQuad q;
  if (!planQuad(quad, std::move(picture), mapping_, target_.width, target_.height, q)) return;
  pendingPixels_ += double(q.x1 - q.x0) * double(q.y1 - q.y0);
  pending_.push_back(std::move(q));
}

unsigned SoftwareRenderer::threadsFor() const {
  if (pendingPixels_ < kPixelsWorthThreads || threads_ == 1) return 1;
  return std::min(workerThreads(), threads_ ? threads_ : kMostThreads);
}

void SoftwareRenderer::flush() {
  if (pending_.empty()) return;
  // What an opaque picture over the whole frame (a background) hides is not
  // drawn, the clearing included.
  for (size_t i = pending_.size(); i-- > 1;)
    if (coversTarget(pending_[i], target_.width, target_.height)) {
      pending_.erase(pending_.begin(), pending_.begin() + long(i));
      break;
    }
  // Band by band, every quad that reaches it: a band's pixels stay in the
  // processor's cache while layer after layer is blended into them, and go
  // to memory once.
  const int h = target_.height;
  const size_t bands = size_t((h + kBandRows - 1) / kBandRows);
  // Tiles a later quad covers whole with opaque pixels are left out of the
  // pictures before it (a panel over a background, the round fade's cover).
  const int columns = (target_.width + kTile - 1) / kTile;
  std::atomic<size_t> hiddenTiles{0};
  auto draw = [&](size_t band) {
    const int from = int(band) * kBandRows, to = std::min(h, from + kBandRows);
    int coveredBy[(kBandRows / kTile) * 128];
    std::vector<int> wide;
    int* covered = coveredBy;
    if (size_t(columns) * (kBandRows / kTile) > std::size(coveredBy)) {
      wide.resize(size_t(columns) * (kBandRows / kTile));
      covered = wide.data();
    }
    const bool any = skipHidden_ && pending_.size() > 1 &&
                     opaqueCover(pending_.data(), pending_.size(), from, to, target_.width, columns, covered);
    if (!any) {
      for (const PlannedQuad& q : pending_) drawPlanned(target_, q, from, to);
      return;
    }
    size_t n = 0;
    for (int t = 0; t < ((to - from + kTile - 1) / kTile) * columns; ++t) n += covered[t] > 0;
    hiddenTiles += n;
    HiddenTiles hidden{from, columns, covered, 0};
    for (size_t i = 0; i < pending_.size(); ++i) {
      hidden.quad = int(i);
      drawPlanned(target_, pending_[i], from, to, &hidden);
    }
  };
  const unsigned threads = threadsFor();
  if (threads == 1)
    for (size_t b = 0; b < bands; ++b) draw(b);
  else
    runSideBySide(bands, threads, draw);
  tilesHidden_ += hiddenTiles;
  pending_.clear();
  pendingPixels_ = 0;
}

void SoftwareRenderer::endFrame() { flush(); }

bool SoftwareRenderer::readPixels(Image& out) {
  flush();
  try {
    readTarget(target_, out);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void unstraightenRow(const uint32_t* row, int width, uint8_t* to) {
  for (int x = 0; x < width; ++x, to += 4) {
    const uint32_t p = row[x], a = p >> 24;
    uint32_t r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
    if (a != 255 && a != 0) {
      // Back to straight colour, rounded.
      r = std::min(255u, (r * 255 + a / 2) / a);
      g = std::min(255u, (g * 255 + a / 2) / a);
      b = std::min(255u, (b * 255 + a / 2) / a);
    }
    to[0] = uint8_t(r), to[1] = uint8_t(g), to[2] = uint8_t(b), to[3] = uint8_t(a);
  }
}

void readTarget(const RasterTarget& t, Image& out) {
  if (out.width() != t.width || out.height() != t.height) out = Image(t.width, t.height);
  for (int y = 0; y < t.height; ++y) unstraightenRow(t.row(y), t.width, out.data() + size_t(y) * size_t(t.width) * 4);
}

}  // namespace reef
