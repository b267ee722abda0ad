// tl_art: rasterizes the illustrated pack's SVG sources into a resource pack.
//
//   tl_art --manifest resources/manifest.json --art resources/art --out DIR
//          [--cache DIR] [--jobs N] [--only NAME]... [--source FILE] [--list-missing] [--quiet]
//
// Writes every picture that has a source (found by its name or by a recipe,
// docs/art.md) and every rig into DIR, over the placeholder pack already
// there; what has no source stays the placeholder's. Renderings are kept in
// the cache, keyed by everything that makes them, so a build renders again
// only what changed. --only and --source draw just the pictures (or rigs)
// named, or drawn from one file. Exit status 1 when a source is broken (one line each),
// 2 when the arguments or the manifest are unusable. --quiet prints only the
// summary line (and any warning or error).
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include <cairo.h>
#include <librsvg/rsvg.h>

#include "art_source_hash.h"
#include "plan.h"
#include "raster.h"

namespace fs = std::filesystem;

namespace tlart {
namespace {

// What draws: the tool's own sources and the libraries' versions. A change to
// any of them renders everything again.
const std::string kToolVersion = std::string(TL_ART_SOURCE_HASH) + " librsvg " + LIBRSVG_VERSION + " cairo " +
                                 CAIRO_VERSION_STRING;

// The settings from the command line. jobs 0 means one thread per usable CPU, an empty cache turns
// caching off, and an empty only or source sets no limit. Names in only are matched against
// picture names and rig skeleton names.
struct Options {
  std::string manifest, art, out, cache;
  int jobs = 0;
  std::set<std::string> only;
  std::string source;  ///< Only what this SVG (or rig.json) draws.
  bool listMissing = false, quiet = false;
};

int usage(const std::string& why) {
  std::cerr << "tl_art: " << why
            << "\nusage: tl_art --manifest FILE --art DIR --out DIR [--cache DIR] [--jobs N] [--only NAME]..."
               " [--source FILE] [--list-missing] [--quiet]\n";
  return 2;
}

// Asks for the CPUs this process may run on, which can be fewer than the machine has: under an
// affinity of four CPUs it returns 4. The fallback may report 0 when the count is unknown, hence
// the lower bound of 1.
int usableCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

// Leaves out untouched when the file cannot be opened. An empty file counts as read and gives an
// empty string.
bool readFile(const fs::path& p, std::string& out) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  out = s.str();
  return true;
}

// Writes through a temporary file and a rename, so a reader (or a build cut
// short) never sees half a file.
bool writeFile(const fs::path& p, const void* data, size_t size) {
  // The temporary file sits beside its target, since a rename replaces a file in one step only
  // within one file system. Process id and thread hash keep parallel writers of the same target,
  // such as two jobs filling one cache entry, off each other's temporary file.
  const fs::path tmp = p.string() + ".tmp" + std::to_string(::getpid()) + "-" +
                       std::to_string(std::hash<std::thread::id>()(std::this_thread::get_id()));
  {
    // The inner block closes the stream before the rename, so buffered bytes are handed over while
    // the file still has its temporary name.
    std::ofstream o(tmp, std::ios::binary | std::ios::trunc);
    if (!o) return false;
    o.write(static_cast<const char*>(data), std::streamsize(size));
    if (!o) return false;
  }
  std::error_code ec;
  fs::rename(tmp, p, ec);
  if (ec) fs::remove(tmp, ec);
  return !ec;
}
bool writeFile(const fs::path& p, const std::string& s) { return writeFile(p, s.data(), s.size()); }
bool writeFile(const fs::path& p, const Bytes& b) { return writeFile(p, b.data(), b.size()); }

// 128-bit content hash (two FNV-1a lanes), hex.
struct Hasher {
  // Both lanes multiply by the same prime; they differ in their start and in the constant that b
  // adds after each byte. The order of the add calls is part of the hash, so changing it makes
  // existing cache entries unreachable.
  uint64_t a = 1469598103934665603ull, b = 0x84222325cbf29ce4ull;
  void add(const std::string& s) {
    for (unsigned char c : s) {
      a = (a ^ c) * 1099511628211ull;
      b = (b ^ c) * 0x100000001b3ull + 0x9e3779b97f4a7c15ull;
    }
    // A separator, so ("ab", "c") and ("a", "bc") differ.
    a = (a ^ 0xff) * 1099511628211ull;
    b = (b ^ 0xfe) * 0x100000001b3ull;
  }
  // Pads each half with zeros to 16 digits, so the name always has 32 characters and the halves
  // cannot run into each other.
  std::string hex() const {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%016llx%016llx", (unsigned long long)a, (unsigned long long)b);
    return buf;
  }
};

// The result of one job. cached is set only together with ok, and run reads error only when ok is
// false.
struct Outcome {
  bool ok = false, cached = false;
  std::string error;
};

// Carries out single jobs for the pool. Its only member is a reference to the options, which must
// outlive it; each call works on its own locals, so one Runner serves all threads without a lock.
class Runner {
 public:
  explicit Runner(const Options& o) : o_(o) {}

