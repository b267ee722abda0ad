// Localized strings from "MultiLanguage.plist".
#pragma once

#include <string>

/// Sets LanguageID from the stored settings (10 by default), then returns the
/// text of `key` for that language; the key itself when missing.
std::string ZelMultiLanguageString(const std::string& key);
