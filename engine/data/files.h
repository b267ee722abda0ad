// File lookup under the resource root, and the app's writable directory.
// Names given by the game are relative to the resource root; a name that would
// leave the root (absolute, or with "..") is refused.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace reef {

class Files {
 public:
  static Files& instance();

  void setResourceRoot(const std::string& dir);
  const std::string& getResourceRoot() const { return root_; }
  /// Full path of a resource, or "" when it is missing or refused.
  std::string fullPathFor(const std::string& name) const;
  bool exists(const std::string& name) const;
  std::optional<std::vector<unsigned char>> readData(const std::string& name) const;
  std::optional<std::string> readText(const std::string& name) const;

  /// The app's writable directory (ends with '/'). Created when set.
  void setWritablePath(const std::string& dir);
  const std::string& getWritablePath() const { return writable_; }

  /// Every resource name asked for so far (manifest completeness test).
  const std::vector<std::string>& requestedNames() const { return requested_; }
  void clearRequestedNames() {
    requested_.clear();
    requestedSet_.clear();
  }

  /// Writes bytes to path atomically: temp file beside it, flush, rename.
  /// `durable`: also waits until file and rename are on the disk (settings,
  /// saved pictures); off for files that are only rewritten (screenshots).
  static bool writeFileAtomically(const std::string& path, const void* data, size_t size, bool durable = true);
  /// Tests: make the next atomic writes stop after the temp file is written and
  /// before the rename, as if the process died there (returns false).
  static void simulateInterruptedWrites(bool on);

  /// Reads any file by path (not a resource name); nothing on failure.
  static std::optional<std::vector<unsigned char>> readFile(const std::string& path);

 private:
  mutable std::set<std::string> requestedSet_;
  std::string root_ = ".";
  std::string writable_ = "./";
  mutable std::vector<std::string> requested_;
};

}  // namespace reef