  // Tries the cache, then renders, then stores the result. The key leaves out the picture's name,
  // so two names with the same source, element, css and size share one entry, and a renamed
  // picture is still found.
  Outcome picture(const PictureJob& job) {
    Outcome r;
    std::string bytes;
    if (!readFile(job.source, bytes)) {
      r.error = job.definedIn + ": " + job.name + ": cannot read " + job.source.filename().string();
      return r;
    }
    Hasher h;
    // The "x" keeps sizes apart: 12 by 34 gives "12x34" and 123 by 4 gives "123x4", which would
    // both be "1234" without it.
    for (const std::string& s : {kToolVersion, bytes, job.element, job.css,
                                 std::to_string(job.width) + "x" + std::to_string(job.height)})
      h.add(s);
    const fs::path entry = fs::path(o_.cache) / (h.hex() + ".png");
    const fs::path dest = fs::path(o_.out) / job.name;
    // With no cache folder, entry would be a bare file name in the working directory, so each use
    // of it is guarded by this test.
    if (!o_.cache.empty() && fromCache(entry, dest)) {
      r.ok = r.cached = true;
      return r;
    }
    Bytes png;
    if (!renderPicture(job, png, r.error)) return r;
    if (!writeFile(dest, png)) {
      r.error = "cannot write " + dest.string();
      return r;
    }
    // The result is ignored on purpose: the picture is already in place, and without an entry the
    // next run just renders it again.
    if (!o_.cache.empty()) writeFile(entry, png);
    r.ok = true;
    return r;
  }

  // Works like picture, but the cache entry is a folder holding three files. manifestEntry is the
  // skeleton's manifest data as text, so an edit there also leads to a new rendering.
  Outcome rig(const RigJob& job, const std::string& manifestEntry) {
    Outcome r;
    std::string svg, rig;
    if (!readFile(job.svg, svg) || !readFile(job.rig, rig)) {
      r.error = job.folder + ": cannot read its drawing or rig.json";
      return r;
    }
    Hasher h;
    for (const std::string& s : {kToolVersion, svg, rig, manifestEntry}) h.add(s);
    const fs::path entry = fs::path(o_.cache) / (h.hex() + ".rig");
    const fs::path out(o_.out);
    const std::string names[3] = {job.page, job.atlas, job.skeleton};
    if (!o_.cache.empty()) {
      // A hit needs all three files. After the first miss nothing more is copied, and what was
      // already copied is overwritten by the fresh rendering below.
      bool all = true;
      for (const std::string& n : names) all = all && fromCache(entry / n, out / n);
      if (all) {
        r.ok = r.cached = true;
        return r;
      }
    }
    RigFiles files;
    if (!renderRig(job, files, r.error)) return r;
    if (!writeFile(out / job.page, files.page) || !writeFile(out / job.atlas, files.atlas) ||
        !writeFile(out / job.skeleton, files.json)) {
      r.error = "cannot write " + job.skeleton + " into " + o_.out;
      return r;
    }
    if (!o_.cache.empty()) {
      std::error_code ec;
      // Must come before the writes, because opening a file does not create its folder.
      fs::create_directories(entry, ec);
      writeFile(entry / job.page, files.page);
      writeFile(entry / job.atlas, files.atlas);
      writeFile(entry / job.skeleton, files.json);
    }
    r.ok = true;
    return r;
  }

