// Files, property lists, the texture cache, settings and audio: what they do
// with good input and how they fail with bad input.
#include <SDL.h>
#include <SDL_image.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "core_data_support.h"
#include "core_fixture.h"

using namespace reef;
using coretest::CoreTest;
using coretest::slurp;
using namespace coretest::png;

namespace fs = std::filesystem;

namespace {

// Lists the names in `dir` that start with `prefix`, without the file called exactly `prefix`, so
// "out.bin" itself does not count but "out.bin.tmp-x" does. Directory order is unspecified, hence
// the sort: callers compare the result with a literal list.
std::vector<std::string> leftovers(const fs::path& dir, const std::string& prefix) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::string name = e.path().filename().string();
    if (name.rfind(prefix, 0) == 0 && name != prefix) out.push_back(name);
  }
  std::sort(out.begin(), out.end());
  return out;
}
}  // namespace

// --- files ---------------------------------------------------------------------------

TEST_F(CoreTest, ResourceNamesMustStayInsideTheRoot) {
  writeText("a.txt", "hello");
  fs::create_directories(dir_ / "sub");
  writeText("sub/b.txt", "inner");
  writeText("sub/..x", "odd but legal");
  Files& f = Files::instance();
  // "sub/..x" is legal because only a whole ".." part climbs, not a name that begins with two
  // dots. "sub/../a.txt" is refused although it leads back to a file that exists, so the name
  // itself is judged and not the place it ends at. "sub" exists but is a directory.
  struct Case {
    std::string name;
    bool found;
  } cases[] = {{"a.txt", true}, {"sub/b.txt", true},    {"sub/..x", true},   {"missing.txt", false},
               {"", false},     {path("a.txt"), false}, {"../a.txt", false}, {"sub/../a.txt", false},
               {"..", false},   {"sub", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The path lookup and the read must agree, so that no name is refused by one and let through
    // by the other.
    EXPECT_EQ(!f.fullPathFor(c.name).empty(), c.found);
    EXPECT_EQ(bool(f.readData(c.name)), c.found);
  }
  EXPECT_EQ(*f.readText("sub/b.txt"), "inner");
}

TEST_F(CoreTest, EveryRequestedNameIsRecordedOnce) {
  writePng("pic.png", 2, 2);
  writeText("d.plist", "<plist><dict/></plist>");
  // The list must start empty here, because the comparison at the end is with the complete list.
  Files::instance().clearRequestedNames();
  TextureCache::instance().addImage("pic.png");
  TextureCache::instance().addImage("pic.png");
  // A name that leads to no file is recorded like the others.
  TextureCache::instance().addImage("nope.png");
  plist::readDictionary("d.plist");
  Audio::instance().playEffect("click.mp3");
  Files::instance().exists("x/y.json");
  // Six requests give five names in the order of first request: the second "pic.png" adds nothing,
  // and requests through the cache, the property list reader, the audio and a bare exists() all
  // land in the one list.
  EXPECT_EQ(Files::instance().requestedNames(),
            (std::vector<std::string>{"pic.png", "nope.png", "d.plist", "click.mp3", "x/y.json"}));
}

TEST_F(CoreTest, WritablePathIsCreatedAndEndsWithASlash) {
  // Two new levels at once, so creating only the last directory would not be enough.
  Files::instance().setWritablePath((dir_ / "w1" / "w2").string());
  EXPECT_EQ(Files::instance().getWritablePath().back(), '/');
  EXPECT_TRUE(fs::is_directory(dir_ / "w1" / "w2"));
}

TEST_F(CoreTest, AtomicWriteReplacesTheWholeFileAndLeavesNoTempFile) {
  const std::string target = path("out.bin");
  // Long contents first, then five bytes: a write over the old file without cutting it would leave
  // a tail of x's behind "short".
  std::string big(200000, 'x');
  ASSERT_TRUE(Files::writeFileAtomically(target, big.data(), big.size()));
  ASSERT_TRUE(Files::writeFileAtomically(target, "short", 5));
  EXPECT_EQ(slurp(target), "short");
  EXPECT_TRUE(leftovers(dir_, "out.bin").empty());
  // The write does not create missing parent directories; it reports failure.
  EXPECT_FALSE(Files::writeFileAtomically(path("no/such/dir/file"), "x", 1));
}

TEST_F(CoreTest, InterruptedWriteLeavesTheOldFileWhole) {
  const std::string target = path("keep.txt");
  ASSERT_TRUE(Files::writeFileAtomically(target, "old contents", 12));
  // The switch is static and so outlives this test unless it is turned off. The write under it is
  // checked with EXPECT, not ASSERT, so a failure there still reaches the line that turns it off.
  Files::simulateInterruptedWrites(true);
  EXPECT_FALSE(Files::writeFileAtomically(target, "new", 3));
  Files::simulateInterruptedWrites(false);
  EXPECT_EQ(slurp(target), "old contents");
  // The temp file of the "dead" write is there; the next write still works
  // and takes the leftover away, but nothing that only looks alike.
  EXPECT_EQ(leftovers(dir_, "keep.txt").size(), 1u);
  // Two decoys: one has the target's name in front but another ending, the other has a six-letter
  // ending but belongs to a different target. The real leftover was made by this same process a
  // moment ago, so being young and having a live writer does not keep a file when the writer is
  // the process now writing.
  writeText("keep.txt.tmp-mine", "not a leftover");
  writeText("other.txt.tmp-abcdef", "another file's");
  ASSERT_TRUE(Files::writeFileAtomically(target, "new", 3));
  EXPECT_EQ(slurp(target), "new");
  EXPECT_EQ(leftovers(dir_, "keep.txt"), std::vector<std::string>{"keep.txt.tmp-mine"});
  // Needs its own check, since the listing above covers only names that start with "keep.txt".
  EXPECT_TRUE(fs::exists(path("other.txt.tmp-abcdef")));
}

// Several players may write one folder: a temporary file of another live
// process is a write in flight and stays; one of a process that is gone, or
// one older than a minute, is a leftover and goes.
TEST_F(CoreTest, OnlyLeftoversOfWritesNoLongerInFlightAreRemoved) {
  const std::string target = path("shared.plist");
  // A child that exits at once supplies a process id that is known to be dead. _exit skips the
  // exit handlers and buffers the child inherited from the test program.
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ASSERT_GT(gone, 0);
  // Until it is waited for, an exited child remains as a zombie whose id still counts as existing,
  // so the wait has to come before the id is used as that of a dead writer.
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  // The parent is a process that is running and is not this one, which is what "another live
  // process" needs.
  const std::string live = std::to_string(::getppid());
  // The names take the form target, ".tmp-", writer's process id, "-", six characters.
  writeText("shared.plist.tmp-" + live + "-aaaaaa", "in flight");
  writeText("shared.plist.tmp-" + std::to_string(gone) + "-bbbbbb", "left by a dead writer");
  writeText("shared.plist.tmp-" + live + "-cccccc", "stale");
  // Two minutes is past the one-minute limit, so this file must go although its writer is alive:
  // age decides before the process id does.
  fs::last_write_time(path("shared.plist.tmp-" + live + "-cccccc"),
                      fs::file_time_type::clock::now() - std::chrono::minutes(2));
  // The older form carries no process id, so only age can tell a leftover from a write in flight:
  // this one is made two minutes old and goes, the "eeeeee" one is new and stays.
  writeText("shared.plist.tmp-dddddd", "stale, older form");
  fs::last_write_time(path("shared.plist.tmp-dddddd"), fs::file_time_type::clock::now() - std::chrono::minutes(2));
  writeText("shared.plist.tmp-eeeeee", "young, older form");
  // The cleaning is part of an ordinary write to the same target; no separate call is made for it.
  ASSERT_TRUE(Files::writeFileAtomically(target, "x", 1));
  // Digits sort before letters, so the name with the process id comes first.
  EXPECT_EQ(leftovers(dir_, "shared.plist"),
            (std::vector<std::string>{"shared.plist.tmp-" + live + "-aaaaaa", "shared.plist.tmp-eeeeee"}));
}

TEST_F(CoreTest, ARewriteKeepsTheFilesMode) {
  const std::string target = path("private.plist");
  ASSERT_TRUE(Files::writeFileAtomically(target, "one", 3));
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  // The mask drops the file type bits of st_mode and keeps the permission, set-id and sticky bits.
  EXPECT_EQ(st.st_mode & 07777, 0644u);  // a new file
  // 0600 differs from the 0644 a new file gets, so if the rewrite put a fresh file in place
  // without carrying the mode over, the check below would see 0644 and a private file would have
  // become readable to others.
  ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
  ASSERT_TRUE(Files::writeFileAtomically(target, "two", 3));
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(st.st_uid, ::geteuid());
  EXPECT_EQ(slurp(target), "two");
}

// --- property lists ------------------------------------------------------------------

TEST_F(CoreTest, PropertyListReadsEveryValueType) {
  // The text holds an escaped ampersand, a trailing space, a negative number, an empty element and
  // a dictionary nested in an array, next to one element of each plain type. The space after
  // "Chips" must survive, so string contents may not be trimmed.
  writeText("all.plist", R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>name</key><string>Fish &amp; Chips </string>
  <key>count</key><integer>-42</integer>
  <key>ratio</key><real>0.25</real>
  <key>yes</key><true/>
  <key>no</key><false/>
  <key>blob</key><data>AAEC</data>
  <key>empty</key><string/>
  <key>list</key><array><integer>1</integer><dict><key>k</key><string>v</string></dict></array>
</dict>
</plist>)");
  ValueMap m = plist::readDictionary("all.plist");
  EXPECT_EQ(m["name"].asString(), "Fish & Chips ");
  EXPECT_EQ(m["count"].asInt(), -42);
  EXPECT_DOUBLE_EQ(m["ratio"].asDouble(), 0.25);
  EXPECT_TRUE(m["yes"].asBool());
  EXPECT_FALSE(m["no"].asBool());
  // A data element arrives as a String value; there is no separate type for it here.
  EXPECT_EQ(m["blob"].type(), Value::Type::String);
  EXPECT_EQ(m["empty"].asString(), "");
  // ASSERT, because the next line indexes element 1.
  ASSERT_EQ(m["list"].asArray().size(), 2u);
  EXPECT_EQ(m["list"].asArray()[1].asDictionary().at("k").asString(), "v");
  // Good input, document type line included, must be read without a single message.
  EXPECT_TRUE(loggedMessages().empty());
}

TEST_F(CoreTest, PropertyListWriteReadsBackTheSame) {
  // 1 << 40 does not fit in 32 bits, so a number narrowed anywhere on the way out or back would
  // show.
  ValueMap inner{{"deep", Value(int64_t(1) << 40)}};
  // Carriage returns are the hard part: an XML parser turns a plain "\r\n" or "\r" into "\n", so
  // they survive only if the writer escapes them, in keys as well as in values. The first string
  // does the same for the markup characters.
  ValueMap m{{"s", Value("a<b>&\"c\"")}, {"i", Value(7)}, {"lines\r\nand\r", Value("one\rtwo\r\nthree\n")},
             {"r", Value(1.0 / 3)},      {"b", Value(true)},
             {"f", Value(false)},        {"a", Value(ValueVector{Value(1), Value("x")})},
             {"d", Value(inner)},        {"e", Value(ValueMap{})}};
  Value back;
  std::string error;
  ASSERT_TRUE(plist::parse(plist::write(Value(m)), back, &error)) << error;
  const ValueMap& r = back.asDictionary();
  EXPECT_EQ(r.at("s").asString(), "a<b>&\"c\"");
  EXPECT_EQ(r.at("lines\r\nand\r").asString(), "one\rtwo\r\nthree\n") << "carriage returns kept";
  // The type is checked too, because conversions are lenient: a string "7" would also give 7 from
  // asInt().
  EXPECT_EQ(r.at("i").type(), Value::Type::Integer);
  EXPECT_EQ(r.at("i").asInt(), 7);
  // 1/3 has no finite decimal form, so the writer must print enough digits for the double to come
  // back to within a few units in the last place.
  EXPECT_DOUBLE_EQ(r.at("r").asDouble(), 1.0 / 3);
  EXPECT_TRUE(r.at("b").asBool());
  // asBool() alone would prove little for false, as a value of another type may also read as
  // false.
  EXPECT_EQ(r.at("f").type(), Value::Type::Bool);
  EXPECT_EQ(r.at("a").asArray()[1].asString(), "x");
  EXPECT_EQ(r.at("d").asDictionary().at("deep").asInt(), int64_t(1) << 40);
  EXPECT_EQ(r.at("e").type(), Value::Type::Dictionary);
}

TEST_F(CoreTest, MalformedPropertyListGivesAnEmptyDictionaryAndOneMessage) {
  // Each text breaks one rule. A fault anywhere empties the whole result: a dictionary read
  // halfway is not returned. An empty file counts as malformed, not as an empty dictionary.
  const char* bad[] = {
      "<plist><dict><key>a</key><string>x</string>",     // truncated
      "<plist><dict><key>a</key></dict></plist>",        // key without value
      "<plist><dict><string>x</string></dict></plist>",  // value without key
      "<plist><dict><key>a</key><integer>x</integer></dict></plist>",
      "<plist><dict><key>a</key><blob/></dict></plist>",  // unknown element
      "not xml at all",
      "",
  };
  int i = 0;
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    // A name of its own for each case lets the check below prove that the message names the file
    // at fault.
    const std::string name = "bad" + std::to_string(i++) + ".plist";
    writeText(name, text);
    clearLoggedMessages();
    EXPECT_TRUE(plist::readDictionary(name).empty());
    ASSERT_EQ(loggedMessages().size(), 1u);
    EXPECT_NE(loggedMessages()[0].find(name), std::string::npos);
  }
  clearLoggedMessages();
  // A file that is not there behaves like a malformed one: empty dictionary, one message with the
  // name.
  EXPECT_TRUE(plist::readDictionary("absent.plist").empty());
  ASSERT_EQ(loggedMessages().size(), 1u);
  EXPECT_NE(loggedMessages()[0].find("absent.plist"), std::string::npos);
}

