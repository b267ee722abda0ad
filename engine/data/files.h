// File lookup under the resource root, and the app's writable directory.
// Names given by the game are relative to the resource root; a name that would
// leave the root (absolute, or with "..") is refused.
//
// Files are read only when they are regular files no larger than the limit of
// their kind (a pipe, a device or a directory is never opened for reading, so
// nothing blocks or reads for ever), and only a regular file is ever replaced
// by a write.
#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace reef {

/// Largest file of each kind that is read, in bytes (docs/formats.md).
namespace file_limits {
inline constexpr size_t kSettings = size_t(1) << 20;       ///< settings.plist: 1 MiB
inline constexpr size_t kPropertyList = size_t(4) << 20;   ///< ".plist": 4 MiB
inline constexpr size_t kSkeleton = size_t(16) << 20;      ///< ".json": 16 MiB
inline constexpr size_t kAtlas = size_t(4) << 20;          ///< ".atlas": 4 MiB
inline constexpr size_t kPicture = size_t(32) << 20;       ///< ".png", ".jpg": 32 MiB
inline constexpr size_t kSound = size_t(32) << 20;         ///< ".mp3", ".wav", ".ogg": 32 MiB
inline constexpr size_t kOther = size_t(16) << 20;         ///< any other resource: 16 MiB
}  // namespace file_limits

/// The read limit of a resource, by its name's extension.
size_t fileLimitFor(const std::string& name);

/// What a read gave: the contents, or why there are none.
template <class T>
struct FileRead {
  std::optional<T> value;
  /// Why nothing was read, for a message: "not found", "is a directory",
  /// "cannot be opened (Permission denied)", "is 5.0 MiB, over the limit of 4 MiB".
  std::string problem;
  bool absent = false;  ///< Nothing at all at the path (the only quiet failure).
  explicit operator bool() const { return value.has_value(); }
  T& operator*() { return *value; }
  const T& operator*() const { return *value; }
  T* operator->() { return &*value; }
  const T* operator->() const { return &*value; }
};
using FileBytes = FileRead<std::vector<unsigned char>>;
using FileText = FileRead<std::string>;

class Files {
 public:
  static Files& instance();

  void setResourceRoot(const std::string& dir);
  const std::string& getResourceRoot() const { return root_; }
  /// Full path of a resource, or "" when it is missing, refused or not a
  /// regular file.
  std::string fullPathFor(const std::string& name) const;
  bool exists(const std::string& name) const;
  /// Why a resource cannot be used: "" when it is a regular file within the
  /// limit of its kind, else the problem (as FileRead::problem).
  std::string problemWith(const std::string& name) const;
  /// Reads a resource, within the limit of its kind.
  FileBytes readData(const std::string& name) const;
  /// What tells one state of a resource file from another (device, inode,
  /// size, modification time), for caches of parsed data; "" when there is
  /// nothing there or the file changed in the last two seconds (a change
  /// within the same tick of the clock would not show).
  std::string settledIdentity(const std::string& name) const;
  /// Changes whenever the resource root is set.
  unsigned rootGeneration() const { return rootGeneration_; }
  FileText readText(const std::string& name) const;

  /// The app's writable directory (ends with '/'). Created when set.
  void setWritablePath(const std::string& dir);
  const std::string& getWritablePath() const { return writable_; }

  /// Reports a resource that cannot be used as it is: one message
  /// "<what> \"name\": why" and, when `missing`, an "asset_missing" event with
  /// the reason. Once per name and reason while the resource root stays (a
  /// file loaded again and again is reported once); false when it was already.
  bool report(const std::string& what, const std::string& name, const std::string& why,
              bool missing = true) const;

  /// Every resource name asked for so far (manifest completeness test).
  const std::vector<std::string>& requestedNames() const { return requested_; }
  void clearRequestedNames() {
    requested_.clear();
    requestedSet_.clear();
  }

  /// Writes bytes to path atomically: temp file beside it, flush, rename. Only
  /// a regular file (or nothing) at the path is replaced; through a link, the
  /// file it leads to. `durable`: also waits until file and rename are on the
  /// disk (settings, saved pictures); off for files that are only rewritten
  /// (screenshots). False, with the reason in `problem`, on failure.
  static bool writeFileAtomically(const std::string& path, const void* data, size_t size, bool durable = true,
                                  std::string* problem = nullptr);
  /// Why the file at `path` must not be replaced by a write: "" when it is a
  /// regular file or there is nothing there, else "is a character device", ...
  static std::string replaceProblem(const std::string& path);
  /// Opens a file for writing from its start, made when absent (a stream such
  /// as the event log): a descriptor. Refuses what writeFileAtomically
  /// refuses, without touching it: -1, and the reason in `problem`.
  static int openForWriting(const std::string& path, std::string* problem = nullptr);
  /// Tests: make the next atomic writes stop after the temp file is written and
  /// before the rename, as if the process died there (returns false).
  static void simulateInterruptedWrites(bool on);

  /// Reads a file by path (not a resource name): a regular file of at most
  /// `maxBytes`.
  static FileBytes readFile(const std::string& path, size_t maxBytes);

 private:
  std::string lookUp(const std::string& name) const;
  mutable std::set<std::string> requestedSet_;
  mutable std::set<std::pair<std::string, std::string>> reported_;
  std::string root_ = ".";
  unsigned rootGeneration_ = 0;
  std::string writable_ = "./";
  mutable std::vector<std::string> requested_;
};

/// Holds an advisory lock (flock) on the folder of `path` for its lifetime:
/// writers of one folder that take it (the settings' read-modify-write) run
/// one after the other, across processes. Without a lock to be had (a file
/// system that has none) it holds nothing and says nothing.
class FolderLock {
 public:
  explicit FolderLock(const std::string& path);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_ = -1;
};

/// At most `max` bytes of `text` between `quote`s, with "..." and the full
/// length when cut, control characters escaped: for messages (one line each)
/// that quote bad input.
std::string quotePrefix(const std::string& text, size_t max = 40, char quote = '"');
/// A byte count for people: "512 bytes", "4 MiB", "5.2 MiB".
std::string byteSize(unsigned long long bytes);

}  // namespace reef
