// A strict reader for Apple XML property lists, giving the tree as JSON
// (dict -> object, array -> array, string/data/date -> string, integer, real,
// true/false). The checker uses it to tell a readable file from a broken one.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace tlpack {

/// False with a one-line reason when the text is not a well-formed plist.
bool readPlist(const std::string& xml, nlohmann::json& out, std::string& error);

}  // namespace tlpack
