// Persistent key-value user settings (bool, int, float) kept as an XML
// property list in the writable directory. flush() writes atomically (temp
// file, flush, rename) under a lock of the folder, over what the file holds
// then: several players sharing one folder keep each other's keys, and the
// last one to set a key wins. A damaged or truncated file reads as empty (defaults)
// and the next flush rewrites it whole. A file that is there but cannot be
// read (no permission, not a regular file, over 1 MiB) is never written over:
// one message, defaults, and no flush to it until the next open(). Every set
// emits a "setting" event.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "engine/data/value.h"

namespace reef {

class Settings {
 public:
  static Settings& instance();
  /// Where the file lives; reads it. Default: writable path + "settings.plist".
  void open(const std::string& path);
  const std::string& path() const { return path_; }

  bool getBool(const std::string& key, bool def = false) const;
  int getInt(const std::string& key, int def = 0) const;
  float getFloat(const std::string& key, float def = 0.0f) const;
  bool has(const std::string& key) const;
  void setBool(const std::string& key, bool v);
  void setInt(const std::string& key, int v);
  void setFloat(const std::string& key, float v);
  void remove(const std::string& key);
  /// False (one message) when the file cannot be written; false without a
  /// word while the file is kept (see above).
  bool flush();
  /// The file could not be read at open and is left alone.
  bool keptUnread() const { return kept_; }
  void clear();  ///< In memory only (tests).

 private:
  void ensureOpen() const;
  void set(const std::string& key, Value v, double shown, bool isBool);
  mutable std::string path_;
  mutable ValueMap values_;
  /// Keys set (a value) or removed (none) since the file was read or written.
  std::map<std::string, std::optional<Value>> changed_;
  mutable bool opened_ = false;
  bool kept_ = false;
};

}  // namespace reef
