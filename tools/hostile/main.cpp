// tl_hostile: builds damaged copies of the placeholder pack (and odd data
// directories), runs the headless player over every screen with screenshots
// on each, and prints peak memory, wall time, exit status and the messages
// beside the intact pack's.
//
//   tl_hostile [--player BIN] [--pack DIR] [--out DIR] [--runs N] [CASE...]
//
// Each damaged file should cost one message, the run should end with status 0
// (1 when a screenshot was refused, 2 for a refused option) and stay within
// 1.2 x the intact peak memory and 2 x its time; what was there and must not
// be replaced (a settings file that cannot be read, a device node, a pipe) is
// checked to be there still.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/engine/media_pieces.h"
#include "tests/engine/png_pieces.h"

namespace fs = std::filesystem;

namespace {

// Reads byte for byte; a path that cannot be opened gives an empty string, not an error. Opening a
// pipe or a device here could block or never end, so stillThere() looks at the type before it
// calls this.
std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces a file by a new one (the pack copy shares its files with the
// intact pack through hard links, so nothing is changed in place).
void writeNew(const fs::path& p, const std::string& bytes) {
  // Removing the name first breaks the hard link, so the stream creates a separate file. Opening
  // the existing name for writing would truncate the data it shares with the intact pack, and with
  // it the baseline of later runs. A path that does not exist yet is fine too: the settings cases
  // create their file this way.
  fs::remove(p);
  std::ofstream out(p, std::ios::binary);
  out << bytes;
}

// --- PNG pieces -------------------------------------------------------------

using namespace coretest::png;

// A zlib stream of n zero bytes: one fixed-Huffman block of a literal 0 and
// matches of 258 at distance 1 (about 1/1600 of the size).
std::string zlibZeros(uint64_t n) {
  // The two-byte zlib header; read as one big-endian number, 0x7801 = 30721 = 31 x 991, the
  // multiple of 31 the format asks for.
  std::string out = "\x78\x01";
  uint32_t acc = 0;
  int bits = 0;
  auto put = [&](uint32_t v, int len) {  // LSB first
    // Fewer than 8 bits wait in `acc` between calls, and no call here adds more than 8, so the
    // 32-bit accumulator cannot overflow. `v` must have no bits set above `len`, or they would
    // spill into the next field.
    acc |= v << bits;
    bits += len;
    while (bits >= 8) {
      out += char(acc & 0xFF);
      acc >>= 8;
      bits -= 8;
    }
  };
  auto code = [&](uint32_t c, int len) {  // Huffman codes go most significant bit first
    // Reverses the code so that put(), which sends the lowest bit first, emits its top bit first.
    // Code 0xC5 (11000101) becomes 0xA3 (10100011) and reaches the stream as 1,1,0,0,0,1,0,1.
    uint32_t r = 0;
    for (int i = 0; i < len; ++i) r |= ((c >> i) & 1) << (len - 1 - i);
    put(r, len);
  };
  put(1, 1);  // final block
  put(1, 2);  // fixed Huffman
  uint64_t left = n;
  // A match at distance 1 copies the byte before it, so one zero must go out as a literal before
  // the matches. With n = 0 the block holds just its end code.
  if (left) {
    code(0x30, 8);  // literal 0
    --left;
  }
  // Each turn spends 13 bits on 258 zeros. For the 16000 x 16001 bytes of the png-16000 case that
  // is 992310 turns, which leaves 19 zeros for the literal loop below.
  for (; left >= 258; left -= 258) {
    code(0xC5, 8);  // length 258 (code 285)
    code(0, 5);     // distance 1
  }
  for (; left; --left) code(0x30, 8);
  code(0, 7);  // end of block
  // Fills the last byte with zero bits, because the checksum has to start on a byte boundary.
  if (bits) put(0, 8 - bits);
  // The Adler-32 of n zero bytes without a loop: the first sum starts at 1 and stays there, the
  // second adds that 1 once per byte and so is n modulo 65521. For n = 256016000 it is 25453.
  const uint32_t a = 1, b = uint32_t(n % 65521);
  out += be32(b << 16 | a);
  return out;
}

// --- the visit ---------------------------------------------------------------

// Every screen: main, level selection, the six activities (the bath's
// settings panel shares a picture and leads through the loading screen), and
// back; a screenshot on each.
std::string visitScript(const std::string& extra) {
  // The taps are fixed coordinates and the waits give each screen time to settle, so a change in
  // layout or in transition times has to be followed here. `extra` goes after the last screenshot,
  // where a case's own commands cannot disturb the visit.
  std::string s =
      "wait 3\nscreenshot main.png\ntap 275 311\nwait 4.5\nscreenshot level.png\n"
      "tap 512 435\nwait 4\nscreenshot a1.png\n"
      "tap 60 703\nwait 2.2\ntap 60 383\nwait 1\n"  // the panel, its share button
      "tap 966 710\nwait 0.5\nscreenshot loading.png\nwait 4\nscreenshot a2-loaded.png\nback\nwait 3.5\n";
  // The picture's number comes from the loop counter, not from the screen: if a tap misses, a file
  // of that name is still asked for, showing whatever is up.
  for (int i = 2; i <= 6; ++i)
    s += "tap 958 420\nwait 1.5\ntap 512 435\nwait 4\nscreenshot a" + std::to_string(i) + ".png\nback\nwait 3.5\n";
  s += "back\nwait 3\nscreenshot end.png\n" + extra;
  return s;
}

struct Run {
  // The exit status, or minus the signal number when a signal ended the player.
  int status = -1;
  double seconds = 0;  ///< Wall time.
  double cpu = 0;      ///< User and system time.
  // In kilobytes, as Linux reports ru_maxrss; the table divides by 1024.
  long peakKb = 0;
  // The non-empty lines of stderr, in the order printed.
  std::vector<std::string> err;
};

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);)
    if (!l.empty()) out.push_back(l);
  return out;
}

