// A property-list value: dictionary, array, string, integer, real, bool.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/data/parsed_cache.h"

namespace reef {

class Value;
using ValueMap = std::map<std::string, Value>;
using ValueVector = std::vector<Value>;

class Value {
 public:
  enum class Type { None, Bool, Integer, Real, String, Array, Dictionary };
  Value() = default;
  explicit Value(bool b) : type_(Type::Bool), b_(b) {}
  explicit Value(int64_t i) : type_(Type::Integer), i_(i) {}
  explicit Value(int i) : type_(Type::Integer), i_(i) {}
  explicit Value(double d) : type_(Type::Real), d_(d) {}
  explicit Value(std::string s) : type_(Type::String), s_(std::move(s)) {}
  explicit Value(const char* s) : type_(Type::String), s_(s) {}
  explicit Value(ValueVector v);
  explicit Value(ValueMap m);

  Type type() const { return type_; }
  bool isNull() const { return type_ == Type::None; }
  /// Conversions are lenient (a string "3" reads as 3, a number as its text).
  bool asBool() const;
  int64_t asInt() const;
  double asDouble() const;
  float asFloat() const { return static_cast<float>(asDouble()); }
  std::string asString() const;
  /// The text of a string value without a copy ("" for other types).
  const std::string& asStringRef() const;
  const ValueVector& asArray() const;      ///< Empty when not an array.
  const ValueMap& asDictionary() const;    ///< Empty when not a dictionary.
  ValueVector& array();                    ///< Makes it an array if it is not.
  ValueMap& dictionary();                  ///< Makes it a dictionary if it is not.

 private:
  Type type_ = Type::None;
  bool b_ = false;
  int64_t i_ = 0;
  double d_ = 0;
  std::string s_;
  std::shared_ptr<ValueVector> a_;
  std::shared_ptr<ValueMap> m_;
};

/// Apple XML property lists.
namespace plist {
/// Longest text a property list may hold where the game shows it (bytes).
inline constexpr size_t kMaxShownText = 512;
/// Most elements a property list may hold (counted before it is parsed);
/// its nesting is limited by the XML reader (100 levels).
inline constexpr size_t kMaxElements = 250000;
/// The property list resource `name`, parsed once while the file stays as
/// it is (ParsedCache).
Parsed<Value> readPropertyList(const std::string& name);
/// Reads a resource by name. A missing or malformed file, or one holding a
/// string (or key) longer than `maxString` bytes (0: any length), gives an
/// empty dictionary, one message naming the file and the reason, and an
/// "asset_missing" event (once: Files::report).
ValueMap readDictionary(const std::string& resourceName, size_t maxString = 0);
/// Parses text; false (and the reason) when malformed.
bool parse(const std::string& xml, Value& out, std::string* error = nullptr);
std::string write(const Value& root);
}  // namespace plist

}  // namespace reef
