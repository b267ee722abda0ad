// Label: one line of TrueType text. The font name maps to a font file (see
// FontRegistry); the content size is the rendered text's size in design units.
#pragma once

#include <map>
#include <set>
#include <string>

#include "engine/scene/node.h"

namespace reef {

class Texture;

class Label : public Node {
 public:
  /// Null only when no font at all can be opened (one message).
  static Label* create(const std::string& text, const std::string& fontName, float fontSize);
  Label();
  ~Label() override;
  bool initWith(const std::string& text, const std::string& fontName, float fontSize);

  void setString(const std::string& text);
  const std::string& getString() const { return text_; }
  void setFontSize(float size);  ///< Re-renders; content size follows.
  float getFontSize() const { return fontSize_; }
  const std::string& getFontName() const { return fontName_; }
  /// Drop shadow: offset in design units, opacity 0..255, blur ignored (no blur).
  void enableShadow(Vec2 offset, uint8_t opacity, float blur = 0);
  void disableShadow();
  bool hasShadow() const { return shadow_; }

  void draw(Renderer& renderer, const AffineTransform& world, float opacity) override;

 private:
  void rebuild();
  std::string text_, fontName_;
  float fontSize_ = 0;
  bool shadow_ = false;
  Vec2 shadowOffset_;
  uint8_t shadowOpacity_ = 0;
  Texture* texture_ = nullptr;  ///< Rendered text (white, tinted by colour when drawn).
  bool fontOk_ = false;          ///< A font could be opened for the last rebuild.
};

/// Font name → font file. Defaults map "Arial" and "GROBOLD" to Debian fonts;
/// unknown names fall back to the default font with one message.
class FontRegistry {
 public:
  static FontRegistry& instance();
  void map(const std::string& fontName, const std::string& fontFile);
  void setDefault(const std::string& fontFile);
  /// Font file for a name ("" when none can be found).
  std::string resolve(const std::string& fontName);
  const std::string& defaultFont() const { return default_; }

 private:
  FontRegistry();
  std::map<std::string, std::string> files_;
  std::string default_;
  std::set<std::string> warned_;  ///< Names already reported once.
};

}  // namespace reef
