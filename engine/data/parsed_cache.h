// Parsed data files kept by name, so that one visit of the screens parses
// each skeleton, atlas and property list once however often it is loaded.
// An entry serves while the resource root stays and the file is as it was:
// the same device, inode, size and time for a file not changed in the last
// two seconds, else the same text (read again and compared). Failures are
// kept too (Files::report says them once).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/data/files.h"

namespace reef {

template <class T>
struct Parsed {
  std::shared_ptr<const T> value;  ///< Null when the file could not be read or parsed.
  std::string problem;             ///< Why not (as FileRead::problem, or the parser's reason).
};

template <class T>
class ParsedCache {
 public:
  /// Parses `text` into `out`; false (and the reason in `why`) on failure.
  using Parse = std::function<bool(const std::string& text, T& out, std::string& why)>;

  /// The file `name` parsed by `parse`; `variant` tells apart parses of one
  /// file that differ (a skeleton's scale).
  Parsed<T> get(const std::string& name, const std::string& variant, const Parse& parse) {
    Files& files = Files::instance();
    if (root_ != files.rootGeneration()) {
      entries_.clear();
      root_ = files.rootGeneration();
    }
    const std::string key = name + '\n' + variant;
    const std::string id = files.settledIdentity(name);
    auto it = entries_.find(key);
    if (it != entries_.end() && !id.empty() && it->second.id == id) {
      files.fullPathFor(name);  // still recorded as asked for
      return it->second.parsed;
    }
    FileText text = files.readText(name);
    if (!text) {
      entries_.erase(key);
      return Parsed<T>{nullptr, text.problem};
    }
    const size_t hash = std::hash<std::string_view>()(*text);
    if (it != entries_.end() && it->second.hash == hash && it->second.size == text->size()) {
      it->second.id = id;
      return it->second.parsed;
    }
    Parsed<T> p;
    auto value = std::make_shared<T>();
    if (parse(*text, *value, p.problem)) p.value = std::move(value);
    entries_[key] = Entry{id, hash, text->size(), p};
    return p;
  }

 private:
  struct Entry {
    std::string id;  ///< settledIdentity when read ("" when it had none)
    size_t hash = 0, size = 0;
    Parsed<T> parsed;
  };
  unsigned root_ = 0;
  std::map<std::string, Entry> entries_;
};

}  // namespace reef
