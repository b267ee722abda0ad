/*
 * Holds the conversions and copy-on-write storage of a variant value, and reads and writes such
 * values as XML property lists. Text goes through parse, which bounds its size, lets tinyxml2
 * build a document and has parseElement turn the elements recursively into nested values; write
 * walks the same tree back to text. readDictionary is built on readPropertyList, whose cache is
 * shared by all callers, and adds checks on the root type, text length and encoding before it
 * hands out a map. Failures travel upwards as reason strings, and only readDictionary reports
 * them.
 */
#include "engine/data/value.h"

#include <tinyxml2.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/base/event_log.h"
#include "engine/data/files.h"

namespace reef {

namespace {
// A function-local static gives the const accessors something to refer to that outlives the call,
// so a value of another type can still be iterated.
const ValueVector& emptyVector() {
  static const ValueVector v;
  return v;
}
const ValueMap& emptyMap() {
  static const ValueMap m;
  return m;
}

// The shortest text that reads back as the same double.
std::string realText(double d) {
  char buf[64];
#if __cpp_lib_to_chars >= 201611L
  auto res = std::to_chars(buf, buf + sizeof buf, d);
  return std::string(buf, res.ptr);
#else
  // Standard libraries without floating-point to_chars (the web build's):
  // the fewest significant digits that round-trip.
  for (int precision = 1;; ++precision) {
    std::snprintf(buf, sizeof buf, "%.*g", precision, d);
    // Seventeen significant digits are enough for any double, so the loop ends there even for NaN,
    // which never equals itself. 0.1 already stops at precision 1.
    if (precision >= 17 || std::strtod(buf, nullptr) == d) return buf;
  }
#endif
}

// A real as an integer, saturating at the int64 range (NaN reads as 0): a
// cast of an out-of-range real is undefined.
int64_t wholePart(double d) {
  if (!(d == d)) return 0;
  // The literal rounds to 2^63, one more than INT64_MAX, so >= is needed: 2^63 itself must not
  // reach the cast. The next double below it fits.
  if (d >= 9223372036854775807.0) return INT64_MAX;
  if (d <= -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(d);
}

// Accepts a leading number and ignores what follows: "3px" gives 3. Only text with no number at
// its start fails, and `out` is then 0.
bool parseDouble(const std::string& s, double& out) {
  const char* b = s.c_str();
  char* end = nullptr;
  out = std::strtod(b, &end);
  return end != b;
}
}  // namespace

// The collection lives behind a shared pointer, so copying a Value shares it until array() or
// dictionary() is called for writing.
Value::Value(ValueVector v) : type_(Type::Array), a_(std::make_shared<ValueVector>(std::move(v))) {}
Value::Value(ValueMap m) : type_(Type::Dictionary), m_(std::make_shared<ValueMap>(std::move(m))) {}

bool Value::asBool() const {
  switch (type_) {
    case Type::Bool: return b_;
    case Type::Integer: return i_ != 0;
    case Type::Real: return d_ != 0;
    // Only these exact spellings are false; "False" and "0.0" read as true.
    case Type::String: return !(s_.empty() || s_ == "0" || s_ == "false" || s_ == "NO" || s_ == "no");
    default: return false;
  }
}

int64_t Value::asInt() const {
  switch (type_) {
    case Type::Bool: return b_ ? 1 : 0;
    case Type::Integer: return i_;
    case Type::Real: return wholePart(d_);
    case Type::String: {
      double d = 0;
      // Read as a real first, so "2.9" gives 2 and "1e3" gives 1000, and a huge number saturates
      // as in wholePart.
      return parseDouble(s_, d) ? wholePart(d) : 0;
    }
    default: return 0;
  }
}

double Value::asDouble() const {
  switch (type_) {
    case Type::Bool: return b_ ? 1 : 0;
    case Type::Integer: return static_cast<double>(i_);
    case Type::Real: return d_;
    case Type::String: {
      double d = 0;
      return parseDouble(s_, d) ? d : 0;
    }
    default: return 0;
  }
}

const std::string& Value::asStringRef() const {
  static const std::string kNone;
  return type_ == Type::String ? s_ : kNone;
}

std::string Value::asString() const {
  switch (type_) {
    case Type::Bool: return b_ ? "true" : "false";
    case Type::Integer: return std::to_string(i_);
    case Type::Real: return realText(d_);
    case Type::String: return s_;
    default: return "";
  }
}

const ValueVector& Value::asArray() const { return type_ == Type::Array && a_ ? *a_ : emptyVector(); }
const ValueMap& Value::asDictionary() const { return type_ == Type::Dictionary && m_ ? *m_ : emptyMap(); }

ValueVector& Value::array() {
  // Any other type is replaced by an empty array, and its former content is lost.
  if (type_ != Type::Array || !a_) {
    *this = Value(ValueVector{});
  } else if (a_.use_count() > 1) {
    // Detaches from the other holders before the caller writes. The copy is one level deep; nested
    // collections stay shared until they are opened for writing themselves. A reference obtained
    // earlier does not detach again, so call array() anew after copying the Value.
    a_ = std::make_shared<ValueVector>(*a_);  // copy on write
  }
  return *a_;
}

ValueMap& Value::dictionary() {
  if (type_ != Type::Dictionary || !m_) {
    *this = Value(ValueMap{});
  } else if (m_.use_count() > 1) {
    m_ = std::make_shared<ValueMap>(*m_);
  }
  return *m_;
}

namespace plist {

namespace {
// GetText gives null for an element such as <string/>, and a std::string must not be built from
// null.
const char* text(const tinyxml2::XMLElement* e) {
  const char* t = e->GetText();
  return t ? t : "";
}

bool parseElement(const tinyxml2::XMLElement* e, Value& out, std::string& error, int depth) {
  // The recursion uses stack for each level, so its depth is bounded here independently of the XML
  // reader's own limit.
  if (depth > 256) {
    error = "nesting too deep";
    return false;
  }
  const char* name = e->Name();
  if (std::strcmp(name, "dict") == 0) {
    ValueMap m;
    // Children are taken in pairs: `k` is the key and its next sibling the value. Setting k to v
    // at the end lets the loop's step land on the following key.
    for (const tinyxml2::XMLElement* k = e->FirstChildElement(); k; k = k->NextSiblingElement()) {
      if (std::strcmp(k->Name(), "key") != 0) {
        error = "expected <key> in <dict>, found " + quotePrefix(std::string("<") + k->Name() + ">");
        return false;
      }
      const tinyxml2::XMLElement* v = k->NextSiblingElement();
      if (!v) {
        error = "key " + quotePrefix(text(k)) + " has no value";
        return false;
      }
      Value child;
      if (!parseElement(v, child, error, depth + 1)) return false;
      // A repeated key keeps the last value.
      m[text(k)] = std::move(child);
      k = v;
    }
    out = Value(std::move(m));
    return true;
  }
  if (std::strcmp(name, "array") == 0) {
    ValueVector a;
    for (const tinyxml2::XMLElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement()) {
      Value child;
      if (!parseElement(c, child, error, depth + 1)) return false;
      a.push_back(std::move(child));
    }
    out = Value(std::move(a));
    return true;
  }
  // Data and dates stay as their raw text, with no base64 or calendar decoding, so write() later
  // emits them as <string>.
  if (std::strcmp(name, "string") == 0 || std::strcmp(name, "data") == 0 || std::strcmp(name, "date") == 0) {
    out = Value(std::string(text(e)));
    return true;
  }
  if (std::strcmp(name, "integer") == 0) {
    std::string s = text(e);
    char* end = nullptr;
    // Base 10 only, saturating at the range of long long; text after the digits is ignored, so
    // "12abc" gives 12.
    long long v = std::strtoll(s.c_str(), &end, 10);
    if (end == s.c_str()) {
      error = "bad <integer> " + quotePrefix(s);
      return false;
    }
    out = Value(static_cast<int64_t>(v));
    return true;
  }
  if (std::strcmp(name, "real") == 0) {
    std::string s = text(e);
    double d = 0;
    if (!parseDouble(s, d)) {
      error = "bad <real> " + quotePrefix(s);
      return false;
    }
    out = Value(d);
    return true;
  }
  if (std::strcmp(name, "true") == 0) {
    out = Value(true);
    return true;
  }
  if (std::strcmp(name, "false") == 0) {
    out = Value(false);
    return true;
  }
  error = "unknown element " + quotePrefix(std::string("<") + name + ">");
  return false;
}

std::string escape(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      // Readers turn a raw carriage return into a line feed; as a reference
      // it reads back as itself.
      case '\r': out += "&#13;"; break;
      default: out += c;
    }
  }
  return out;
}

void writeValue(const Value& v, std::string& out, int indent) {
  const std::string pad(static_cast<size_t>(indent), '\t');
  switch (v.type()) {
    case Value::Type::Dictionary: {
      if (v.asDictionary().empty()) {
        out += pad + "<dict/>\n";
        break;
      }
      out += pad + "<dict>\n";
      // The map iterates in key order, so equal values give identical text whatever order the keys
      // were inserted in.
      for (const auto& [k, child] : v.asDictionary()) {
        out += pad + "\t<key>" + escape(k) + "</key>\n";
        writeValue(child, out, indent + 1);
      }
      out += pad + "</dict>\n";
      break;
    }
    case Value::Type::Array: {
      if (v.asArray().empty()) {
        out += pad + "<array/>\n";
        break;
      }
      out += pad + "<array>\n";
      for (const Value& child : v.asArray()) writeValue(child, out, indent + 1);
      out += pad + "</array>\n";
      break;
    }
    case Value::Type::String: out += pad + "<string>" + escape(v.asString()) + "</string>\n"; break;
    case Value::Type::Integer: out += pad + "<integer>" + v.asString() + "</integer>\n"; break;
    // The tag carries the type: 3.0 is written as "3" but reads back as a real.
    case Value::Type::Real: out += pad + "<real>" + v.asString() + "</real>\n"; break;
    case Value::Type::Bool: out += pad + (v.asBool() ? "<true/>\n" : "<false/>\n"); break;
    // Every <key> needs a value element after it, so a null is written as an empty string and
    // reads back as a string, not as null.
    case Value::Type::None: out += pad + "<string></string>\n"; break;
  }
}
}  // namespace

bool parse(const std::string& xml, Value& out, std::string* error) {
  std::string err;
  // Every element starts with '<': counted before the reader allocates them.
  if (size_t(std::count(xml.begin(), xml.end(), '<')) > kMaxElements) {
    if (error) *error = "holds more than " + std::to_string(kMaxElements) + " elements";
    return false;
  }
  tinyxml2::XMLDocument doc;
  if (const auto result = doc.Parse(xml.c_str(), xml.size()); result != tinyxml2::XML_SUCCESS) {
    if (error)
      *error = result == tinyxml2::XML_ELEMENT_DEPTH_EXCEEDED
                   ? "nests deeper than " + std::to_string(TINYXML2_MAX_ELEMENT_DEPTH) + " levels"
                   : doc.ErrorStr() ? doc.ErrorStr() : "malformed XML";
    return false;
  }
  const tinyxml2::XMLElement* root = doc.RootElement();
  // The <plist> wrapper is optional, and only its first child element is read.
  if (root && std::strcmp(root->Name(), "plist") == 0) root = root->FirstChildElement();
  if (!root) {
    if (error) *error = "no value in the property list";
    return false;
  }
  // Parsed into a local, so `out` keeps its former value when anything fails.
  Value v;
  if (!parseElement(root, v, err, 0)) {
    if (error) *error = err;
    return false;
  }
  out = std::move(v);
  return true;
}

std::string write(const Value& root) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\">\n";
  writeValue(root, out, 0);
  out += "</plist>\n";
  return out;
}

