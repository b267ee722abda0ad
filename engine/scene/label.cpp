/*
 * Turns a string into a white texture with SDL_ttf and draws it tinted, with an optional shadow. A
 * change of text or size runs rebuild(), which asks FontRegistry for a file, opens it through a
 * shared cache and replaces the texture and content size. Colour and shadow are applied in draw(),
 * so changing them needs no new rendering.
 */
#include "engine/scene/label.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <cmath>
#include <cstring>
#include <map>
#include <sys/stat.h>

#include "engine/base/event_log.h"
#include "engine/data/files.h"
#include "engine/data/texture.h"
#include "engine/render/renderer.h"

namespace reef {

namespace {

constexpr const char* kSans = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
constexpr const char* kSansBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

bool fileExists(const std::string& path) {
  struct stat st{};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool ttfReady() {
  // Runs once: a failed start is remembered and not tried again.
  static bool ready = TTF_WasInit() || TTF_Init() == 0;
  return ready;
}

// Open fonts by file and whole point size; kept for the process's life (a game
// uses a handful).
TTF_Font* openFont(const std::string& file, int size) {
  static auto& fonts = *new std::map<std::pair<std::string, int>, TTF_Font*>;  // never freed: the fonts stay open
  auto key = std::make_pair(file, size);
  auto it = fonts.find(key);
  if (it != fonts.end()) return it->second;
  TTF_Font* font = TTF_OpenFont(file.c_str(), size);
  // Failures are not stored, so a later call tries the file again.
  if (font) fonts[key] = font;
  return font;
}

bool endsWith(const std::string& s, const char* suffix) {
  size_t n = std::strlen(suffix);
  // The length test comes first because the unsigned subtraction would wrap for a shorter string.
  // For "a.ttf" and ".ttf" the comparison starts at 5 - 4 = 1.
  return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

}  // namespace

// --- FontRegistry ------------------------------------------------------------

FontRegistry::FontRegistry() : default_(kSans) {
  files_["Arial"] = kSans;
  files_["GROBOLD"] = kSansBold;
}

FontRegistry& FontRegistry::instance() {
  static FontRegistry registry;
  return registry;
}

void FontRegistry::map(const std::string& fontName, const std::string& fontFile) {
  files_[fontName] = fontFile;
  // A new mapping may fail for a new reason, so the name may be reported once more.
  warned_.erase(fontName);
}

void FontRegistry::setDefault(const std::string& fontFile) { default_ = fontFile; }

// Tries the mapped file, then, for an unmapped name with a font suffix, the name as a file, then
// the default. A mapped name whose file is missing goes straight to the default.
std::string FontRegistry::resolve(const std::string& fontName) {
  std::string reason;
  auto it = files_.find(fontName);
  if (it != files_.end()) {
    if (fileExists(it->second)) return it->second;
    reason = "its file " + it->second + " is missing";
  } else if (endsWith(fontName, ".ttf") || endsWith(fontName, ".otf") || endsWith(fontName, ".ttc")) {
    std::string path = Files::instance().fullPathFor(fontName);
    if (fileExists(path)) return path;
    reason = "the file is missing";
  } else {
    reason = "the name is unknown";
  }
  if (warned_.insert(fontName).second)
    logMessage("font '" + fontName + "': " + reason + "; using the default font");
  return fileExists(default_) ? default_ : "";
}

// --- Label -------------------------------------------------------------------

Label* Label::create(const std::string& text, const std::string& fontName, float fontSize) {
  Label* label = new Label();
  if (label->initWith(text, fontName, fontSize)) {
    label->autorelease();
    return label;
  }
  delete label;
  return nullptr;
}

Label::Label() = default;

Label::~Label() {
  if (texture_) texture_->release();
}

bool Label::initWith(const std::string& text, const std::string& fontName, float fontSize) {
  if (!Node::init()) return false;
  setAnchorPoint(Vec2(0.5f, 0.5f));
  text_ = text;
  fontName_ = fontName;
  fontSize_ = fontSize;
  rebuild();
  // Reports on the font alone: text that cannot be rendered still gives a valid label.
  return fontOk_;
}

void Label::setString(const std::string& text) {
  if (text == text_) return;
  text_ = text;
  rebuild();
}

void Label::setFontSize(float size) {
  if (size == fontSize_) return;
  fontSize_ = size;
  rebuild();
}

void Label::enableShadow(Vec2 offset, uint8_t opacity, float) {
  shadow_ = true;
  shadowOffset_ = offset;
  shadowOpacity_ = opacity;
}

void Label::disableShadow() { shadow_ = false; }

void Label::rebuild() {
  // Dropped first, so that each early return below leaves no texture and draw() shows nothing
  // rather than the old text.
  if (texture_) {
    texture_->release();
    texture_ = nullptr;
  }
  fontOk_ = false;
  if (!ttfReady()) {
    static bool told = false;
    if (!told) logMessage(std::string("text: cannot start the font renderer: ") + TTF_GetError());
    told = true;
    setContentSize(Size());
    return;
  }
  FontRegistry& registry = FontRegistry::instance();
  // Whole points, at least 1: 17.5 becomes 18, and 0.3, which rounds to 0, becomes 1.
  const int points = std::max(1, int(std::lround(fontSize_)));
  std::string file = registry.resolve(fontName_);
  TTF_Font* font = file.empty() ? nullptr : openFont(file, points);
  // Skipped when the default file is the one that just failed.
  if (!font && file != registry.defaultFont() && fileExists(registry.defaultFont())) {
    logMessage("font file " + file + " cannot be opened; using the default font");
    font = openFont(registry.defaultFont(), points);
  }
  if (!font) {
    logMessage("text '" + text_ + "': no font can be opened for '" + fontName_ + "'");
    setContentSize(Size());
    return;
  }
  fontOk_ = true;
  // Empty text keeps the font's height with zero width and needs no texture.
  if (text_.empty()) {
    setContentSize(Size(0, float(TTF_FontHeight(font))));
    return;
  }
  SDL_Surface* rendered = TTF_RenderUTF8_Blended(font, text_.c_str(), SDL_Color{255, 255, 255, 255});
  if (!rendered) {
    logMessage("text '" + text_ + "' cannot be rendered: " + TTF_GetError());
    setContentSize(Size(0, float(TTF_FontHeight(font))));
    return;
  }
  // Fixes the memory order to R, G, B, A, four bytes a pixel, as the copy below assumes.
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(rendered);
  if (!rgba) {
    setContentSize(Size());
    return;
  }
  Image image(rgba->w, rgba->h);
  SDL_LockSurface(rgba);
  // Copied row by row because a surface row may be padded: pitch can exceed width * 4, while the
  // image is packed.
  for (int y = 0; y < rgba->h; ++y)
    std::memcpy(image.data() + size_t(y) * rgba->w * 4, static_cast<uint8_t*>(rgba->pixels) + size_t(y) * rgba->pitch,
                size_t(rgba->w) * 4);
  SDL_UnlockSurface(rgba);
  SDL_FreeSurface(rgba);
  // Read before the image is moved from.
  Size size(float(image.width()), float(image.height()));
  texture_ = Texture::createWithImage(std::move(image));
  setContentSize(size);
}

void Label::draw(Renderer& renderer, const AffineTransform& world, float opacity) {
  if (!texture_) return;
  Quad q;
  q.width = float(texture_->width());
  q.height = float(texture_->height());
  q.source = Rect(0, 0, q.width, q.height);
  if (shadow_ && shadowOpacity_ > 0) {
    // Same glyphs in black, moved by the offset (canvas units, not rotated).
    Quad s = q;
    s.world = world;
    s.world.tx += shadowOffset_.x;
    s.world.ty += shadowOffset_.y;
    s.color = Color3B{0, 0, 0};
    // A shadow opacity of 128 on a label drawn at 0.5 gives 0.5 * 128 / 255, about 0.25.
    s.opacity = opacity * (shadowOpacity_ / 255.0f);
    renderer.drawQuad(texture_, s);
  }
  q.world = world;
  q.color = getColor();
  q.opacity = opacity;
  renderer.drawQuad(texture_, q);
}

}  // namespace reef