// Forks, sends the child's stdout to /dev/null and its stderr to a file in `cwd`, executes the
// player there and collects its status and resource use. The file needs no reader while the player
// runs, whereas a full pipe would stall it until someone emptied it.
Run runPlayer(const std::string& player, const std::vector<std::string>& args, const fs::path& cwd,
              bool asNobody) {
  Run r;
  const fs::path errFile = cwd / ".stderr";
  std::vector<std::string> all{player};
  all.insert(all.end(), args.begin(), args.end());
  // The pointers lead into the strings of `all`, which must not change or go away before execv;
  // the list has to end with a null pointer.
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    // Opened before chdir because errFile may be relative to the directory the tool was started
    // in, and before the user is dropped so that the child merely inherits a descriptor that is
    // already open.
    const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int out = open("/dev/null", O_WRONLY);
    // The child leaves through _exit, which does not flush the stdio buffers copied from the
    // parent. Status 127 means the setup or the exec failed, 126 that the user could not be
    // dropped; both then show in the status column.
    if (err < 0 || out < 0 || chdir(cwd.c_str()) != 0) _exit(127);
    dup2(out, 1);
    dup2(err, 2);
    // The group goes first: once the user id is given up, the process no longer has the right to
    // change its group.
    if (asNobody && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(126);
    // execv does not search PATH, and the working directory is already `cwd`, so a relative player
    // path is looked up from there.
    execv(argv[0], argv.data());
    _exit(127);
  }
  int wstatus = 0;
  // wait4 reports the usage of this one child. The totals getrusage keeps for children hold the
  // largest peak so far, so one big run would hide the peaks of those after it.
  rusage usage{};
  wait4(pid, &wstatus, 0, &usage);
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  r.peakKb = usage.ru_maxrss;
  // Whole seconds and microseconds are added up separately: 1 s 250000 us of user time and 0 s
  // 500000 us of system time give 1 + 0.75 = 1.75.
  r.cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
          double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  // An exit with status 2 gives 2, a death by SIGSEGV gives -11.
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -WTERMSIG(wstatus);
  r.err = lines(readAll(errFile));
  fs::remove(errFile);
  return r;
}

// --- the cases ----------------------------------------------------------------

