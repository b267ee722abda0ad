// Settings file: whatever bytes the file holds (damaged, truncated, foreign),
// opening it never fails, the values it did hold read back through the
// getters, and the next flush writes a whole file that reads back as the
// same values plus the ones just set.
#include <filesystem>
#include <string>

#include "engine/data/files.h"
#include "engine/data/value.h"
#include "engine/storage/settings.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InputScope scope;
  const std::string path = fuzz::writeScratch("settings.plist", data, size);
  reef::Settings& settings = reef::Settings::instance();
  settings.open(path);

  // What the file held, as the reader sees it: a dictionary, else nothing.
  reef::Value root;
  reef::ValueMap expected;
  if (reef::plist::parse(std::string(reinterpret_cast<const char*>(data), size), root) &&
      root.type() == reef::Value::Type::Dictionary)
    expected = root.asDictionary();

  for (const auto& [key, value] : expected) {
    if (!settings.has(key)) fuzz::fail("key \"" + key + "\" of the file was not read");
    if (settings.getBool(key) != value.asBool()) fuzz::fail("bool of \"" + key + "\" differs");
    if (settings.getInt(key) != static_cast<int>(value.asInt())) fuzz::fail("int of \"" + key + "\" differs");
    const float f = settings.getFloat(key), g = value.asFloat();
    if (f != g && !(f != f && g != g)) fuzz::fail("float of \"" + key + "\" differs");
  }
  // The game's own keys, as launch and the string lookup read them.
  (void)settings.getBool("IsLocalAppLanguage");
  (void)settings.getInt("MyMultiLanguageID");
  (void)settings.getFloat("Scale_Ratio");

  settings.setFloat("Scale_Ratio", 1.0f);
  settings.setBool("isAdColonyAdAvailable", true);
  expected["Scale_Ratio"] = reef::Value(1.0);
  expected["isAdColonyAdAvailable"] = reef::Value(true);
  if (!settings.flush()) fuzz::fail("flush failed");

  auto bytes = reef::Files::readFile(path, reef::file_limits::kSettings);
  if (!bytes) fuzz::fail("the flushed file is gone");
  reef::Value reread;
  std::string error;
  if (!reef::plist::parse(std::string(bytes->begin(), bytes->end()), reread, &error))
    fuzz::fail("the flushed file does not read: " + error);
  if (!fuzz::sameValue(reread, reef::Value(expected))) fuzz::fail("the flushed file lost or changed values");

  settings.open(path);
  if (!settings.getBool("isAdColonyAdAvailable") || settings.getFloat("Scale_Ratio") != 1.0f)
    fuzz::fail("values just flushed do not read back");

  // No temporary file is left beside the settings.
  for (const auto& entry : std::filesystem::directory_iterator(fuzz::scratchDir()))
    if (entry.path().filename().string().rfind("settings.plist.tmp", 0) == 0)
      fuzz::fail("temporary file left behind: " + entry.path().string());
  return 0;
}