 private:
  // Copies a cached rendering into place; the entry's time is refreshed so
  // that pruning keeps what is in use.
  bool fromCache(const fs::path& entry, const fs::path& dest) {
    std::error_code ec;
    // The error-code form makes a missing entry an ordinary miss instead of an exception.
    if (!fs::is_regular_file(entry, ec)) return false;
    std::string bytes;
    if (!readFile(entry, bytes) || !writeFile(dest, bytes)) return false;
    fs::last_write_time(entry, fs::file_time_type::clock::now(), ec);
    return true;
  }

  const Options& o_;
};

// Removes cache entries nobody used for two weeks.
void pruneCache(const std::string& dir) {
  std::error_code ec;
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 14);
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    // Has its own error code, so trouble with one entry does not end the loop. On failure
    // last_write_time returns the earliest possible time, which looks old; the test of e2 after it
    // keeps such an entry from being removed.
    std::error_code e2;
    if (fs::last_write_time(it->path(), e2) < old && !e2) fs::remove_all(it->path(), e2);
  }
}

// Guesses where a picture without a source belongs: the place where most drawn pictures with its
// prefix are. With counts of 2 for "a" and 5 for "b" it answers "b"; on a tie the first name in
// map order wins. The inner maps must not be empty, which holds because run creates each one by
// counting into it.
std::string placeOfFallback(const std::string& name, const std::map<std::string, std::map<std::string, int>>& seen) {
  auto it = seen.find(ownerPrefix(name));
  if (it == seen.end()) return "(not started)";
  return std::max_element(it->second.begin(), it->second.end(),
                          [](const auto& a, const auto& b) { return a.second < b.second; })
      ->first;
}

