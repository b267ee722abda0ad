#include "engine/data/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>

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

bool endsWith(const std::string& s, const char* suffix) {
  const size_t n = std::strlen(suffix);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = s[s.size() - n + i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

// What a file that is not a regular one is, for messages.
std::string notRegular(mode_t mode) {
  if (S_ISDIR(mode)) return "is a directory";
  if (S_ISFIFO(mode)) return "is a named pipe";
  if (S_ISCHR(mode)) return "is a character device";
  if (S_ISBLK(mode)) return "is a block device";
  if (S_ISSOCK(mode)) return "is a socket";
  return "is not a regular file";
}

std::string systemError(const char* what, int err) { return std::string(what) + " (" + std::strerror(err) + ")"; }

std::string tooLarge(unsigned long long size, size_t limit) {
  return "is " + byteSize(size) + ", over the limit of " + byteSize(limit);
}

bool missingError(int err) { return err == ENOENT || err == ENOTDIR; }

// What keeps a file of this kind from being read: "" for a regular file
// within the limit.
std::string statProblem(const struct stat& st, size_t maxBytes) {
  if (!S_ISREG(st.st_mode)) return notRegular(st.st_mode);
  if (static_cast<unsigned long long>(st.st_size) > maxBytes) return tooLarge(st.st_size, maxBytes);
  return "";
}

// The problem of the file at `path` for reading (following links): "" for a
// regular file within the limit.
std::string readProblem(const std::string& path, size_t maxBytes, bool* absent) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    const int err = errno;
    if (absent) *absent = missingError(err);
    return missingError(err) ? "not found" : systemError("cannot be examined", err);
  }
  return statProblem(st, maxBytes);
}
}  // namespace

size_t fileLimitFor(const std::string& name) {
  using namespace file_limits;
  if (endsWith(name, ".plist")) return kPropertyList;
  if (endsWith(name, ".json")) return kSkeleton;
  if (endsWith(name, ".atlas")) return kAtlas;
  if (endsWith(name, ".png") || endsWith(name, ".jpg") || endsWith(name, ".jpeg")) return kPicture;
  if (endsWith(name, ".mp3") || endsWith(name, ".wav") || endsWith(name, ".ogg")) return kSound;
  return kOther;
}

std::string byteSize(unsigned long long bytes) {
  if (bytes < 1024) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
  const char* units[] = {"KiB", "MiB", "GiB", "TiB"};
  double v = double(bytes);
  int u = -1;
  while (v >= 1024 && u < 3) {
    v /= 1024;
    ++u;
  }
  char buf[32];
  if (v == double(static_cast<unsigned long long>(v)))
    std::snprintf(buf, sizeof buf, "%llu %s", static_cast<unsigned long long>(v), units[u]);
  else
    std::snprintf(buf, sizeof buf, "%.1f %s", v, units[u]);
  return buf;
}

std::string quotePrefix(const std::string& text, size_t max, char quote) {
  size_t cut = text.size() <= max ? text.size() : max;
  // Not inside a UTF-8 sequence.
  while (cut < text.size() && cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  std::string out(1, quote);
  for (size_t i = 0; i < cut; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else if (c < 0x20 || c == 0x7F) out += '?';
    else out += char(c);
  }
  out += quote;
  if (cut < text.size()) out += "... (" + byteSize(text.size()) + ")";
  return out;
}

Files& Files::instance() {
  static Files f;
  return f;
}

void Files::setResourceRoot(const std::string& dir) {
  root_ = dir.empty() ? "." : dir;
  while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
  reported_.clear();
  ++rootGeneration_;
}

bool Files::report(const std::string& what, const std::string& name, const std::string& why, bool missing) const {
  if (!reported_.emplace(name, why).second) return false;
  logMessage(what + " \"" + name + "\": " + why);
  if (missing) EventLog::instance().emit("asset_missing", {{"name", name}, {"reason", why}});
  return true;
}

std::string Files::lookUp(const std::string& name) const {
  if (requestedSet_.insert(name).second) requested_.push_back(name);
  if (!acceptableName(name)) return "";
  return root_ + "/" + name;
}

std::string Files::fullPathFor(const std::string& name) const {
  std::string path = lookUp(name);
  if (path.empty()) return "";
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "";
  return path;
}

bool Files::exists(const std::string& name) const { return !fullPathFor(name).empty(); }

std::string Files::problemWith(const std::string& name) const {
  const std::string path = lookUp(name);
  if (path.empty()) return "not found";
  return readProblem(path, fileLimitFor(name), nullptr);
}

std::string Files::settledIdentity(const std::string& name) const {
  const std::string path = lookUp(name);
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return "";
  timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  if (st.st_mtim.tv_sec + 2 > now.tv_sec) return "";
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" +
         std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
}

FileBytes Files::readFile(const std::string& path, size_t maxBytes) {
  FileBytes out;
  // Looked at before it is opened: a pipe or a device is never opened.
  out.problem = readProblem(path, maxBytes, &out.absent);
  if (!out.problem.empty()) return out;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    out.absent = missingError(err);
    out.problem = out.absent ? "not found" : systemError("cannot be opened", err);
    return out;
  }
  // What was opened may not be what was looked at a moment before.
  struct stat st {};
  out.problem = ::fstat(fd, &st) != 0 ? systemError("cannot be examined", errno) : statProblem(st, maxBytes);
  if (!out.problem.empty()) {
    ::close(fd);
    return out;
  }
  std::vector<unsigned char> data(static_cast<size_t>(st.st_size));
  size_t got = 0;
  // One byte more than the limit tells a file that grew past it.
  unsigned char extra[4096];
  for (;;) {
    unsigned char* into = got < data.size() ? data.data() + got : extra;
    const size_t room = got < data.size() ? data.size() - got : sizeof extra;
    const ssize_t n = ::read(fd, into, room);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      out.problem = systemError("cannot be read", errno);
      break;
    }
    if (n == 0) break;
    if (into == extra) {
      data.insert(data.end(), extra, extra + n);
    }
    got += static_cast<size_t>(n);
    if (got > maxBytes) {
      out.problem = tooLarge(got, maxBytes);
      break;
    }
  }
  ::close(fd);
  if (!out.problem.empty()) return out;
  data.resize(got);
  out.value = std::move(data);
  return out;
}