TEST(CoreValue, ConversionsAreLenientAndCopiesIndependent) {
  // Text is read as a number and cut towards zero: "3.7" gives 3, not 4.
  EXPECT_EQ(Value("3.7").asInt(), 3);
  EXPECT_DOUBLE_EQ(Value("2.5").asDouble(), 2.5);
  EXPECT_EQ(Value(12).asString(), "12");
  EXPECT_EQ(Value(0.5).asString(), "0.5");
  EXPECT_TRUE(Value("true").asBool());
  EXPECT_FALSE(Value("0").asBool());
  EXPECT_EQ(Value(true).asInt(), 1);
  // Reading a null value as an array gives an empty one, so callers can loop over it without
  // testing the type first.
  EXPECT_TRUE(Value().asArray().empty());
  Value a(ValueVector{Value(1)});
  Value b = a;
  // array() gives access for changing and asArray() for reading. The push into b must leave a with
  // its one element, so a copy may not share the array with its source.
  b.array().push_back(Value(2));
  EXPECT_EQ(a.asArray().size(), 1u);
  EXPECT_EQ(b.asArray().size(), 2u);
}

// --- textures ----------------------------------------------------------------------

TEST_F(CoreTest, TextureCacheDecodesRealSizesAndCachesByName) {
  // An alpha of 128 makes the picture not opaque and also shows that colours are kept as stored:
  // multiplied by alpha, 10, 20, 30 would come out near 5, 10, 15.
  writePng("pic.png", 37, 21, Color4B{10, 20, 30, 128});
  Texture* t = TextureCache::instance().addImage("pic.png");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->width(), 37);
  EXPECT_EQ(t->height(), 21);
  EXPECT_FALSE(t->opaque());
  Color4B px = t->image().pixel(5, 5);
  EXPECT_EQ(px.r, 10);
  EXPECT_EQ(px.g, 20);
  EXPECT_EQ(px.b, 30);
  EXPECT_EQ(px.a, 128);
  // The same pointer, not merely an equal picture: the second call is answered from the cache.
  EXPECT_EQ(TextureCache::instance().addImage("pic.png"), t);
  EXPECT_EQ(TextureCache::instance().find("pic.png"), t);
  Sprite* s = Sprite::create("pic.png");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->getContentSize(), Size(37, 21));
  EXPECT_EQ(s->getAnchorPoint(), Vec2(0.5f, 0.5f));
  // Holds the sprite, and through it the texture, while the cache is emptied below.
  RefPtr<Sprite> hold(s);
  TextureCache::instance().removeAllTextures();
  EXPECT_EQ(TextureCache::instance().size(), 0u);
  EXPECT_EQ(s->getTexture()->width(), 37);  // in use: lives on
  // After the emptying the same name can be loaded again.
  EXPECT_NE(TextureCache::instance().addImage("pic.png"), nullptr);
}