// Plans, narrows the plan to what was asked for, draws on a pool of threads and reports. Errors in
// the plan or in a job do not stop the other jobs; they are gathered and make the result 1. An
// unreadable manifest ends the run at once with 2.
int run(const Options& o) {
  const auto start = std::chrono::steady_clock::now();
  tlpack::Manifest manifest;
  std::string why;
  if (!tlpack::loadManifest(o.manifest, manifest, why)) {
    std::cerr << "tl_art: " << o.manifest << ": " << why << "\n";
    return 2;
  }
  Plan plan = makePlan(manifest, o.art);
  for (const std::string& w : plan.warnings) std::cerr << "tl_art: warning: " << w << "\n";

  // Returns before any folder is made or picture drawn, which is why main does not ask for --out
  // here. It also comes before the filters, so --only and --source do not shorten the list.
  if (o.listMissing) {
    for (const std::string& e : plan.errors) std::cerr << "tl_art: " << e << "\n";
    std::map<std::string, std::vector<std::string>> byPrefix;
    for (const std::string& n : plan.fallback) byPrefix[ownerPrefix(n)].push_back(n);
    for (const auto& [prefix, names] : byPrefix) {
      std::cout << prefix << " (" << names.size() << "):\n";
      for (const std::string& n : names) std::cout << "  " << n << "\n";
    }
    if (!plan.placeholderRigs.empty()) {
      std::cout << "skeletons (" << plan.placeholderRigs.size() << "):\n";
      for (const std::string& n : plan.placeholderRigs) std::cout << "  " << n << "\n";
    }
    std::cout << plan.fallback.size() << " of " << plan.fallback.size() + plan.pictures.size()
              << " pictures and " << plan.placeholderRigs.size() << " of "
              << plan.placeholderRigs.size() + plan.rigs.size() << " skeletons on the placeholder\n";
    return plan.errors.empty() ? 0 : 1;
  }

  if (!o.source.empty()) {
    std::error_code e;
    // Both sides are made canonical, so "art/../art/a.svg" and "art/a.svg" match, as does a link
    // to the file. A rig stays if either its drawing or its rig.json is the one wanted.
    const fs::path want = fs::weakly_canonical(o.source, e);
    auto same = [&](const fs::path& p) { return fs::weakly_canonical(p, e) == want; };
    std::erase_if(plan.pictures, [&](const PictureJob& j) { return !same(j.source); });
    std::erase_if(plan.rigs, [&](const RigJob& j) { return !same(j.svg) && !same(j.rig); });
    if (plan.pictures.empty() && plan.rigs.empty())
      plan.errors.push_back(o.source + ": no picture or rig of the manifest is drawn from it");
  }
  if (!o.only.empty()) {
    // Checks the names against what --source has left, so with both options a name must satisfy
    // both.
    for (const std::string& n : o.only) {
      const bool drawn = std::any_of(plan.pictures.begin(), plan.pictures.end(), [&](auto& j) { return j.name == n; }) ||
                         std::any_of(plan.rigs.begin(), plan.rigs.end(), [&](auto& j) { return j.skeleton == n; });
      if (!drawn) plan.errors.push_back(n + ": no source draws it (it stays the placeholder's)");
    }
    std::erase_if(plan.pictures, [&](const PictureJob& j) { return !o.only.count(j.name); });
    std::erase_if(plan.rigs, [&](const RigJob& j) { return !o.only.count(j.skeleton); });
  }
  std::error_code ec;
  // The error is not checked here; if the folder is missing, the jobs report that they cannot
  // write.
  fs::create_directories(o.out, ec);
  if (!o.cache.empty()) fs::create_directories(o.cache, ec);

  // Largest first, so the pool ends together.
  std::vector<const PictureJob*> pictures;
  // Points into plan.pictures, so that vector must not change from here on; the filters above have
  // to run first.
  for (const auto& j : plan.pictures) pictures.push_back(&j);
  std::stable_sort(pictures.begin(), pictures.end(), [](auto* a, auto* b) {
    // Widened before multiplying, since 50000 by 50000 is more than a 32-bit int can hold.
    return int64_t(a->width) * a->height > int64_t(b->width) * b->height;
  });
  std::map<std::string, std::string> rigEntries;
  // Filled before the threads start, so their lookups find each key and insert nothing. It relies
  // on each planned skeleton being in the manifest.
  for (const auto& j : plan.rigs) rigEntries[j.skeleton] = manifest.find(j.skeleton)->data.dump();

  Runner runner(o);
  // One index covers both kinds, rigs first. With 3 rigs and 10 pictures, index 3 is the first
  // picture in the sorted list and 12 the last.
  const size_t total = plan.rigs.size() + pictures.size();
  // Sized in full beforehand: each job writes only its own slot, so no lock is needed as long as
  // the vector does not grow.
  std::vector<Outcome> outcomes(total);
  std::atomic<size_t> next{0};
  // Never more threads than jobs: --jobs 8 with 3 jobs starts 3. With nothing to do it is 1, and
  // that one finds no work.
  const int threads = std::max(1, std::min<int>(o.jobs > 0 ? o.jobs : usableCpus(), int(std::max<size_t>(1, total))));
  auto work = [&] {
    // fetch_add gives each index to exactly one thread. A thread that finishes early takes the
    // next job, and stops once its index reaches total.
    for (size_t i; (i = next.fetch_add(1)) < total;) {
      if (i < plan.rigs.size())
        outcomes[i] = runner.rig(plan.rigs[i], rigEntries[plan.rigs[i].skeleton]);
      else
        outcomes[i] = runner.picture(*pictures[i - plan.rigs.size()]);
    }
  };
  std::vector<std::thread> pool;
  // Counts from 1 because the calling thread is a worker too.
  for (int t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  // The outcomes may be read only after this, when no thread can still be writing them.
  for (auto& t : pool) t.join();

  // Plan errors come first, then failed jobs by index, so the order does not depend on which
  // thread finished first.
  std::vector<std::string> errors = plan.errors;
  size_t rendered = 0, cached = 0, rigsRendered = 0, rigsCached = 0;
  std::map<std::string, std::pair<int, int>> perPlace;  // drawn, on the placeholder
  std::map<std::string, std::map<std::string, int>> prefixPlaces;
  int rigsDrawn = 0, picturesDrawn = 0;
  for (size_t i = 0; i < total; ++i) {
    const Outcome& r = outcomes[i];
    if (!r.ok) {
      errors.push_back(r.error);
      continue;
    }
    if (i < plan.rigs.size()) {
      ++rigsDrawn;
      (r.cached ? rigsCached : rigsRendered)++;
      continue;
    }
    const PictureJob& j = *pictures[i - plan.rigs.size()];
    ++picturesDrawn;
    (r.cached ? cached : rendered)++;
    perPlace[j.place].first++;
    prefixPlaces[ownerPrefix(j.name)][j.place]++;
  }
  // A partial run skips the placeholder counts, as the places are guessed from the pictures drawn
  // in this run, and it does not prune the cache.
  const bool everything = o.only.empty() && o.source.empty();
  if (everything)
    for (const std::string& n : plan.fallback) perPlace[placeOfFallback(n, prefixPlaces)].second++;
  if (!o.cache.empty() && everything) pruneCache(o.cache);

  for (const std::string& e : errors) std::cerr << "tl_art: " << e << "\n";
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  {
    // The lines per place appear even under --quiet when there are errors.
    if (!o.quiet || !errors.empty())
      for (const auto& [place, n] : perPlace)
        std::cout << "  " << place << ": " << n.first << " drawn, " << n.second << " on the placeholder\n";
    char line[256];
    std::snprintf(line, sizeof line,
                  "tl_art: %d pictures drawn (%zu rendered, %zu from the cache), %zu on the placeholder; "
                  "%d rigs drawn (%zu rendered, %zu from the cache), %zu on the placeholder; %.2f s on %d threads%s\n",
                  picturesDrawn, rendered, cached,
                  everything ? plan.fallback.size() : 0, rigsDrawn, rigsRendered, rigsCached,
                  everything ? plan.placeholderRigs.size() : 0, seconds, threads,
                  errors.empty() ? "" : "; FAILED");
    std::cout << line;
  }
  return errors.empty() ? 0 : 1;
}

}  // namespace
}  // namespace tlart