namespace {
// The longest string in `v`, its keys included (null when it holds none).
const std::string* longestString(const Value& v) {
  // The result points into `v` and is valid only while that tree is unchanged. On equal lengths
  // the first one found stays.
  const std::string* best = nullptr;
  auto consider = [&best](const std::string* s) {
    if (s && (!best || s->size() > best->size())) best = s;
  };
  if (v.type() == Value::Type::String) consider(&v.asStringRef());
  // No switch on the type is needed: both accessors give an empty collection for other types,
  // which also ends the recursion.
  for (const Value& child : v.asArray()) consider(longestString(child));
  for (const auto& [key, child] : v.asDictionary()) {
    consider(&key);
    consider(longestString(child));
  }
  return best;
}

bool validUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the sequence length; a stray continuation byte such as 0x80 matches no
    // pattern and gives 0.
    const size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    // The length check comes before the continuation bytes are read. Leads 0xC0 and 0xC1 could
    // only encode ASCII in two bytes, and leads above 0xF4 pass the last code point.
    if (n == 0 || i + n > s.size() || (n == 2 && c < 0xC2) || (n == 4 && c > 0xF4)) return false;
    // The shift leaves the lead's payload bits: masks 0x1F, 0x0F and 0x07 for 2, 3 and 4 bytes.
    // For C3 A9 that is 3, then 3 << 6 | 0x29 = 0xE9.
    uint32_t cp = n == 1 ? c : c & (0x3F >> (n - 1));
    for (size_t k = 1; k < n; ++k) {
      const unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = cp << 6 | (d & 0x3F);
    }
    // Rejects code points written longer than necessary, those beyond 0x10FFFF and the UTF-16
    // surrogates.
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += n;
  }
  return true;
}