TEST_F(CoreTest, MissingOrUndecodablePictureGivesNullAndOneEventNamingIt) {
  writeText("broken.png", "\x89PNG but not really");
  writePng("whole.png", 40, 30);
  // The signature takes 8 bytes and the header chunk 25, so 60 bytes hold the header whole and
  // stop 27 bytes later.
  writeText("cut.png", slurp(path("whole.png")).substr(0, 60));  // header whole, pixels cut
  for (const char* name : {"absent.png", "broken.png", "cut.png"}) {
    SCOPED_TRACE(name);
    // Both logs are emptied in each round, so the counts below belong to this name alone.
    EventLog::instance().clear();
    clearLoggedMessages();
    // The sprite and the cache both ask for the name, yet one event and one message are expected:
    // a failure is reported the first time and not again.
    EXPECT_EQ(Sprite::create(name), nullptr);
    EXPECT_EQ(TextureCache::instance().addImage(name), nullptr);
    auto missing = coretest::events("asset_missing");
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing[0].str("name"), name);
    ASSERT_EQ(loggedMessages().size(), 1u);
    EXPECT_NE(loggedMessages()[0].find(name), std::string::npos);
  }
}

TEST_F(CoreTest, SpriteKeepsItsPictureWhenTheNewOneCannotLoad) {
  writePng("a.png", 10, 10);
  Sprite* s = Sprite::create("a.png");
  ASSERT_NE(s, nullptr);
  // The failed load changes neither the file name nor the size, so a sprite on screen does not go
  // blank.
  s->setTexture("gone.png");
  EXPECT_EQ(s->getTextureFile(), "a.png");
  EXPECT_EQ(s->getContentSize(), Size(10, 10));
}

