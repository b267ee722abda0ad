/*
 * Works out how many processors and how much memory this process may use by taking the smallest of
 * the bounds the system reports. On Linux both public functions walk the process's control groups
 * through one visitor helper, since a limit on an outer group also binds the groups inside it. The
 * file readers return -1 for a missing or unlimited value, and callers skip such bounds rather
 * than treat them as zero. Elsewhere the helpers return 0, meaning unknown, and memory is reported
 * as unbounded.
 */
#include "engine/base/machine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#include <sys/resource.h>
#endif

namespace reef {

namespace {

#if defined(__linux__)

// The control group folders of this process for a v1 controller (or, with
// "", v2's), from the innermost up to the root.
template <typename Visit>
void eachCgroup(const std::string& controller, Visit visit) {
  std::ifstream in("/proc/self/cgroup");
  std::string line;
  while (std::getline(in, line)) {
    // "ID:CONTROLLERS:PATH"; v2 has no controllers.
    const size_t a = line.find(':'), b = line.find(':', a + 1);
    if (a == std::string::npos || b == std::string::npos) continue;
    const std::string controllers = line.substr(a + 1, b - a - 1);
    std::string path = line.substr(b + 1);
    const bool v2 = controllers.empty();
    bool v1 = false;
    std::stringstream list(controllers);
    for (std::string c; std::getline(list, c, ',');) v1 = v1 || c == controller;
    if (!v2 && !v1) continue;
    const std::string root = v2 ? "/sys/fs/cgroup" : "/sys/fs/cgroup/" + controller;
    // For a path of /a/b this visits /a/b, then /a, then /, and stops after the root.
    for (;;) {
      visit(root + path, v2);
      if (path.empty() || path == "/") break;
      path = path.substr(0, path.find_last_of('/'));
      if (path.empty()) path = "/";
    }
  }
}

// A number from the first word of a file; -1 when none ("max").
double firstNumber(const std::string& file) {
  std::ifstream in(file);
  std::string word;
  if (!(in >> word) || word == "max") return -1;
  char* end = nullptr;
  const double v = std::strtod(word.c_str(), &end);
  return end && *end == 0 ? v : -1;
}

double cgroupQuota() {
  double least = 0;
  eachCgroup("cpu", [&](const std::string& dir, bool v2) {
    double quota = -1, period = 0;
    if (v2) {
      std::ifstream in(dir + "/cpu.max");
      std::string q;
      // The file reads as a quota and a period, or "max" for no quota; returning here only skips
      // this folder, and the walk goes on to its parents.
      if (!(in >> q >> period) || q == "max") return;
      quota = std::atof(q.c_str());
    } else {
      quota = firstNumber(dir + "/cpu.cfs_quota_us");
      period = firstNumber(dir + "/cpu.cfs_period_us");
    }
    // A least of 0 means no quota was found yet, so the first valid ratio replaces it and later
    // ones only lower it.
    if (quota > 0 && period > 0 && (least == 0 || quota / period < least)) least = quota / period;
  });
  return least;
}

unsigned affinityProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 0;
  return unsigned(CPU_COUNT(&set));
}

// A "Name:   N kB" line of a /proc file, in bytes; -1 when missing.
double procKb(const char* file, const std::string& name) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line))
    if (line.compare(0, name.size(), name) == 0) return std::atof(line.c_str() + name.size()) * 1024;
  return -1;
}

#else

double cgroupQuota() { return 0; }
unsigned affinityProcessors() { return 0; }

#endif

}  // namespace

unsigned usableProcessors() {
  if (!kHaveThreads) return 1;
  unsigned n = affinityProcessors();
  if (n == 0) n = std::max(1u, std::thread::hardware_concurrency());
  // A quota of 150000 over a period of 100000 gives 1.5, which rounds up to 2 processors.
  if (const double quota = cgroupQuota(); quota > 0) n = std::min(n, unsigned(std::ceil(quota)));
  return std::max(1u, n);
}

size_t usableMemory() {
#if defined(__linux__)
  double most = 1e300;
  auto bound = [&](double v) {
    if (v >= 0) most = std::min(most, v);
  };
  bound(procKb("/proc/meminfo", "MemAvailable:"));
  eachCgroup("memory", [&](const std::string& dir, bool v2) {
    const double limit = firstNumber(dir + (v2 ? "/memory.max" : "/memory.limit_in_bytes"));
    const double used = firstNumber(dir + (v2 ? "/memory.current" : "/memory.usage_in_bytes"));
    // v1 gives a huge number for no limit.
    if (limit > 0 && limit < 1e18 && used >= 0) bound(std::max(0.0, limit - used));
  });
  for (const auto& [resource, field] : {std::pair{RLIMIT_AS, "VmSize:"}, std::pair{RLIMIT_DATA, "VmData:"}}) {
    rlimit r{};
    if (getrlimit(resource, &r) != 0 || r.rlim_cur == RLIM_INFINITY) continue;
    // A limit already exceeded counts as 0 bytes left, and an unreadable usage counts as nothing
    // used.
    bound(std::max(0.0, double(r.rlim_cur) - std::max(0.0, procKb("/proc/self/status", field))));
  }
  // The range check precedes the cast because converting a double too large for size_t is
  // undefined.
  if (most >= 1e300) return SIZE_MAX;
  return most >= double(SIZE_MAX) ? SIZE_MAX : size_t(most);
#else
  return SIZE_MAX;
#endif
}

}  // namespace reef
