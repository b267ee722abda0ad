#include "app/strings.h"

#include "app/globals.h"
#include "engine/data/value.h"
#include "engine/storage/settings.h"

std::string ZelMultiLanguageString(const std::string& key) {
  const reef::Settings& settings = reef::Settings::instance();
  LanguageID = 10;
  if (settings.getBool("IsLocalAppLanguage")) LanguageID = settings.getInt("MyMultiLanguageID");

  // Parsed afresh on every call: the game asks for a handful of texts while
  // building a screen, and a fresh read always follows the resource root.
  const reef::ValueMap table = reef::plist::readDictionary("MultiLanguage.plist", reef::plist::kMaxShownText);
  const auto entry = table.find(key);
  if (entry == table.end()) return key;
  const reef::ValueVector& texts = entry->second.asArray();
  if (LanguageID < 0 || static_cast<size_t>(LanguageID) >= texts.size()) return key;
  const reef::Value& text = texts[static_cast<size_t>(LanguageID)];
  if (text.type() != reef::Value::Type::String) return key;
  return text.asString();
}