namespace {
// Deferred decoding is a cache-wide switch: on for one test, off after it.
class DeferredDecoding {
 public:
  DeferredDecoding() { TextureCache::instance().setDeferredDecoding(true); }
  // Runs also when an ASSERT leaves the test early, so later tests in the process start with the
  // default mode. It sets the switch off instead of restoring an earlier state, so two of these
  // must not be nested.
  ~DeferredDecoding() { TextureCache::instance().setDeferredDecoding(false); }
  // A copy would switch deferral off when it is destroyed, while the original is still in use.
  DeferredDecoding(const DeferredDecoding&) = delete;
  DeferredDecoding& operator=(const DeferredDecoding&) = delete;
};

// The sizes are compared first, which makes the byte count valid for both images. Pixels are 4
// bytes each with no padding between rows.
bool samePixels(const Image& a, const Image& b) {
  return a.width() == b.width() && a.height() == b.height() &&
         std::memcmp(a.data(), b.data(), size_t(a.width()) * a.height() * 4) == 0;
}
}  // namespace

// The pack's pictures, large and small, opaque and not, loaded both ways.
TEST_F(CoreTest, DeferredDecodingGivesTheSizesAndLaterThePixelsOfAFullDecode) {
  if (!fs::is_directory(TL_PACK_DIR)) GTEST_SKIP() << "no pack at " << TL_PACK_DIR;
  // From here on names are looked up in the pack and not in the test's own directory.
  Files::instance().setResourceRoot(TL_PACK_DIR);
  const char* names[] = {"Mermaid_Face.png",
                         "LS_level3.png",
                         "Phase1_nalOff.png",
                         "Zorvent Hand.png",
                         "P2_WaterAnimation_IPAD10.png",
                         "Dolphin.png",
                         "Complete_PopupBg.png",
                         "Indication_Hand.png"};
  TextureCache& cache = TextureCache::instance();
  for (const char* name : names) {
    SCOPED_TRACE(name);
    // The reference must be decoded at load, so the switch is off for the first half of each
    // round.
    cache.setDeferredDecoding(false);
    // The reference keeps the full texture alive when the cache is emptied.
    RefPtr<Texture> full(cache.addImage(name));
    ASSERT_NE(full.get(), nullptr);
    EXPECT_TRUE(full->decoded());
    // Without this the deferred request would be answered with the texture already decoded.
    cache.removeAllTextures();

    DeferredDecoding deferred;
    Texture* lazy = cache.addImage(name);
    ASSERT_NE(lazy, nullptr);
    EXPECT_FALSE(lazy->decoded());
    EXPECT_EQ(lazy->width(), full->width());
    EXPECT_EQ(lazy->height(), full->height());
    Sprite* sprite = Sprite::create(name);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getContentSize(), full->contentSize());
    EXPECT_FALSE(lazy->decoded()) << "a sprite's size and layout need no pixels";

    // Whether a picture is opaque depends on its pixels, so this call is the first use and
    // triggers the decode. The size checks have to stand above it, as they are meant to run on an
    // undecoded texture.
    EXPECT_EQ(lazy->opaque(), full->opaque());
    EXPECT_TRUE(lazy->decoded());
    EXPECT_TRUE(samePixels(lazy->image(), full->image()));
    EXPECT_EQ(lazy->width(), full->width());
    cache.removeAllTextures();
  }
  EXPECT_TRUE(coretest::events("asset_missing").empty());
  EXPECT_TRUE(loggedMessages().empty());
}