FileBytes Files::readData(const std::string& name) const {
  const std::string path = lookUp(name);
  if (path.empty()) {
    FileBytes out;
    out.absent = true;
    out.problem = "not found";
    return out;
  }
  return readFile(path, fileLimitFor(name));
}

FileText Files::readText(const std::string& name) const {
  FileBytes data = readData(name);
  FileText out;
  out.problem = std::move(data.problem);
  out.absent = data.absent;
  if (data) out.value = std::string(data->begin(), data->end());
  return out;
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

// Temporary files are "<name>.tmp-<pid>-XXXXXX": the writer's process id in
// the name tells a leftover of a write that died from one in flight in
// another process (several players may share one folder).
constexpr const char* kTemporaryMark = ".tmp-";
// A temporary file older than this belongs to no write in flight, whoever made it.
constexpr auto kLeftoverAge = std::chrono::seconds(60);

// The temporary files this process is writing now (screenshots are written
// on threads of their own).
std::mutex g_inFlightMutex;
std::set<std::string> g_inFlight;

struct InFlight {
  explicit InFlight(std::string name) : name_(std::move(name)) {
    std::lock_guard<std::mutex> lock(g_inFlightMutex);
    g_inFlight.insert(name_);
  }
  ~InFlight() {
    std::lock_guard<std::mutex> lock(g_inFlightMutex);
    g_inFlight.erase(name_);
  }
  InFlight(const InFlight&) = delete;
  InFlight& operator=(const InFlight&) = delete;

 private:
  std::string name_;
};

bool inFlightHere(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_inFlightMutex);
  return g_inFlight.count(path) > 0;
}

// The writer's process id in a temporary file's name (after the mark): 0 for
// the older "XXXXXX" form, -1 when the name is not a temporary file's.
long writerOf(const std::string& rest) {
  if (rest.size() == 6) return 0;
  const size_t dash = rest.find('-');
  if (dash == 0 || dash == std::string::npos || rest.size() != dash + 7) return -1;
  long pid = 0;
  for (size_t i = 0; i < dash; ++i) {
    if (rest[i] < '0' || rest[i] > '9' || pid > 99999999) return -1;
    pid = pid * 10 + (rest[i] - '0');
  }
  return pid > 0 ? pid : -1;
}

// A write killed before its rename leaves its temporary file behind; the next
// write of the same file removes such leftovers so they do not pile up: this
// process's own (not in flight), those of a process that is gone, and any
// older than a minute. Another live writer's file, in flight, stays.
void removeLeftoverTemporaries(const std::string& path) {
  const fs::path target(path);
  const std::string prefix = target.filename().string() + kTemporaryMark;
  const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const long self = long(::getpid());
  const auto now = fs::file_time_type::clock::now();
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    const long writer = writerOf(name.substr(prefix.size()));
    std::error_code statEc;
    if (writer < 0 || !it->is_regular_file(statEc)) continue;
    const auto written = fs::last_write_time(it->path(), statEc);
    const bool old = !statEc && now - written > kLeftoverAge;
    bool gone = false;
    if (writer == self) gone = !inFlightHere(it->path().string());
    else if (writer > 0) gone = ::kill(pid_t(writer), 0) != 0 && errno == ESRCH;
    if (old || gone) fs::remove(it->path(), statEc);
  }
}

