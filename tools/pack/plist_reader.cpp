/*
 * Turns plist XML into a JSON tree in two stages: the XML library parses the text and the root is
 * checked, then a recursive walk converts the first element under it. The first failure at any
 * depth sets the error text and ends the walk, each level returning false to its caller.
 */
#include "plist_reader.h"

#include <tinyxml2.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tlpack {

namespace {

bool readValue(const tinyxml2::XMLElement* el, nlohmann::json& out, std::string& error) {
  const std::string tag = el->Name();
  // Null for an element without text, such as <string/>, which then reads as an empty string.
  const char* text = el->GetText();
  const std::string body = text ? text : "";
  if (tag == "dict") {
    out = nlohmann::json::object();
    for (const auto* k = el->FirstChildElement(); k; k = k->NextSiblingElement()) {
      if (std::strcmp(k->Name(), "key") != 0) {
        error = std::string("<dict> holds <") + k->Name() + "> where a <key> belongs";
        return false;
      }
      const auto* v = k->NextSiblingElement();
      const std::string key = k->GetText() ? k->GetText() : "";
      if (!v) {
        error = "key \"" + key + "\" has no value";
        return false;
      }
      nlohmann::json child;
      if (!readValue(v, child, error)) return false;
      // A repeated key overwrites the earlier value.
      out[key] = std::move(child);
      // Keys and values are siblings, so k moves onto the value and the loop's own step reaches
      // the next key.
      k = v;
    }
    return true;
  }
  if (tag == "array") {
    out = nlohmann::json::array();
    for (const auto* c = el->FirstChildElement(); c; c = c->NextSiblingElement()) {
      nlohmann::json child;
      if (!readValue(c, child, error)) return false;
      out.push_back(std::move(child));
    }
    return true;
  }
  if (tag == "string" || tag == "data" || tag == "date") {
    out = body;
    return true;
  }
  if (tag == "integer" || tag == "real") {
    // strtod sets errno on overflow but never clears it, so a leftover ERANGE would reject a good
    // number.
    errno = 0;
    char* end = nullptr;
    const char* s = body.c_str();
    double d = std::strtod(s, &end);
    while (end && (*end == ' ' || *end == '\n' || *end == '\t' || *end == '\r')) ++end;
    if (body.empty() || end == s || *end != '\0' || errno == ERANGE) {
      error = "<" + tag + "> holds \"" + body + "\", not a number";
      return false;
    }
    if (tag == "integer") out = static_cast<int64_t>(d);
    else out = d;
    return true;
  }
  if (tag == "true" || tag == "false") {
    out = tag == "true";
    return true;
  }
  error = "unknown element <" + tag + ">";
  return false;
}

}  // namespace

// On failure, out may hold the entries converted before the error, so use it only after true.
bool readPlist(const std::string& xml, nlohmann::json& out, std::string& error) {
  tinyxml2::XMLDocument doc;
  if (doc.Parse(xml.data(), xml.size()) != tinyxml2::XML_SUCCESS) {
    error = std::string("malformed XML: ") + (doc.ErrorStr() ? doc.ErrorStr() : "unknown error");
    return false;
  }
  const auto* root = doc.RootElement();
  if (!root || std::strcmp(root->Name(), "plist") != 0) {
    error = "the root element is not <plist>";
    return false;
  }
  const auto* top = root->FirstChildElement();
  if (!top) {
    error = "<plist> is empty";
    return false;
  }
  return readValue(top, out, error);
}

}  // namespace tlpack
