/*
 * Draws node subtrees into an off-screen picture with a software renderer, then shows or saves
 * that picture. Both clear and render finish by reading the renderer's pixels back into image_,
 * the copy that saveToFile, image() and draw work from. Once draw has made a texture, each later
 * pass also copies the new pixels into it. Until initWithSize has succeeded, clear and render do
 * nothing.
 */
#include "engine/scene/render_target.h"

#include "engine/base/event_log.h"
#include "engine/data/files.h"
#include "engine/data/texture.h"
#include "engine/render/png.h"
#include "engine/render/software_renderer.h"

namespace reef {

RenderTarget* RenderTarget::create(int width, int height) {
  RenderTarget* t = new RenderTarget();
  if (t->initWithSize(width, height)) {
    t->autorelease();
    return t;
  }
  delete t;
  return nullptr;
}

RenderTarget::RenderTarget() = default;

RenderTarget::~RenderTarget() {
  if (texture_) texture_->release();
  delete renderer_;
  delete image_;
}

bool RenderTarget::initWithSize(int width, int height) {
  if (!Node::init()) return false;
  auto renderer = SoftwareRenderer::create(width, height, Size(float(width), float(height)));
  if (!renderer) return false;  // reported by the renderer
  // The old renderer goes only after the new one exists, so a size the renderer refuses leaves the
  // previous picture usable.
  delete renderer_;
  renderer_ = renderer.release();
  width_ = width;
  height_ = height;
  delete image_;
  image_ = new Image();
  setAnchorPoint(Vec2(0.5f, 0.5f));
  setContentSize(Size(float(width), float(height)));
  // Fills the new, still default-made image_ with transparent pixels.
  clear(Color4B{0, 0, 0, 0});
  return true;
}

void RenderTarget::clear(Color4B c) {
  if (!renderer_) return;
  renderer_->beginFrame(c);
  renderer_->endFrame();
  renderer_->readPixels(*image_);
  if (texture_) texture_->mutableImage() = *image_;
}

void RenderTarget::render(Node* node) {
  if (!node || !renderer_) return;
  auto* canvas = static_cast<SoftwareRenderer*>(renderer_);
  // visit is handed the transform of the node's parent; a node without a parent is placed from the
  // identity.
  const AffineTransform parentWorld = node->getParent() ? node->getParent()->nodeToWorldTransform()
                                                        : AffineTransform::identity();
  // Unlike beginFrame in clear, this takes no colour, so successive renders pile up.
  canvas->beginFrameKeep();
  node->visit(*canvas, parentWorld, 1.0f);
  canvas->endFrame();
  canvas->readPixels(*image_);
  if (texture_) texture_->mutableImage() = *image_;
}

bool RenderTarget::saveToFile(const std::string& fileName) {
  if (!image_ || image_->empty()) {
    logMessage("render target: nothing to save as " + fileName);
    return false;
  }
  const std::string path = Files::instance().getWritablePath() + fileName;
  if (!writePng(*image_, path)) return false;  // one message from the writer
  EventLog::instance().emit("picture_saved", {{"path", path}});
  return true;
}

const Image& RenderTarget::image() const {
  static const Image kEmpty;
  return image_ ? *image_ : kEmpty;
}

void RenderTarget::draw(Renderer& renderer, const AffineTransform& world, float opacity) {
  if (!image_ || image_->empty()) return;
  // A target that is only saved, not shown, makes no texture.
  if (!texture_) texture_ = Texture::createWithImage(*image_);
  if (!texture_) return;
  Quad q;
  q.world = world;
  q.width = float(width_);
  q.height = float(height_);
  q.source = Rect(0, 0, float(width_), float(height_));
  q.color = getColor();
  q.opacity = opacity;
  renderer.drawQuad(texture_, q);
}

}  // namespace reef
