/*
 * Makes sprites, numbered file names and one-shot sounds. Both numbered overloads hand their
 * values to fill, which walks the format once, and numberedFiles calls numbered for each value of
 * an inclusive range.
 */
#include "app/activity_kit.h"

#include <initializer_list>

#include "engine/audio/audio.h"
#include "engine/scene/sprite.h"

using namespace reef;

Sprite* addSprite(Node* parent, const std::string& file, Vec2 pos, int z) {
  if (!parent) return nullptr;
  Sprite* sprite = Sprite::create(file);
  if (!sprite) {
    // The stand-in: an empty sprite where the picture would have been.
    sprite = new Sprite();
    sprite->init();
    sprite->autorelease();
  }
  sprite->setPosition(pos);
  parent->addChild(sprite, z);
  return sprite;
}

namespace {

std::string fill(const std::string& format, std::initializer_list<int> numbers) {
  std::string out;
  out.reserve(format.size() + 8);
  auto next = numbers.begin();
  for (size_t i = 0; i < format.size(); ++i) {
    // At the last character compare sees just one character, so a trailing "%" is copied as text.
    // With {3}, "%d_%d" becomes "3_%d".
    if (next != numbers.end() && format.compare(i, 2, "%d") == 0) {
      out += std::to_string(*next++);
      // Skips the "d"; the loop's own step has passed the "%".
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

}  // namespace

std::string numbered(const std::string& format, int n) { return fill(format, {n}); }

std::string numbered(const std::string& format, int a, int b) { return fill(format, {a, b}); }

std::vector<std::string> numberedFiles(const std::string& format, int first, int last) {
  std::vector<std::string> files;
  for (int n = first; n <= last; ++n) files.push_back(numbered(format, n));
  return files;
}

unsigned playSound(const std::string& file) { return Audio::instance().playEffect(file, false); }