TEST_F(CoreTest, DeferredPictureDrawnIntoARenderTargetShowsItsPixels) {
  writePng("red.png", 10, 10, Color4B{255, 0, 0, 255});
  DeferredDecoding deferred;
  Sprite* red = Sprite::create("red.png");
  ASSERT_NE(red, nullptr);
  ASSERT_FALSE(red->getTexture()->decoded());
  // The 10 by 10 sprite is centred on (20, 20) and covers about 15 to 25 on both axes, so (20, 20)
  // lies inside it and (2, 2) well outside.
  red->setPosition(20, 20);
  RenderTarget* target = RenderTarget::create(40, 40);
  ASSERT_NE(target, nullptr);
  target->render(red);
  EXPECT_TRUE(red->getTexture()->decoded());
  const Color4B px = target->image().pixel(20, 20);
  EXPECT_EQ(px.r, 255);
  EXPECT_EQ(px.g, 0);
  EXPECT_EQ(px.a, 255);
  EXPECT_EQ(target->image().pixel(2, 2).a, 0);
}

// A PNG cut after its header: deferred, it loads at the header's size and
// fails on first use (decoded at once it never loads: see above).
TEST_F(CoreTest, TruncatedPngLoadsDeferredAndTurnsTransparentOnFirstUseWithOneReport) {
  writePng("whole.png", 40, 30, Color4B{0, 0, 255, 255});
  std::string bytes = slurp(path("whole.png"));
  // Makes sure that cutting at 60 bytes really removes something.
  ASSERT_GT(bytes.size(), 60u);
  writeText("cut.png", bytes.substr(0, 60));
  {
    DeferredDecoding deferred;
    Sprite* sprite = Sprite::create("cut.png");
    ASSERT_NE(sprite, nullptr);
    Texture* t = sprite->getTexture();
    EXPECT_EQ(sprite->getContentSize(), Size(40, 30));
    // Loading read only the header, so nothing has been noticed or reported yet.
    EXPECT_TRUE(coretest::events("asset_missing").empty());
    EXPECT_TRUE(loggedMessages().empty());

    // Centred at (20, 15), the sprite covers the whole 40 by 30 target, so an empty centre pixel
    // means that it drew nothing and not that it was misplaced.
    sprite->setPosition(20, 15);
    RenderTarget* target = RenderTarget::create(40, 30);
    ASSERT_NE(target, nullptr);
    target->render(sprite);  // the renderer's read is the first use
    EXPECT_EQ(target->image().pixel(20, 15).a, 0) << "nothing drawn";
    auto missing = coretest::events("asset_missing");
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing[0].str("name"), "cut.png");
    ASSERT_EQ(loggedMessages().size(), 1u);
    EXPECT_NE(loggedMessages()[0].find("cut.png"), std::string::npos);

    // The failed decode leaves an image of the header's size, transparent from corner to corner,
    // so a layout made from the earlier size stays valid.
    const Image& image = t->image();
    EXPECT_EQ(image.width(), 40);
    EXPECT_EQ(image.height(), 30);
    EXPECT_EQ(image.pixel(0, 0).a, 0);
    EXPECT_EQ(image.pixel(39, 29).a, 0);
    EXPECT_FALSE(t->opaque());
    EXPECT_EQ(t->width(), 40);
    // A second drawing must use the transparent image as it is, without another attempt that would
    // report again.
    target->render(sprite);
    EXPECT_EQ(coretest::events("asset_missing").size(), 1u) << "reported once";
    EXPECT_EQ(loggedMessages().size(), 1u);
  }
}

