#include "engine/data/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "engine/base/event_log.h"

namespace reef {

namespace fs = std::filesystem;

namespace {
bool g_interruptWrites = false;

// A resource name must stay inside the root: relative, without "..".
bool acceptableName(const std::string& name) {
  if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0 && end - start == 2) return false;
    start = end + 1;
  }
  return name.find('\0') == std::string::npos;
}
}  // namespace

Files& Files::instance() {
  static Files f;
  return f;
}

void Files::setResourceRoot(const std::string& dir) {
  root_ = dir.empty() ? "." : dir;
  while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
}

std::string Files::fullPathFor(const std::string& name) const {
  if (requestedSet_.insert(name).second) requested_.push_back(name);
  if (!acceptableName(name)) return "";
  std::string path = root_ + "/" + name;
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return "";
  return path;
}

bool Files::exists(const std::string& name) const { return !fullPathFor(name).empty(); }

std::optional<std::vector<unsigned char>> Files::readFile(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return std::nullopt;
  std::vector<unsigned char> data;
  unsigned char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
  const bool bad = std::ferror(f) != 0;
  std::fclose(f);
  if (bad) return std::nullopt;
  return data;
}

std::optional<std::vector<unsigned char>> Files::readData(const std::string& name) const {
  std::string path = fullPathFor(name);
  if (path.empty()) return std::nullopt;
  return readFile(path);
}

std::optional<std::string> Files::readText(const std::string& name) const {
  auto data = readData(name);
  if (!data) return std::nullopt;
  return std::string(data->begin(), data->end());
}

void Files::setWritablePath(const std::string& dir) {
  writable_ = dir.empty() ? "./" : dir;
  if (writable_.back() != '/') writable_ += '/';
  std::error_code ec;
  fs::create_directories(writable_, ec);
  if (ec) logMessage("Files: cannot create the writable directory " + writable_ + ": " + ec.message());
}

void Files::simulateInterruptedWrites(bool on) { g_interruptWrites = on; }

namespace {

// A write killed before its rename leaves "<name>.tmp-XXXXXX" behind; the next
// write of the same file removes such leftovers so they do not pile up.
void removeLeftoverTemporaries(const std::string& path) {
  const fs::path target(path);
  const std::string prefix = target.filename().string() + ".tmp-";
  const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0 &&
        it->is_regular_file(ec))
      fs::remove(it->path(), ec);
  }
}

}  // namespace

bool Files::writeFileAtomically(const std::string& path, const void* data, size_t size, bool durable) {
  if (path.empty()) return false;
  removeLeftoverTemporaries(path);
  // The temp file lives in the same directory, so the rename cannot cross
  // file systems and either the old or the new file is there, whole.
  std::string tmpl = path + ".tmp-XXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  int fd = ::mkstemp(name.data());
  if (fd < 0) return false;
  const std::string tmp(name.data());
  FILE* f = ::fdopen(fd, "wb");
  if (!f) {
    ::close(fd);
    ::unlink(tmp.c_str());
    return false;
  }
  bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
  ok = ok && std::fflush(f) == 0;
  ok = ok && (!durable || ::fsync(::fileno(f)) == 0);
  ok = (std::fclose(f) == 0) && ok;
  if (ok && g_interruptWrites) return false;  // "died" before the rename
  ok = ok && ::chmod(tmp.c_str(), 0644) == 0;
  ok = ok && std::rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) {
    ::unlink(tmp.c_str());
    return false;
  }
  if (!durable) return true;
  // Make the rename itself durable.
  std::string dir = fs::path(path).parent_path().string();
  int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

}  // namespace reef