struct Case {
  // `name` is also the folder under the output directory, the word that selects the case on the
  // command line and the first column of the table; `what` appears in the help text.
  std::string name, what;
  /// Damages the pack copy and the data directory; may add script lines and
  /// options; returns a check run afterwards ("" when all is well).
  std::function<void(const fs::path& pack, const fs::path& data, const fs::path& dir, std::string& script,
                     std::vector<std::string>& options, std::function<std::string()>& check)>
      make;
  // It also selects the baseline: messages are compared with those of the intact run made as the
  // same user.
  bool nobody = false;  ///< Run as an unprivileged user when run as root.
};

// Text without a match comes back unchanged. `with` is a regex format string, so a `$` in it would
// be taken as a reference.
std::string replaceFirst(std::string s, const std::regex& re, const std::string& with) {
  return std::regex_replace(s, re, with, std::regex_constants::format_first_only);
}

void setMaxParticles(const fs::path& file, const std::string& value) {
  // Either number type is matched, with any white space after the key, and the replacement is
  // always a real, so values such as 1e30 can be written whatever type the file had.
  static const std::regex re("<key>maxParticles</key>\\s*<(integer|real)>[^<]*</(integer|real)>");
  writeNew(file, std::regex_replace(readAll(file), re, "<key>maxParticles</key><real>" + value + "</real>"));
}

// Looks at the top level only. The list is complete before it is returned, so callers can remove
// and recreate files without disturbing the directory iteration; sorting makes the order the same
// in each run.
std::vector<fs::path> packFiles(const fs::path& pack, const std::string& extension) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(pack))
    if (e.path().extension() == extension) out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

std::string goodSettings() {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
         "\t<key>IsLocalAppLanguage</key>\n\t<true/>\n\t<key>MyMultiLanguageID</key>\n\t<integer>3</integer>\n"
         "</dict>\n</plist>\n";
}

// Checks that `p` is still what it was (its type, and its bytes for a file).
std::function<std::string()> stillThere(const fs::path& p) {
  // The state is taken now, so call this after the object has been made. lstat does not follow
  // links: a link to /dev/zero is recorded as a link, and its target is never opened.
  struct stat before {};
  const bool had = lstat(p.c_str(), &before) == 0;
  // Only a regular file is read; a pipe would block and /dev/zero has no end.
  const std::string bytes = had && S_ISREG(before.st_mode) ? readAll(p) : "";
  // Everything is captured by value, since the check runs after this function has returned.
  return [p, had, before, bytes] {
    struct stat now {};
    // Nothing was there to lose, so whatever is there now passes.
    if (!had) return std::string();
    if (lstat(p.c_str(), &now) != 0) return p.filename().string() + " is gone";
    // A settings link that the player replaced by a regular file, for example, is reported as
    // "settings.plist was replaced".
    if ((now.st_mode & S_IFMT) != (before.st_mode & S_IFMT)) return p.filename().string() + " was replaced";
    if (S_ISREG(now.st_mode) && readAll(p) != bytes) return p.filename().string() + " was changed";
    return std::string();
  };
}