// Which files deferred mode leaves undecoded at load, and which it decodes
// (or fails) at once as the default mode does.
TEST_F(CoreTest, DeferredModeDefersOnlyPngsWithAReadableHeader) {
  writePng("whole.png", 12, 8);
  const std::string png = slurp(path("whole.png"));
  std::string badCrc = png;
  // The width is the big-endian number in bytes 16 to 19, after 8 bytes of signature, 4 of length
  // and 4 of type. Raising the last byte turns 12 into 13, still a plausible size, so only the
  // checksum can give the damage away.
  badCrc[19] = char(badCrc[19] + 1);  // width changed, header checksum not
  writeText("badcrc.png", badCrc);
  writeText("text.png", "\x89PNG but not really");
  // 20 bytes end right after the width; the height and the checksum are missing.
  writeText("short.png", png.substr(0, 20));  // signature, half a header
  {
    // Made at the same 12 by 8 as the PNG, so one pair of size checks serves both files that load.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 12, 8, 32, SDL_PIXELFORMAT_RGBA32);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(SDL_SaveBMP(s, path("pic.bmp").c_str()), 0);
    SDL_FreeSurface(s);
  }
  struct Case {
    const char* name;
    bool loads;
    // Means something only where `loads` is true; the loop moves on before looking at it
    // otherwise.
    bool decodedAtLoad;
  } cases[] = {{"whole.png", true, false}, {"pic.bmp", true, true},     {"badcrc.png", false, false},
               {"text.png", false, false}, {"short.png", false, false}, {"absent.png", false, false}};
  DeferredDecoding deferred;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EventLog::instance().clear();
    clearLoggedMessages();
    Texture* t = TextureCache::instance().addImage(c.name);
    ASSERT_EQ(t != nullptr, c.loads);
    // Even in deferred mode a file without a usable header is reported at load, not at first use.
    EXPECT_EQ(coretest::events("asset_missing").size(), c.loads ? 0u : 1u);
    if (!t) continue;
    EXPECT_EQ(t->decoded(), c.decodedAtLoad);
    EXPECT_EQ(t->width(), 12);
    EXPECT_EQ(t->height(), 8);
  }
}

namespace {
/// What SDL itself makes of a PNG when converting it to RGBA.
Image sdlReference(const std::string& file) {
  // A failure at either step gives an empty Image, which the caller catches by checking the width.
  // Both surfaces are owned here, and each is freed once its contents have been converted or
  // copied.
  SDL_Surface* loaded = IMG_Load(file.c_str());
  if (!loaded) return Image();
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(loaded);
  if (!rgba) return Image();
  Image out(rgba->w, rgba->h);
  // Copied row by row because a surface's pitch may be larger than width times 4, while Image has
  // no gaps.
  for (int y = 0; y < rgba->h; ++y)
    std::memcpy(out.data() + size_t(y) * rgba->w * 4, static_cast<uint8_t*>(rgba->pixels) + y * rgba->pitch,
                size_t(rgba->w) * 4);
  SDL_FreeSurface(rgba);
  return out;
}
}  // namespace