// The file a write of `path` replaces: the path itself, or where its links
// lead. "" (and the problem) when that is not a regular file or nothing.
std::string writeTarget(const std::string& path, std::string& problem) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    const int err = errno;
    if (missingError(err)) return path;  // a new file
    problem = systemError("cannot be examined", err);
    return "";
  }
  if (S_ISREG(st.st_mode)) return path;
  if (!S_ISLNK(st.st_mode)) {
    problem = notRegular(st.st_mode) + ", not a regular file: left as it is";
    return "";
  }
  std::error_code ec;
  const fs::path final = fs::canonical(path, ec);
  if (ec) {
    problem = "is a link to nothing that exists: left as it is";
    return "";
  }
  if (::stat(final.c_str(), &st) != 0) {
    problem = systemError("cannot be examined", errno);
    return "";
  }
  if (!S_ISREG(st.st_mode)) {
    problem = "is a link to " + final.string() + ", which " + notRegular(st.st_mode) + ": left as it is";
    return "";
  }
  return final.string();
}

}  // namespace

std::string Files::replaceProblem(const std::string& path) {
  std::string problem;
  writeTarget(path, problem);
  return problem;
}

bool Files::writeFileAtomically(const std::string& path, const void* data, size_t size, bool durable,
                                std::string* problem) {
  std::string why;
  auto failed = [&](std::string reason) {
    if (problem) *problem = std::move(reason);
    return false;
  };
  if (path.empty()) return failed("no file name");
  const std::string target = writeTarget(path, why);
  if (target.empty()) return failed(why);
  removeLeftoverTemporaries(target);
  // The temp file lives in the same directory, so the rename cannot cross
  // file systems and either the old or the new file is there, whole.
  std::string tmpl = target + kTemporaryMark + std::to_string(::getpid()) + "-XXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  int fd = ::mkstemp(name.data());
  if (fd < 0) return failed(systemError("cannot be written", errno));
  const std::string tmp(name.data());
  const InFlight writing(tmp);
  // A rewrite keeps the file's mode and, where this process may, its owner.
  struct stat old {};
  const bool rewrite = ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  if (rewrite && ::fchown(fd, old.st_uid, old.st_gid) != 0) {
    // Not allowed to give it away: it stays this process's own.
  }
  if (::fchmod(fd, rewrite ? (old.st_mode & 07777) : 0644) != 0) {
    // Left as made (0600, this process's only): still whole.
  }
  FILE* f = ::fdopen(fd, "wb");
  if (!f) {
    const int err = errno;
    ::close(fd);
    ::unlink(tmp.c_str());
    return failed(systemError("cannot be written", err));
  }
  bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
  ok = ok && std::fflush(f) == 0;
  ok = ok && (!durable || ::fsync(::fileno(f)) == 0);
  const int writeErr = errno;
  ok = (std::fclose(f) == 0) && ok;
  if (ok && g_interruptWrites) return failed("interrupted");  // "died" before the rename
  if (!ok) {
    ::unlink(tmp.c_str());
    return failed(systemError("cannot be written", writeErr));
  }
  // Looked at again just before the rename: nothing else may have taken the
  // file's place meanwhile.
  why = replaceProblem(target);
  ok = why.empty() && std::rename(tmp.c_str(), target.c_str()) == 0;
  if (!ok) {
    const int err = errno;
    ::unlink(tmp.c_str());
    return failed(why.empty() ? systemError("cannot be replaced", err) : why);
  }
  if (!durable) return true;
  // Make the rename itself durable.
  std::string dir = fs::path(target).parent_path().string();
  int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

FolderLock::FolderLock(const std::string& path) {
  const std::string dir = fs::path(path).parent_path().string();
  fd_ = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) return;
  int r;
  do r = ::flock(fd_, LOCK_EX);
  while (r != 0 && errno == EINTR);
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);  // closing lets the lock go
}

int Files::openForWriting(const std::string& path, std::string* problem) {
  auto failed = [&](std::string reason) {
    if (problem) *problem = std::move(reason);
    return -1;
  };
  std::string why;
  const std::string target = writeTarget(path, why);
  if (target.empty()) return failed(why);
  // Not truncated on open: only once it is known to be a regular file. A pipe
  // without a reader is refused at once instead of blocking.
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
  if (fd < 0) return failed(systemError("cannot be written", errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return failed(notRegular(st.st_mode) + ", not a regular file: left as it is");
  }
  if (::ftruncate(fd, 0) != 0) {
    const int err = errno;
    ::close(fd);
    return failed(systemError("cannot be written", err));
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

}  // namespace reef