std::vector<Case> cases() {
  std::vector<Case> c;
  c.push_back({"atlas-overflow", "an atlas region at x 2147483647 in a page with a size line",
               [](auto& pack, auto&, auto&, auto&, auto&, auto&) {
                 const fs::path f = pack / "Mermaid_Face.atlas";
                 writeNew(f, replaceFirst(readAll(f), std::regex("xy: [0-9]+, [0-9]+"), "xy: 2147483647, 2"));
               }});
  c.push_back({"atlas-no-size", "a page without a size line, a region outside its picture",
               [](auto& pack, auto&, auto&, auto&, auto&, auto&) {
                 const fs::path f = pack / "Mermaid.atlas";
                 std::string t = replaceFirst(readAll(f), std::regex("size: [0-9]+,[0-9]+\n"), "");
                 writeNew(f, replaceFirst(t, std::regex("xy: [0-9]+, [0-9]+"), "xy: 5000, 5000"));
               }});
  c.push_back({"png-60000", "a 55-byte PNG whose header says 60000 x 60000 (main screen background)",
               [](auto& pack, auto&, auto&, auto&, auto&, auto&) {
                 writeNew(pack / "MainScreen_Background.png",
                          kSignature + header(60000, 60000, 8, 6) + chunk("IDAT", std::string(10, '\x55')));
               }});
  c.push_back({"png-4096-all", "every picture's header says 4096 x 4096, its data unchanged",
               [](auto& pack, auto&, auto&, auto&, auto&, auto&) {
                 for (const fs::path& f : packFiles(pack, ".png")) {
                   std::string b = readAll(f);
                   if (b.size() < 33) continue;
                   const std::string ihdr = "IHDR" + be32(4096) + be32(4096) + b.substr(24, 5);
                   writeNew(f, b.substr(0, 8) + be32(13) + ihdr + be32(crc32Of(ihdr)) + b.substr(33));
                 }
               }});
  c.push_back({"png-16000", "a valid 16000 x 16000 PNG (main screen background)",
               [](auto& pack, auto&, auto&, auto&, auto&, auto&) {
                 writeNew(pack / "MainScreen_Background.png", kSignature + header(16000, 16000, 8, 0) +
                                                               chunk("IDAT", zlibZeros(16000ull * 16001)) +
                                                               chunk("IEND", ""));
               }});
  c.push_back({"particles-1e30", "maxParticles 1e30 in the small celebration burst",
               [](auto& pack, auto&, auto&, auto&, auto&, auto&) {
                 setMaxParticles(pack / "eventPartical1.plist", "1e30");
               }});
  c.push_back({"particles-1e6-all", "maxParticles 1e6 in every particle file",
               [](auto& pack, auto&, auto&, auto&, auto&, auto&) {
                 for (const fs::path& f : packFiles(pack, ".plist"))
                   if (f.filename() != "MultiLanguage.plist") setMaxParticles(f, "1e6");
               }});
  c.push_back({"particles-1e7", "maxParticles 1e7 in the level selection's bubbles",
               [](auto& pack, auto&, auto&, auto&, auto&, auto&) {
                 setMaxParticles(pack / "bubbleParticle.plist", "1e7");
               }});
  c.push_back({"settings-pipe", "settings.plist is a named pipe",
               [](auto&, auto& data, auto&, auto&, auto&, auto& check) {
                 mkfifo((data / "settings.plist").c_str(), 0644);
                 check = stillThere(data / "settings.plist");
               }});
  c.push_back({"settings-zero", "settings.plist is a link to /dev/zero",
               [](auto&, auto& data, auto&, auto&, auto&, auto& check) {
                 fs::create_symlink("/dev/zero", data / "settings.plist");
                 check = stillThere(data / "settings.plist");
               }});
  c.push_back({"settings-urandom", "settings.plist is a link to /dev/urandom",
               [](auto&, auto& data, auto&, auto&, auto&, auto& check) {
                 fs::create_symlink("/dev/urandom", data / "settings.plist");
                 check = stillThere(data / "settings.plist");
               }});
  c.push_back({"settings-unreadable", "a good settings.plist (language 3) the player cannot read",
               [](auto&, auto& data, auto&, auto&, auto&, auto& check) {
                 writeNew(data / "settings.plist", goodSettings());
                 chmod((data / "settings.plist").c_str(), 0);
                 check = stillThere(data / "settings.plist");
               },
               true});
  c.push_back({"settings-directory", "a directory where settings.plist should be",
               [](auto&, auto& data, auto&, auto&, auto&, auto& check) {
                 fs::create_directories(data / "settings.plist");
                 check = stillThere(data / "settings.plist");
               }});
  c.push_back({"screenshot-device", "a screenshot aimed at a device node; Image_Save.png a link to one",
               [](auto&, auto& data, auto& dir, auto& script, auto&, auto& check) {
                 const fs::path node = dir / "node";
                 // A character device like /dev/null where allowed, else a pipe.
                 if (mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) mkfifo(node.c_str(), 0666);
                 fs::create_symlink(node, data / "Image_Save.png");
                 script += "screenshot node\n";
                 auto a = stillThere(node), b = stillThere(data / "Image_Save.png");
                 check = [a, b] { return a() + b(); };
               }});
  c.push_back({"events-device", "--events aimed at a device node (refused: status 2)",
               [](auto&, auto&, auto& dir, auto&, auto& options, auto& check) {
                 const fs::path node = dir / "node";
                 if (mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) mkfifo(node.c_str(), 0666);
                 options = {"--events", node.string()};
                 check = stillThere(node);
               }});
  c.push_back({"skeleton-6e9", "a skeleton attachment 6e9 units wide, mirrored (main screen face)",
               [](auto& pack, auto&, auto&, auto&, auto&, auto&) {
                 const fs::path f = pack / "Mermaid_Face.json";
                 nlohmann::json j = nlohmann::json::parse(readAll(f));
                 auto& slot = j["skins"]["default"].begin().value();
                 auto& att = slot.begin().value();
                 att["width"] = 6e9;
                 att["scaleX"] = -1;
                 writeNew(f, j.dump());
               }});
  c.push_back({"language-1mb-string", "MultiLanguage.plist with a 1 MB text for the loading caption",
               [](auto& pack, auto&, auto&, auto&, auto&, auto&) {
                 const fs::path f = pack / "MultiLanguage.plist";
                 std::string t = readAll(f);
                 const size_t key = t.find("<key>Loading . . .</key>");
                 size_t at = t.find("<string>", key);
                 for (int i = 0; i < 10 && at != std::string::npos; ++i) at = t.find("<string>", at + 1);
                 if (at != std::string::npos) t.insert(at + 8, std::string(1 << 20, 'A'));
                 writeNew(f, t);
               }});
  c.push_back({"language-1mb-all", "MultiLanguage.plist with every text 1 MB long",
               [](auto& pack, auto&, auto&, auto&, auto&, auto&) {
                 const fs::path f = pack / "MultiLanguage.plist";
                 writeNew(f, std::regex_replace(readAll(f), std::regex("<string>[^<]*</string>"),
                                                "<string>" + std::string(1 << 20, 'B') + "</string>"));
               }});
  c.push_back({"sounds-bad", "the button click is an empty file, the main music garbage",
               [](auto& pack, auto&, auto&, auto&, auto&, auto&) {
                 writeNew(pack / "Other button.mp3", "");
                 writeNew(pack / "MAIN SCREEN.mp3", std::string(4096, '\x07'));
               }});
  c.push_back({"jpeg-10000-scans", "a 1024 x 768 progressive JPEG of 10,000 empty scans (main screen background)",
               [](auto& pack, auto&, auto&, auto&, auto&, auto&) {
                 writeNew(pack / "MainScreen_Background.png", coretest::media::progressiveJpeg(1024, 768, 10000));
               }});
  c.push_back({"jpeg-1000-scans", "the same with 1,000 empty scans",
               [](auto& pack, auto&, auto&, auto&, auto&, auto&) {
                 writeNew(pack / "MainScreen_Background.png", coretest::media::progressiveJpeg(1024, 768, 1000));
               }});
  c.push_back({"mp3-2h-effect", "the button click is a 7.2 MB MP3 of 2 h at 8 kbps",
               [](auto& pack, auto&, auto&, auto&, auto&, auto&) {
                 writeNew(pack / "Other button.mp3", coretest::media::lowBitrateMp3(100000));
               }});
  c.push_back({"wav-1hz-effect", "the button click is a 1 KB WAV at 1 Hz (1000 s)",
               [](auto& pack, auto&, auto&, auto&, auto&, auto&) {
                 writeNew(pack / "Other button.mp3", coretest::media::wav(1, 1, 8, 1000));
               }});
  c.push_back({"skeleton-deep", "the main screen face's skeleton holds an ignored key 8 million arrays deep",
               [](auto& pack, auto&, auto&, auto&, auto&, auto&) {
                 const fs::path f = pack / "Mermaid_Face.json";
                 std::string t = readAll(f);
                 const size_t open = t.find('{');
                 t.insert(open + 1, "\"ignored\": " + std::string(8000000, '[') + std::string(8000000, ']') + ", ");
                 writeNew(f, t);
               }});
  c.push_back({"plist-deep", "a particle file holds an ignored key 200,000 arrays deep",
               [](auto& pack, auto&, auto&, auto&, auto&, auto&) {
                 const fs::path f = pack / "bubbleParticle.plist";
                 std::string t = readAll(f);
                 std::string deep = "<key>ignored</key>";
                 for (int i = 0; i < 200000; ++i) deep += "<array>";
                 for (int i = 0; i < 200000; ++i) deep += "</array>";
                 t.insert(t.find("<dict>") + 6, deep);
                 writeNew(f, t);
               }});
  c.push_back({"atlas-bom", "an atlas starting with a byte-order mark (read as without one)",
               [](auto& pack, auto&, auto&, auto&, auto&, auto&) {
                 const fs::path f = pack / "Mermaid_Face.atlas";
                 writeNew(f, "\xEF\xBB\xBF" + readAll(f));
               }});
  c.push_back({"settings-0600", "a good settings.plist (language 3) of mode 0600: rewritten, still 0600",
               [](auto&, auto& data, auto&, auto&, auto&, auto& check) {
                 const fs::path f = data / "settings.plist";
                 writeNew(f, goodSettings());
                 chmod(f.c_str(), 0600);
                 check = [f] {
                   struct stat st {};
                   if (stat(f.c_str(), &st) != 0) return std::string("settings.plist is gone");
                   if ((st.st_mode & 07777) != 0600) return std::string("settings.plist is no longer 0600");
                   if (readAll(f).find("<integer>3</integer>") == std::string::npos)
                     return std::string("the language was lost");
                   return std::string();
                 };
               }});
  return c;
}