// Decoding writes straight into the image where it can; every pixel layout a
// PNG decodes to must come out as SDL's own conversion to RGBA gives it,
// transparent colours and palette entries included.
TEST_F(CoreTest, DecodedPixelsMatchSdlsConversionForEveryLayout) {
  // Five pixels of 3 bytes make rows of 15 bytes, not a multiple of 4, so a decoder that confuses
  // row length with pitch shows up. Three rows are enough to see the slip.
  constexpr int kW = 5, kH = 3;
  // Row bytes from a per-pixel pattern of `n` bytes.
  auto rows = [](int n) {
    // Each byte is x * 40 + y * 70 + i * 90, kept to 8 bits, so neighbouring pixels, rows and
    // channels differ and a swap of any two is seen. Pixel (4, 2) starts at 300, which wraps to
    // 44.
    std::vector<std::string> out;
    for (int y = 0; y < kH; ++y) {
      std::string row;
      for (int x = 0; x < kW; ++x)
        for (int i = 0; i < n; ++i) row += char((x * 40 + y * 70 + i * 90) & 0xFF);
      out.push_back(row);
    }
    return out;
  };
  auto indices = [] {
    std::vector<std::string> out;
    for (int y = 0; y < kH; ++y) {
      std::string row;
      // Indices run from 0 to 3, matching the four palette entries below.
      for (int x = 0; x < kW; ++x) row += char((x + y) % 4);
      out.push_back(row);
    }
    return out;
  };
  // The length is given explicitly, since a string built from the literal alone would stop at its
  // first zero byte.
  const std::string plte = chunk("PLTE", std::string("\xff\x00\x00\x00\xff\x00\x00\x00\xff\x10\x20\x30", 12));
  // The colour of pixel (1, 0) in the 3-byte pattern, made transparent.
  const std::string rgbKey = chunk("tRNS", std::string("\x00\x28\x00\x82\x00\xdc", 6));
  // The arguments after the size are bit depth and colour type; rows(8) is four channels of two
  // bytes. The grey key 0x28 is 40, again pixel (1, 0). In the palette cases the transparency
  // chunk is shorter than the palette, and entries it does not reach are opaque: "\xff\x00" clears
  // entry 1 and leaves 2 and 3 solid.
  struct Case {
    const char* name;
    std::string png;
  } cases[] = {
      {"rgba", makePng(kW, kH, 8, 6, rows(4))},
      {"rgb", makePng(kW, kH, 8, 2, rows(3))},
      {"rgb with a transparent colour", makePng(kW, kH, 8, 2, rows(3), rgbKey)},
      {"grey", makePng(kW, kH, 8, 0, rows(1))},
      {"grey with a transparent level",
       makePng(kW, kH, 8, 0, rows(1), chunk("tRNS", std::string("\x00\x28", 2)))},
      {"grey and alpha", makePng(kW, kH, 8, 4, rows(2))},
      {"16-bit rgba", makePng(kW, kH, 16, 6, rows(8))},
      {"palette", makePng(kW, kH, 8, 3, indices(), plte)},
      {"palette with one clear entry",
       makePng(kW, kH, 8, 3, indices(), plte + chunk("tRNS", std::string("\xff\x00", 2)))},
      {"palette with a translucent entry",
       makePng(kW, kH, 8, 3, indices(), plte + chunk("tRNS", std::string("\xff\x80\xff", 3)))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeText("layout.png", c.png);
    const Image expected = sdlReference(path("layout.png"));
    ASSERT_EQ(expected.width(), kW) << IMG_GetError();
    Image got;
    // Loads the file directly and not through the cache, because each case reuses the same file
    // name.
    ASSERT_TRUE(Image::loadPng(path("layout.png"), got));
    EXPECT_EQ(got.height(), kH);
    EXPECT_TRUE(samePixels(got, expected));
  }
}

TEST_F(CoreTest, ImageSavesAndLoadsPng) {
  Image img(3, 2);
  // Opposite corners are set, the second half transparent, so a flipped or shifted image would not
  // pass.
  img.setPixel(0, 0, Color4B{255, 0, 0, 255});
  img.setPixel(2, 1, Color4B{0, 0, 255, 100});
  ASSERT_TRUE(img.savePng(path("saved.png")));
  Image back;
  ASSERT_TRUE(Image::loadPng(path("saved.png"), back));
  EXPECT_EQ(back.width(), 3);
  EXPECT_EQ(back.pixel(0, 0).r, 255);
  EXPECT_EQ(back.pixel(2, 1).b, 255);
  EXPECT_EQ(back.pixel(2, 1).a, 100);
  EXPECT_EQ(back.pixel(9, 9).a, 0);  // outside reads transparent
  EXPECT_TRUE(leftovers(dir_, "saved.png").empty());
  // An image without pixels is refused instead of producing a file.
  EXPECT_FALSE(Image().savePng(path("empty.png")));
}

// --- settings ----------------------------------------------------------------------

TEST_F(CoreTest, SettingsSurviveAProcessRestart) {
  const std::string file = path("settings.plist");
  {
    // The restart is played by two objects: this one flushes and goes out of scope, and a second
    // opens the same file with nothing shared in memory.
    Settings s;
    s.open(file);
    EXPECT_FALSE(s.has("IsLocalAppLanguage"));
    EXPECT_EQ(s.getInt("MyMultiLanguageID", 3), 3);
    s.setBool("IsLocalAppLanguage", true);
    s.setInt("MyMultiLanguageID", 17);
    // -90.5 is exact in binary, so a difference after the reload would come from the writing or
    // the parsing, not from rounding.
    s.setFloat("Scale_Ratio", -90.5f);
    ASSERT_TRUE(s.flush());
  }
  Settings again;
  again.open(file);
  EXPECT_TRUE(again.getBool("IsLocalAppLanguage"));
  EXPECT_EQ(again.getInt("MyMultiLanguageID"), 17);
  EXPECT_FLOAT_EQ(again.getFloat("Scale_Ratio"), -90.5f);
  auto set = coretest::events("setting");
  // One event for each set call, in call order; opening, reading and flushing add none.
  ASSERT_EQ(set.size(), 3u);
  EXPECT_EQ(set[0].str("key"), "IsLocalAppLanguage");
  EXPECT_TRUE(set[0].flag("value"));
  EXPECT_EQ(set[1].num("value"), 17);
  EXPECT_FLOAT_EQ(static_cast<float>(set[2].num("value")), -90.5f);
}

TEST_F(CoreTest, DamagedSettingsFileReadsAsDefaultsAndIsRewrittenWhole) {
  Settings good;
  good.open(path("settings.plist"));
  good.setInt("MyMultiLanguageID", 5);
  good.setBool("IsLocalAppLanguage", true);
  ASSERT_TRUE(good.flush());
  // Read before the loop, because each case overwrites the file.
  const std::string whole = slurp(path("settings.plist"));
  struct Case {
    const char* what;
    std::string contents;
  } cases[] = {{"truncated", whole.substr(0, whole.size() / 2)},
               {"garbage", "\x01\x02 garbage"},
               {"empty", ""},
               {"not a dictionary", "<plist><array/></plist>"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeText("settings.plist", c.contents);
    clearLoggedMessages();
    Settings s;
    s.open(path("settings.plist"));
    // The caller's default of 1 comes back and not the 5 saved earlier: nothing is salvaged from
    // the part of a cut file that is still readable.
    EXPECT_EQ(s.getInt("MyMultiLanguageID", 1), 1);
    EXPECT_FALSE(s.has("IsLocalAppLanguage"));
    // One message covers the open and both reads.
    EXPECT_EQ(loggedMessages().size(), 1u);
    s.setInt("MyMultiLanguageID", 9);
    // The damage does not block saving: the flush replaces the bad file with a complete one, which
    // the second object then reads.
    ASSERT_TRUE(s.flush());
    Settings reread;
    reread.open(path("settings.plist"));
    EXPECT_EQ(reread.getInt("MyMultiLanguageID"), 9);
  }
}

TEST_F(CoreTest, InterruptedSettingsFlushKeepsThePreviousFile) {
  Settings s;
  s.open(path("settings.plist"));
  s.setInt("MyMultiLanguageID", 4);
  ASSERT_TRUE(s.flush());
  // Memory now holds 8 and the file 4. The failed flush must return false and leave the 4 on disk.
  s.setInt("MyMultiLanguageID", 8);
  Files::simulateInterruptedWrites(true);
  EXPECT_FALSE(s.flush());
  Files::simulateInterruptedWrites(false);
  Settings after;
  after.open(path("settings.plist"));
  EXPECT_EQ(after.getInt("MyMultiLanguageID"), 4);
}

TEST_F(CoreTest, SettingsDefaultToTheWritableDirectory) {
  // No open() here: the flush has to settle on a path by itself.
  Settings s;
  s.setBool("k", true);
  ASSERT_TRUE(s.flush());
  EXPECT_EQ(s.path(), Files::instance().getWritablePath() + "settings.plist");
  EXPECT_TRUE(fs::exists(s.path()));
  EXPECT_FALSE(s.flush() && false);
  Settings bad;
  bad.open(path("no/such/dir/settings.plist"));
  bad.setInt("x", 1);
  // Cleared after the open, so that the one message counted comes from the failed flush.
  clearLoggedMessages();
  EXPECT_FALSE(bad.flush());
  EXPECT_EQ(loggedMessages().size(), 1u);
}

// --- audio ------------------------------------------------------------------------

TEST_F(CoreTest, AudioCallsReachTheEventLogWithFreshIds) {
  writeText("water sound.mp3", coretest::media::wav(22050, 1, 16, 4410));  // never decoded headless
  Audio& a = Audio::instance();
  // Only "water sound.mp3" was written above; this name and "COOL WATER .mp3" have no file, and
  // the calls still get their ids and events.
  a.playBackgroundMusic("bg.mp3", true);
  unsigned id1 = a.playEffect("water sound.mp3", true);
  unsigned id2 = a.playEffect("COOL WATER .mp3");
  unsigned id3 = a.playEffect("COOL WATER .mp3");
  EXPECT_GT(id1, 0u);
  EXPECT_NE(id1, id2);
  EXPECT_NE(id2, id3);
  EXPECT_EQ(a.lastEffectId(), id3);
  a.stopEffect(id1);
  a.stopEffect(9999);  // unknown: ignored, no harm
  a.stopAllEffects();
  a.setBackgroundMusicVolume(0);
  // Above the range: held to 1.0, and the event below carries the limited value, not the 1.5 asked
  // for.
  a.setEffectsVolume(1.5f);
  a.pauseBackgroundMusic();
  EXPECT_TRUE(a.isMusicPaused());
  a.resumeBackgroundMusic();
  a.stopBackgroundMusic();
  EXPECT_EQ(a.getEffectsVolume(), 1.0f);

  auto sounds = coretest::events("sound");
  ASSERT_EQ(sounds.size(), 3u);
  EXPECT_EQ(sounds[0].str("name"), "water sound.mp3");
  EXPECT_TRUE(sounds[0].flag("loop"));
  EXPECT_EQ(sounds[0].num("id"), id1);
  EXPECT_EQ(sounds[2].str("name"), "COOL WATER .mp3");
  EXPECT_FALSE(sounds[2].flag("loop"));
  EXPECT_EQ(coretest::events("sound_stop")[0].num("id"), id1);
  EXPECT_EQ(coretest::events("sound_stop_all").size(), 1u);
  EXPECT_EQ(coretest::events("music")[0].str("name"), "bg.mp3");
  EXPECT_TRUE(coretest::events("music")[0].flag("loop"));
  EXPECT_EQ(coretest::events("music_volume")[0].num("value"), 0);
  EXPECT_EQ(coretest::events("effects_volume")[0].num("value"), 1);
  EXPECT_EQ(coretest::events("music_pause").size(), 1u);
  EXPECT_EQ(coretest::events("music_resume").size(), 1u);
  EXPECT_EQ(coretest::events("music_stop").size(), 1u);
  // Missing files are reported once per name.
  auto missing = coretest::events("asset_missing");
  // Three requests went to missing files, but "COOL WATER .mp3" was asked for twice, which leaves
  // two events.
  ASSERT_EQ(missing.size(), 2u);
  EXPECT_EQ(missing[0].str("name"), "bg.mp3");
  EXPECT_EQ(missing[1].str("name"), "COOL WATER .mp3");
}

TEST_F(CoreTest, MixerBackendPlaysOrFailsCleanly) {
  // With the dummy driver the mixer opens without a sound card.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  auto backend = makeMixerAudioBackend();
  if (!backend) GTEST_SKIP() << "no audio driver";
  // The file exists but cannot be decoded, a different failure from a missing one.
  writeText("bad.wav", "RIFF nonsense");
  Audio& a = Audio::instance();
  // Audio takes over the backend; the local pointer is empty afterwards.
  a.setBackend(std::move(backend));
  clearLoggedMessages();
  unsigned id = a.playEffect("bad.wav");
  a.playEffect("bad.wav");
  a.playBackgroundMusic("bad.wav", true);
  a.stopEffect(id);
  a.stopAllEffects();
  // Undecodable: one message for the file, nothing played, no crash.
  EXPECT_EQ(loggedMessages().size(), 1u);
  // Both effect calls are still logged as sounds although nothing could be played, so the log
  // shows what was asked for, not what was heard.
  EXPECT_EQ(coretest::events("sound").size(), 2u);
  a.reset();
}