// The first string in `v` (its keys included) that is not UTF-8, or null.
const std::string* notUtf8(const Value& v) {
  if (v.type() == Value::Type::String && !validUtf8(v.asStringRef())) return &v.asStringRef();
  for (const Value& child : v.asArray())
    if (const std::string* bad = notUtf8(child)) return bad;
  for (const auto& [key, child] : v.asDictionary()) {
    if (!validUtf8(key)) return &key;
    if (const std::string* bad = notUtf8(child)) return bad;
  }
  return nullptr;
}

}  // namespace

Parsed<Value> readPropertyList(const std::string& name) {
  static ParsedCache<Value> cache;
  return cache.get(name, "", [](const std::string& text, Value& out, std::string& why) {
    std::string error;
    if (parse(text, out, &error)) return true;
    why = "is not a property list: " + quotePrefix(error, 80);
    return false;
  });
}

ValueMap readDictionary(const std::string& resourceName, size_t maxString) {
  const Parsed<Value> parsed = readPropertyList(resourceName);
  std::string problem = parsed.problem;
  static const Value kNone;
  // With no parsed value, `v` refers to a null Value, so the reference is bound on every path.
  const Value& v = parsed.value ? *parsed.value : kNone;
  if (!parsed.value) {
    // the problem says why
  } else if (v.type() != Value::Type::Dictionary) {
    problem = "does not hold a dictionary";
  } else if (const std::string* longest = maxString > 0 ? longestString(v) : nullptr;
             longest && longest->size() > maxString) {
    // The limit is inclusive and counts bytes, not characters: with 512, a text of 512 bytes
    // passes and one of 513 rejects the whole table.
    problem = "holds a text of " + byteSize(longest->size()) + ", over the limit of " + byteSize(maxString) +
              " for a text the game shows: " + quotePrefix(*longest);
  }
  if (problem.empty()) {
    // Shown texts that are not UTF-8 draw as boxes: said once, the table kept.
    if (maxString > 0)
      if (const std::string* bad = notUtf8(v))
        Files::instance().report("plist", resourceName, "holds a text that is not UTF-8: " + quotePrefix(*bad), false);
    // The returned map is a copy, but its nested collections still share storage with the parsed
    // value; copy on write keeps a caller's edits through array() and dictionary() out of it.
    return v.asDictionary();
  }
  Files::instance().report("plist", resourceName, problem);
  return {};
}

}  // namespace plist

}  // namespace reef
