// A property-list value: dictionary, array, string, integer, real, bool.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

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
/// Reads a resource by name; a missing or malformed file gives an empty
/// dictionary and one message naming the file.
ValueMap readDictionary(const std::string& resourceName);
/// Parses text; false (and the reason) when malformed.
bool parse(const std::string& xml, Value& out, std::string* error = nullptr);
std::string write(const Value& root);
}  // namespace plist

}  // namespace reef
