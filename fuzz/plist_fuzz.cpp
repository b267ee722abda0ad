// Property-list reader: any text is either refused or read into a value that
// the writer turns back into text reading as the same value; read as a table
// of shown texts, it holds no text longer than the limit.
#include <string>
#include <vector>

#include "engine/data/files.h"
#include "engine/data/value.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InputScope scope;
  const std::string text(reinterpret_cast<const char*>(data), size);
  reef::Value first;
  std::string error;
  if (!reef::plist::parse(text, first, &error)) {
    if (error.empty()) fuzz::fail("a refused property list gave no reason");
    return 0;
  }
  const std::string written = reef::plist::write(first);
  reef::Value second;
  if (!reef::plist::parse(written, second, &error))
    fuzz::fail("the writer's own text does not read back: " + error + "\n" + written);
  if (!fuzz::sameValue(first, second)) fuzz::fail("value changed on a write and read:\n" + written);
  fuzz::writeScratch("f.plist", data, size);
  reef::Files::instance().setResourceRoot(fuzz::scratchDir());
  const reef::ValueMap table = reef::plist::readDictionary("f.plist", reef::plist::kMaxShownText);
  std::vector<const reef::Value*> open;
  for (const auto& [key, value] : table) {
    if (key.size() > reef::plist::kMaxShownText) fuzz::fail("a key over the limit was read");
    open.push_back(&value);
  }
  while (!open.empty()) {
    const reef::Value* v = open.back();
    open.pop_back();
    if (v->asStringRef().size() > reef::plist::kMaxShownText) fuzz::fail("a text over the limit was read");
    for (const reef::Value& child : v->asArray()) open.push_back(&child);
    for (const auto& [key, child] : v->asDictionary()) {
      if (key.size() > reef::plist::kMaxShownText) fuzz::fail("a key over the limit was read");
      open.push_back(&child);
    }
  }
  // The lenient conversions take any value.
  (void)first.asBool();
  (void)first.asInt();
  (void)first.asDouble();
  (void)first.asString();
  return 0;
}
