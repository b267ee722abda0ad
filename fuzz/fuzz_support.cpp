/*
 * Gives the fuzz targets their common ground: scratch files, a clean start and end for each input,
 * a way to abort, and a deep comparison of values. Failed checks, here and in the targets, end in
 * fail(), which stops the process.
 */
#include "fuzz_support.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "engine/base/event_log.h"
#include "engine/base/ref.h"

namespace fuzz {

const std::string& scratchDir() {
  static const std::string dir = [] {
    // The process id in the path keeps fuzzers running side by side from overwriting each other's
    // files.
    std::string d = std::string(TL_FUZZ_SCRATCH) + "/" + std::to_string(::getpid()) + "/";
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

std::string writeScratch(const std::string& name, const uint8_t* data, size_t size) {
  const std::string path = scratchDir() + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) fail("cannot write the scratch file " + path);
  // An empty input skips the write, yet the open above has already created or truncated the file,
  // so no bytes of an earlier input remain.
  if (size && std::fwrite(data, 1, size, f) != size) fail("short write to " + path);
  std::fclose(f);
  return path;
}

InputScope::InputScope() {
  reef::setMessagesMuted(true);
  reef::clearLoggedMessages();
  reef::EventLog::instance().clear();
}

InputScope::~InputScope() { reef::AutoreleasePool::drain(); }

void fail(const std::string& why) {
  std::fprintf(stderr, "fuzz check failed: %s\n", why.c_str());
  std::abort();
}

bool sameValue(const reef::Value& a, const reef::Value& b) {
  using T = reef::Value::Type;
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case T::None:
      return true;
    case T::Bool:
      return a.asBool() == b.asBool();
    case T::Integer:
      return a.asInt() == b.asInt();
    case T::Real: {
      const double x = a.asDouble(), y = b.asDouble();
      // NaN never equals itself, so it needs its own test; 0.0 and -0.0 pass as equal.
      return x == y || (std::isnan(x) && std::isnan(y));
    }
    case T::String:
      return a.asString() == b.asString();
    case T::Array: {
      const auto &x = a.asArray(), &y = b.asArray();
      if (x.size() != y.size()) return false;
      for (size_t i = 0; i < x.size(); ++i)
        if (!sameValue(x[i], y[i])) return false;
      return true;
    }
    case T::Dictionary: {
      const auto &x = a.asDictionary(), &y = b.asDictionary();
      if (x.size() != y.size()) return false;
      // Walks both dictionaries in step; the equal sizes checked above let `j` go without an end
      // test of its own.
      for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j)
        if (i->first != j->first || !sameValue(i->second, j->second)) return false;
      return true;
    }
  }
  return false;
}

}  // namespace fuzz