// `run` sums up the repeats of one case: status and messages of the first, median times, highest
// peak.
struct Row {
  std::string name;
  Run run;
  std::vector<std::string> messages;  ///< stderr lines the intact run does not have
  std::string kept;                   ///< "" or what was lost
};

}  // namespace

int main(int argc, char** argv) {
  std::string player = TL_PLAYER, pack = TL_PACK;
  fs::path out = TL_RUNS_DIR;  // beside the pack: the copies hard-link its files
  int runs = 3;
  std::vector<std::string> only;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::cerr << "tl_hostile: " << a << " needs a value\n";
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--player") player = value();
    else if (a == "--pack") pack = value();
    else if (a == "--out") out = value();
    else if (a == "--runs") runs = std::max(1, std::atoi(value().c_str()));
    else if (a == "--help" || a == "-h") {
      std::cout << "tl_hostile [--player BIN] [--pack DIR] [--out DIR] [--runs N] [CASE...]\ncases:";
      for (const Case& c : cases()) std::cout << "\n  " << c.name << ": " << c.what;
      std::cout << "\n";
      return 0;
    } else if (!a.empty() && a[0] == '-') {
      std::cerr << "tl_hostile: unknown option " << a << "\n";
      return 2;
    } else only.push_back(a);
  }
  const bool root = geteuid() == 0;
  fs::remove_all(out);
  fs::create_directories(out);
  fs::permissions(out, fs::perms::all);

  // One case: its folder (pack copy, data dir), median time and highest peak of `runs` runs.
  auto runCase = [&](const Case* c, const std::string& name, bool nobody) {
    Row row;
    row.name = name;
    std::vector<Run> all;
    for (int i = 0; i < runs; ++i) {
      const fs::path dir = out / name / std::to_string(i);
      const fs::path data = dir / "data", copy = dir / "pack";
      fs::create_directories(data);
      std::string script = visitScript(""), extraScript;
      std::vector<std::string> options;
      std::function<std::string()> check;
      fs::path packDir = pack;
      if (c) {
        fs::copy(pack, copy, fs::copy_options::recursive | fs::copy_options::create_hard_links);
        packDir = copy;
        c->make(copy, data, dir, extraScript, options, check);
        // The damaged files dated an hour back, as a pack installed earlier
        // (the engine re-reads a file changed in the last seconds to see
        // whether it changed); the shared, intact ones are left alone.
        const auto hourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
        for (const auto& e : fs::recursive_directory_iterator(copy)) {
          std::error_code ec;
          if (e.is_regular_file(ec) && fs::hard_link_count(e.path(), ec) == 1) fs::last_write_time(e.path(), hourAgo, ec);
        }
      }
      script += extraScript;
      std::ofstream(dir / "visit.txt") << script;
      if (nobody && root)
        for (const fs::path& p : {out / name, dir, data})
          fs::permissions(p, fs::perms::all);
      std::vector<std::string> args{"--headless", "--resources", packDir.string(), "--data-dir", data.string(),
                                    "--script", "visit.txt"};
      if (std::find(options.begin(), options.end(), "--events") == options.end())
        options.insert(options.end(), {"--events", "events.jsonl"});
      args.insert(args.end(), options.begin(), options.end());
      Run r = runPlayer(player, args, dir, nobody && root);
      // Paths of this run read the same in every run.
      for (std::string& line : r.err)
        for (size_t at; (at = line.find(dir.string())) != std::string::npos;) line.replace(at, dir.string().size(), "<run>");
      if (check && row.kept.empty()) row.kept = check();
      all.push_back(std::move(r));
      // The first run's folder stays to be looked at; the others go, as some
      // damaged files are hundreds of megabytes.
      if (i > 0) {
        std::error_code ec;
        fs::remove_all(dir, ec);
      }
    }
    auto median = [&all](double Run::*field) {
      std::vector<double> v;
      for (const Run& r : all) v.push_back(r.*field);
      std::sort(v.begin(), v.end());
      return v[v.size() / 2];
    };
    row.run = all.front();
    row.run.seconds = median(&Run::seconds);
    row.run.cpu = median(&Run::cpu);
    for (const Run& r : all) row.run.peakKb = std::max(row.run.peakKb, r.peakKb);
    return row;
  };

  std::vector<Row> rows;
  // A first visit, not counted, reads the pack into the page cache: the
  // intact runs, first of all, would otherwise pay for it alone.
  runCase(nullptr, "warm-up", false);
  const Row intact = runCase(nullptr, "intact", false);
  const Row intactNobody = root ? runCase(nullptr, "intact-unprivileged", true) : intact;
  rows.push_back(intact);
  for (const Case& c : cases()) {
    if (!only.empty() && std::find(only.begin(), only.end(), c.name) == only.end()) continue;
    Row row = runCase(&c, c.name, c.nobody);
    // Messages: the lines the intact run (as the same user) does not print.
    std::multiset<std::string> base;
    for (const std::string& l : (c.nobody ? intactNobody : intact).run.err) base.insert(l);
    for (const std::string& l : row.run.err) {
      auto it = base.find(l);
      if (it != base.end()) base.erase(it);
      else row.messages.push_back(l);
    }
    rows.push_back(std::move(row));
  }

  std::printf("%-20s %6s %8s %5s %7s %5s %7s %5s %4s  %-4s %s\n", "case", "status", "peak MB", "x", "wall s", "x",
              "cpu s", "x", "msgs", "kept", "first message");
  for (const Row& r : rows) {
    const double peak = r.run.peakKb / 1024.0, base = intact.run.peakKb / 1024.0;
    std::string first = r.messages.empty() ? "" : r.messages.front();
    if (first.size() > 110) first = first.substr(0, 107) + "...";
    std::printf("%-20s %6d %8.1f %5.2f %7.2f %5.2f %7.2f %5.2f %4zu  %-4s %s\n", r.name.c_str(), r.run.status, peak,
                peak / base, r.run.seconds, r.run.seconds / intact.run.seconds, r.run.cpu,
                r.run.cpu / intact.run.cpu, r.messages.size(), r.kept.empty() ? "yes" : r.kept.c_str(),
                first.c_str());
  }
  std::printf("(%d run%s each: median times, highest peak; %s)\n", runs, runs == 1 ? "" : "s",
              root ? "settings-unreadable ran as an unprivileged user" : "run as an ordinary user");
  for (const Row& r : rows)
    for (size_t i = 1; i < r.messages.size(); ++i) std::printf("  %s: %s\n", r.name.c_str(), r.messages[i].c_str());
  return 0;
}