int main(int argc, char** argv) {
  tlart::Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Takes the next argument as it stands and moves i past it, so the loop does not read it again
    // as an option. False means the command line ended.
    auto value = [&](std::string& dest) {
      if (i + 1 >= argc) return false;
      dest = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--manifest") {
      if (!value(o.manifest)) return tlart::usage("--manifest needs a file");
    } else if (a == "--art") {
      if (!value(o.art)) return tlart::usage("--art needs a folder");
    } else if (a == "--out") {
      if (!value(o.out)) return tlart::usage("--out needs a folder");
    } else if (a == "--cache") {
      if (!value(o.cache)) return tlart::usage("--cache needs a folder");
    } else if (a == "--jobs") {
      if (!value(v)) return tlart::usage("--jobs needs a number");
      // atoi gives 0 for text that is no number, so the test below refuses that as well.
      o.jobs = std::atoi(v.c_str());
      if (o.jobs < 1) return tlart::usage("--jobs needs a number of at least 1");
    } else if (a == "--only") {
      if (!value(v)) return tlart::usage("--only needs a name");
      o.only.insert(v);
    } else if (a == "--source") {
      if (!value(o.source)) return tlart::usage("--source needs a file");
    } else if (a == "--list-missing") {
      o.listMissing = true;
    } else if (a == "--quiet") {
      o.quiet = true;
    } else {
      return tlart::usage("unknown argument " + a);
    }
  }
  if (o.manifest.empty() || o.art.empty() || (o.out.empty() && !o.listMissing))
    return tlart::usage("--manifest, --art and --out are needed");
  return tlart::run(o);
}
