// Hostile data files and odd paths: what a damaged download, a careless
// artist or a full disk leaves behind is refused before anything large is
// allocated, with one message naming the file and the limit, and nothing but
// a regular file is ever read or replaced.
#include <SDL.h>
#include <SDL_image.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <limits>

#include "core_data_support.h"
#include "core_fixture.h"
#include "engine/audio/sound_length.h"
#include "engine/data/atlas.h"
#include "engine/data/particle_description.h"
#include "engine/data/skeleton_data.h"

using namespace reef;
using coretest::CoreTest;
using coretest::slurp;
using namespace coretest::png;
namespace media = coretest::media;

namespace fs = std::filesystem;

namespace {


bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

/// The messages that name `what`.
int messagesNaming(const std::string& what) {
  int n = 0;
  for (const std::string& m : loggedMessages()) n += contains(m, what);
  return n;
}

/// Runs `fn` on another thread; false when it has not returned within 10 s
/// (a read or write that blocks on a pipe).
bool returnsPromptly(const std::function<void()>& fn) {
  auto done = std::async(std::launch::async, fn);
  return done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
}

/// A file of `size` bytes that takes no room (a hole).
void sparseFile(const std::string& path, off_t size) {
  std::ofstream(path, std::ios::binary).put('x');
  ASSERT_EQ(::truncate(path.c_str(), size), 0);
}

mode_t typeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

}  // namespace

// --- reading ---------------------------------------------------------------------

// Every resource read goes through the same check: a regular file within the
// limit of its kind. A pipe is never opened (the read would wait for a writer
// for ever), a device never read (a link to /dev/zero reads without end).
TEST_F(CoreTest, OnlyRegularFilesWithinTheirKindsLimitAreRead) {
  writeText("good.plist", "<plist><dict/></plist>");
  fs::create_directories(dir_ / "folder.plist");
  ASSERT_EQ(::mkfifo(path("pipe.plist").c_str(), 0644), 0);
  fs::create_symlink("/dev/zero", dir_ / "zero.plist");
  fs::create_symlink(dir_ / "good.plist", dir_ / "link.plist");
  sparseFile(path("big.plist"), off_t(file_limits::kPropertyList) + 1);
  sparseFile(path("big.json"), off_t(file_limits::kPropertyList) + 1);  // a skeleton may be larger
  struct Case {
    const char* name;
    bool read;
    const char* problem;
  } cases[] = {
      {"good.plist", true, ""},
      {"link.plist", true, ""},
      {"big.json", true, ""},
      {"absent.plist", false, "not found"},
      {"folder.plist", false, "is a directory"},
      {"pipe.plist", false, "is a named pipe"},
      {"zero.plist", false, "is a character device"},
      {"big.plist", false, "is 4.0 MiB, over the limit of 4 MiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileBytes got;
    ASSERT_TRUE(returnsPromptly([&] { got = Files::instance().readData(c.name); }));
    EXPECT_EQ(bool(got), c.read);
    EXPECT_EQ(got.problem, c.problem);
    EXPECT_EQ(got.absent, std::string(c.name) == "absent.plist");
    EXPECT_EQ(Files::instance().problemWith(c.name), c.problem);
    EXPECT_EQ(Files::instance().exists(c.name), c.read || std::string(c.name) == "big.plist") << "a regular file";
    // By path, with the caller's limit.
    FileBytes byPath = Files::readFile(path(c.name), 64);
    EXPECT_EQ(bool(byPath), c.read && std::string(c.name) != "big.json");
  }
  EXPECT_TRUE(fs::is_fifo(dir_ / "pipe.plist"));
}

TEST(CoreQuote, MessagesQuoteAShortPrefixOnOneLine) {
  struct Case {
    std::string text;
    size_t max;
    std::string quoted;
  } cases[] = {
      {"short", 40, "\"short\""},
      {std::string(1 << 20, 'A'), 8, "\"AAAAAAAA\"... (1 MiB)"},
      {"two\nlines\tand\x01", 40, "\"two\\nlines\\tand?\""},
      {"caf\xc3\xa9s", 4, "\"caf\"... (6 bytes)"},  // not inside the two bytes of the accent
  };
  for (const Case& c : cases) EXPECT_EQ(quotePrefix(c.text, c.max), c.quoted);
  EXPECT_EQ(byteSize(1536), "1.5 KiB");
}

// --- replacing ---------------------------------------------------------------------

// The atomic write (screenshots, the saved picture, the settings) and the
// event log's stream replace a regular file, or a link's regular file, and
// leave anything else as it is, saying what it is.
TEST_F(CoreTest, OnlyARegularFileIsEverReplaced) {
  writeText("plain.txt", "old");
  writeText("aimed.txt", "old");
  fs::create_symlink(dir_ / "aimed.txt", dir_ / "link.txt");
  fs::create_directories(dir_ / "folder");
  ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0644), 0);
  fs::create_symlink(dir_ / "pipe", dir_ / "to-pipe");
  fs::create_symlink("/dev/null", dir_ / "to-null");
  fs::create_symlink(dir_ / "nothing", dir_ / "dangling");
  // A device node of our own where allowed (as root); never a system one.
  const bool node = ::mknod(path("node").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  struct Case {
    const char* name;
    const char* problem;  ///< "" = replaced
    const char* written;  ///< the file that gets the bytes
  } cases[] = {
      {"plain.txt", "", "plain.txt"},
      {"new.txt", "", "new.txt"},
      {"link.txt", "", "aimed.txt"},
      {"folder", "is a directory, not a regular file", nullptr},
      {"pipe", "is a named pipe, not a regular file", nullptr},
      {"to-pipe", "which is a named pipe", nullptr},
      {"to-null", "which is a character device", nullptr},
      {"dangling", "is a link to nothing that exists", nullptr},
      {"node", "is a character device, not a regular file", nullptr},
  };
  for (const Case& c : cases) {
    if (std::string(c.name) == "node" && !node) continue;
    SCOPED_TRACE(c.name);
    const mode_t before = typeOf(path(c.name));
    std::string why = "?";
    bool wrote = false;
    ASSERT_TRUE(returnsPromptly([&] { wrote = Files::writeFileAtomically(path(c.name), "new", 3, true, &why); }));
    EXPECT_EQ(wrote, c.written != nullptr);
    EXPECT_EQ(Files::replaceProblem(path(c.name)).empty(), c.written != nullptr);
    if (c.written) {
      EXPECT_EQ(slurp(path(c.written)), "new");
      EXPECT_EQ(typeOf(path(c.name)), std::string(c.name) == "new.txt" ? S_IFREG : before) << "a link stays a link";
      continue;
    }
    EXPECT_TRUE(contains(why, c.problem)) << why;
    EXPECT_TRUE(contains(why, "left as it is")) << why;
    EXPECT_EQ(typeOf(path(c.name)), before);
    // The stream opener refuses the same, without opening a pipe for writing.
    int fd = 0;
    ASSERT_TRUE(returnsPromptly([&] { fd = Files::openForWriting(path(c.name), &why); }));
    EXPECT_EQ(fd, -1);
    if (fd >= 0) ::close(fd);
    EXPECT_TRUE(contains(why, c.problem)) << why;
    EXPECT_EQ(typeOf(path(c.name)), before);
  }
  EXPECT_EQ(slurp("/dev/null"), "");
  EXPECT_TRUE(fs::is_character_file("/dev/null"));

  // A stream of a regular file starts it afresh.
  writeText("log.txt", "an older, longer log");
  const int fd = Files::openForWriting(path("log.txt"));
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "new", 3), 3);
  ::close(fd);
  EXPECT_EQ(slurp(path("log.txt")), "new");
}

// --- pictures --------------------------------------------------------------------

// What a picture's header asks for is checked before the decoder allocates
// the whole picture: a 55-byte file saying 60000 x 60000 costs nothing.
TEST_F(CoreTest, PicturesOverTheLimitsAreRefusedFromTheirHeader) {
  const std::string fewBytes = chunk("IDAT", std::string(10, '\x55'));
  struct Case {
    const char* name;
    std::string bytes;
    bool loads;
    const char* reason;
  } cases[] = {
      {"huge.png", kSignature + header(60000, 60000) + fewBytes, false,
       "60000 x 60000 pixels, over the largest texture side of 8192"},
      {"wide.png", kSignature + header(8193, 4) + fewBytes, false, "over the largest texture side of 8192"},
      {"many.png", kSignature + header(8192, 2049) + fewBytes, false,
       "over the limit of 16777216 pixels for one picture"},
      {"cut.png", kSignature + header(4096, 4096) + fewBytes, false,
       "holds 10 bytes of image data, too few for 4096 x 4096 pixels"},
      {"zero.png", kSignature + header(0, 7) + fewBytes, false, "is 0 x 7 pixels"},
      {"badcrc.png", (kSignature + header(20, 20) + fewBytes).replace(20, 1, "\x01"), false,
       "damaged PNG header"},
      {"small.png", makePng(3, 2, 8, 2, {std::string(9, '\x40'), std::string(9, '\x80')}), true, ""},
      // Other formats by their own headers (the name does not matter).
      {"huge.jpg", std::string("\xff\xd8\xff\xe0\x00\x04\x00\x00\xff\xc0\x00\x11\x08\xea\x60\xea\x60\x03", 18), false,
       "60000 x 60000 pixels, over the largest texture side"},
      {"cut.jpg", std::string("\xff\xd8\xff\xe0\x00\x10JFIF", 10), false, "damaged JPEG header"},
      {"huge.bmp", "BM" + std::string(12, '\0') + std::string("\x28\0\0\0\x60\xea\0\0\xa0\x15\xff\xff", 12), false,
       "60000 x 60000 pixels"},  // top-down: a negative height
      {"picture.gif", "GIF89a\x10\x00\x10\x00", false, "is not a PNG, JPEG or BMP picture"},
  };
  for (bool deferred : {false, true}) {
    TextureCache::instance().setDeferredDecoding(deferred);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (deferred ? " (deferred)" : ""));
      TextureCache::instance().removeAllTextures();
      Files::instance().setResourceRoot(dir_.string());  // a fresh root: reported again
      writeText(c.name, c.bytes);
      EventLog::instance().clear();
      clearLoggedMessages();
      EXPECT_EQ(pictureHeaderProblem(std::vector<unsigned char>(c.bytes.begin(), c.bytes.end()), 8192).empty(),
                c.loads);
      Texture* t = TextureCache::instance().addImage(c.name);
      EXPECT_EQ(t != nullptr, c.loads);
      if (c.loads) continue;
      const auto missing = coretest::events("asset_missing");
      ASSERT_EQ(missing.size(), 1u);
      EXPECT_EQ(missing[0].str("name"), c.name);
      EXPECT_TRUE(contains(missing[0].str("reason"), c.reason)) << missing[0].str("reason");
      ASSERT_EQ(loggedMessages().size(), 1u);
      EXPECT_TRUE(contains(loggedMessages()[0], c.name) && contains(loggedMessages()[0], c.reason))
          << loggedMessages()[0];
    }
  }
  TextureCache::instance().setDeferredDecoding(false);
}

// The limits refuse nothing a picture within them can be: a plain 4096 x 1024
// picture, which compresses about as far as compression goes (as libpng's
// own encoder packs it), still loads.
TEST_F(CoreTest, PicturesWithinTheLimitsLoadHoweverWellTheyCompress) {
  {
    SDL_Surface* flat = SDL_CreateRGBSurfaceWithFormat(0, 4096, 1024, 32, SDL_PIXELFORMAT_RGBA32);
    ASSERT_NE(flat, nullptr);
    SDL_FillRect(flat, nullptr, 0);
    ASSERT_EQ(IMG_SavePNG(flat, path("flat.png").c_str()), 0) << IMG_GetError();
    SDL_FreeSurface(flat);
  }
  const std::string bytes = slurp(path("flat.png"));
  EXPECT_LT(bytes.size(), 40000u) << "not squeezed as far as the test needs";
  Texture* t = TextureCache::instance().addImage("flat.png");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->width(), 4096);
  // A JPEG and a BMP, as SDL writes them, are read by their own headers.
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 40, 30, 32, SDL_PIXELFORMAT_RGBA32);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(IMG_SaveJPG(s, path("photo.jpg").c_str(), 90), 0) << IMG_GetError();
  ASSERT_EQ(SDL_SaveBMP(s, path("plain.bmp").c_str()), 0);
  SDL_FreeSurface(s);
  for (const char* name : {"photo.jpg", "plain.bmp"}) {
    Texture* other = TextureCache::instance().addImage(name);
    ASSERT_NE(other, nullptr) << name;
    EXPECT_EQ(other->width(), 40);
    EXPECT_EQ(other->height(), 30);
  }
  EXPECT_TRUE(coretest::events("asset_missing").empty());
}

// The renderer's own largest texture, when it gives one, is the limit.
TEST_F(CoreTest, TheRenderersLargestTextureIsTheLimit) {
  writePng("strip.png", 1200, 2);
  TextureCache& cache = TextureCache::instance();
  cache.setMaxTextureSize(1024);
  EXPECT_EQ(cache.addImage("strip.png"), nullptr);
  ASSERT_EQ(coretest::events("asset_missing").size(), 1u);
  EXPECT_TRUE(contains(coretest::events("asset_missing")[0].str("reason"), "largest texture side of 1024"));
  cache.removeAllTextures();
  cache.setMaxTextureSize(0);  // none given: the default
  EXPECT_EQ(cache.maxTextureSize(), kDefaultMaxTextureSide);
  EXPECT_NE(cache.addImage("strip.png"), nullptr);
  // The software renderer gives no limit of its own.
  EXPECT_EQ(makeSoftwareRenderer(8, 8, Size(8, 8))->maxTextureSize(), 0);
}

// A copy several times larger than the output (SDL's software renderer would
// stretch it whole first) is cut to what the canvas shows, with the pixels it
// would have: left half red, right half blue, drawn 4 outputs wide.
TEST_F(CoreTest, AHugeCopyDrawsJustItsPartOnTheCanvas) {
  Image halves(16, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) halves.setPixel(x, y, x < 8 ? Color4B{255, 0, 0, 255} : Color4B{0, 0, 255, 255});
  RefPtr<Texture> tex(Texture::createWithImage(halves));
  tex->release();
  auto renderer = makeSoftwareRenderer(100, 100, Size(100, 100));
  const Color4B red{255, 0, 0, 255}, blue{0, 0, 255, 255};
  struct Sample {
    int x, y;  ///< output pixel, from the top-left
    Color4B colour;
  };
  struct Case {
    const char* name;
    float a, b, c, d;  ///< the picture's size across and up on the canvas, as a transform
    Sample first, second;
  } cases[] = {
      {"mirrored", -400, 0, 0, 400, {10, 50, blue}, {90, 50, red}},
      {"upright", 400, 0, 0, 400, {10, 50, red}, {90, 50, blue}},
      // The picture's width runs up the canvas: red below the middle, blue above.
      {"quarter turn", 0, 400, -400, 0, {50, 10, blue}, {50, 90, red}},
      {"turned a little", 394, 70, -70, 394, {10, 50, red}, {90, 50, blue}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Quad q;
    q.width = 16;
    q.height = 16;
    q.source = Rect(0, 0, 16, 16);
    q.world.a = c.a / 16;
    q.world.b = c.b / 16;
    q.world.c = c.c / 16;
    q.world.d = c.d / 16;
    // The picture's middle (its two halves' border) on the canvas's middle.
    const Vec2 mid = q.world.apply(Vec2(8, 8));
    q.world.tx = 50 - mid.x;
    q.world.ty = 50 - mid.y;
    renderer->beginFrame(Color4B{0, 0, 0, 255});
    renderer->drawQuad(tex.get(), q);
    renderer->endFrame();
    Image out;
    ASSERT_TRUE(renderer->readPixels(out));
    for (const Sample& s : {c.first, c.second}) {
      const Color4B got = out.pixel(s.x, s.y);
      EXPECT_EQ(got.r, s.colour.r) << s.x << ", " << s.y;
      EXPECT_EQ(got.b, s.colour.b) << s.x << ", " << s.y;
    }
    // Every pixel is covered.
    int black = 0;
    for (int y = 0; y < 100; y += 3)
      for (int x = 0; x < 100; x += 3) black += out.pixel(x, y).r == 0 && out.pixel(x, y).b == 0;
    EXPECT_EQ(black, 0);
  }
}

// Numbers gone wild (an angle of 1e300 in a particle file, a scale that
// overflows) give quads with corners at no finite point: nothing is drawn,
// and the frame's other quads still are.
TEST_F(CoreTest, AQuadAtNoFinitePointDrawsNothing) {
  Image red(4, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) red.setPixel(x, y, Color4B{255, 0, 0, 255});
  RefPtr<Texture> tex(Texture::createWithImage(red));
  tex->release();
  auto renderer = makeSoftwareRenderer(40, 40, Size(40, 40));
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    AffineTransform world;
    float opacity;
  } cases[] = {
      {"turned by a NaN angle", {nan, nan, nan, nan, 20, 20}, 1},
      {"placed at infinity", {1, 0, 0, 1, inf, 20}, 1},
      {"scaled to infinity", {inf, 0, 0, 1, 20, 20}, 1},
      {"scaled to infinity, turned", {inf, inf, -inf, inf, 20, 20}, 1},
      {"finite but overflowing", {3e38f, 0, 0, 3e38f, 20, 20}, 1},
      {"opacity NaN", {1, 0, 0, 1, 20, 20}, nan},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Quad wild;
    wild.width = wild.height = 4;
    wild.source = Rect(0, 0, 4, 4);
    wild.world = c.world;
    wild.opacity = c.opacity;
    Quad good = wild;
    good.world = AffineTransform{1, 0, 0, 1, 2, 2};  // the bottom-left corner
    good.opacity = 1;
    renderer->beginFrame(Color4B{0, 0, 0, 255});
    renderer->drawQuad(tex.get(), wild);
    renderer->drawQuad(tex.get(), good);
    renderer->endFrame();
    Image out;
    ASSERT_TRUE(renderer->readPixels(out));
    int lit = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) lit += out.pixel(x, y).r > 0;
    EXPECT_EQ(lit, 16) << "only the good quad's 4 x 4 pixels";
    EXPECT_EQ(out.pixel(3, 35).r, 255);
  }
}

// --- property lists shown as text --------------------------------------------------

TEST_F(CoreTest, TextTooLongToShowMakesTheTableMissingReportedOnce) {
  const std::string longText(1 << 20, 'A');
  writeText("table.plist", "<plist><dict><key>Hello</key><array><string>hi</string><string>" + longText +
                               "</string></array></dict></plist>");
  writeText("ok.plist", "<plist><dict><key>Hello</key><array><string>" + std::string(plist::kMaxShownText, 'b') +
                            "</string></array></dict></plist>");
  EXPECT_EQ(plist::readDictionary("table.plist").size(), 1u) << "no limit asked for";
  for (int call = 0; call < 3; ++call) EXPECT_TRUE(plist::readDictionary("table.plist", plist::kMaxShownText).empty());
  ASSERT_EQ(loggedMessages().size(), 1u) << "one message however often it is read";
  const std::string m = loggedMessages()[0];
  EXPECT_TRUE(contains(m, "table.plist") && contains(m, "1 MiB") && contains(m, "512 bytes")) << m;
  EXPECT_LT(m.size(), 300u) << "quotes a short prefix, not the text";
  const auto missing = coretest::events("asset_missing");
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_EQ(missing[0].str("name"), "table.plist");
  EXPECT_EQ(plist::readDictionary("ok.plist", plist::kMaxShownText).size(), 1u) << "at the limit";
}

// A shown text that is not UTF-8 would draw as boxes: one message, no
// missing asset, and the table (the other texts) is used.
TEST_F(CoreTest, ShownTextThatIsNotUtf8IsReportedOnce) {
  writeText("table.plist", "<plist><dict><key>Hello</key><array><string>hi</string><string>bad \xC3\x28 byte</string>"
                           "</array><key>Caf\xC3\xA9</key><string>\xE2\x82\xAC ok</string></dict></plist>");
  for (int call = 0; call < 2; ++call) EXPECT_EQ(plist::readDictionary("table.plist", plist::kMaxShownText).size(), 2u);
  ASSERT_EQ(loggedMessages().size(), 1u);
  EXPECT_TRUE(contains(loggedMessages()[0], "table.plist") && contains(loggedMessages()[0], "not UTF-8"))
      << loggedMessages()[0];
  EXPECT_TRUE(coretest::events("asset_missing").empty());
  writeText("good.plist", "<plist><dict><key>Caf\xC3\xA9</key><string>\xF0\x9F\x90\x9F \xE2\x82\xAC</string></dict></plist>");
  clearLoggedMessages();
  EXPECT_EQ(plist::readDictionary("good.plist", plist::kMaxShownText).size(), 1u);
  EXPECT_TRUE(loggedMessages().empty());
}

// --- particles -----------------------------------------------------------------------

TEST_F(CoreTest, ParticleCountsAreClampedToTheLimitWithOneMessage) {
  struct Case {
    const char* value;
    int count;
    bool warned;
  } cases[] = {{"<real>1e30</real>", kMaxParticles, true},   {"<integer>10000000</integer>", kMaxParticles, true},
               {"<integer>2000</integer>", 2000, false},     {"<integer>2001</integer>", kMaxParticles, true},
               {"<integer>-5</integer>", 0, false},          {"<real>nan</real>", 0, false},
               {"<string>12</string>", 12, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Value root;
    ASSERT_TRUE(plist::parse(std::string("<plist><dict><key>maxParticles</key>") + c.value + "</dict></plist>", root));
    ParticleDescription d;
    std::string warning;
    readParticleDescription(root.asDictionary(), d, &warning);
    EXPECT_EQ(d.maxParticles, c.count);
    EXPECT_EQ(!warning.empty(), c.warned) << warning;
    if (c.warned) {
      EXPECT_TRUE(contains(warning, "limit of " + std::to_string(kMaxParticles))) << warning;
    }
  }
  // Loaded by the game: the system holds the limit; one message for the file
  // however many systems are made of it, and it is not missing.
  writePng("dot.png", 4, 4);
  writeText("burst.plist",
            "<plist><dict><key>maxParticles</key><real>1e30</real><key>particleLifespan</key><real>1</real>"
            "<key>duration</key><real>-1</real><key>textureFileName</key><string>dot.png</string></dict></plist>");
  for (int i = 0; i < 3; ++i) {
    ParticleSystem* p = ParticleSystem::create("burst.plist");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->getTotalParticles(), size_t(kMaxParticles));
    p->resetSystem();
    p->step(1.5f);
    EXPECT_LE(p->getParticleCount(), size_t(kMaxParticles));
  }
  EXPECT_EQ(messagesNaming("burst.plist"), 1);
  EXPECT_TRUE(coretest::events("asset_missing").empty());
}

// --- atlases and skeletons -----------------------------------------------------------

TEST_F(CoreTest, AtlasNumbersAndRegionsOutsideTheirPageAreRefused) {
  const std::string page = "page.png\nsize: 64,32\n";
  struct Case {
    const char* name;
    std::string text;
    const char* reason;  ///< "" = parses
  } cases[] = {
      {"int max", page + "r\n  xy: 2147483647, 2\n  size: 4, 4\n", "whole numbers up to 65536"},
      {"beyond long", page + "r\n  xy: 99999999999999999999999, 2\n  size: 4, 4\n", "whole numbers up to 65536"},
      {"negative", page + "r\n  xy: -65536, 0\n  size: 4, 4\n", "outside its page"},
      {"at the limit", page + "r\n  xy: 65536, 0\n  size: 65536, 4\n", "outside its page"},
      {"huge page", "page.png\nsize: 70000,10\nr\n  xy: 0, 0\n  size: 4, 4\n", "bad page size"},
      {"original smaller", page + "r\n  xy: 0, 0\n  size: 8, 8\n  orig: 2, 2\n", "larger than its original"},
      {"inside", page + "r\n  xy: 60, 28\n  size: 4, 4\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Atlas atlas;
    std::string error;
    EXPECT_EQ(parseAtlas(c.text, atlas, &error), *c.reason == '\0') << error;
    EXPECT_TRUE(contains(error, c.reason)) << error;
  }
}

// Without a "size:" line the page's picture gives the size the regions must
// fit into.
TEST_F(CoreTest, RegionsOfAPageWithoutASizeMustFitItsPicture) {
  writePng("page.png", 64, 32);
  struct Case {
    const char* region;
    bool loads;
  } cases[] = {{"  xy: 60, 28\n  size: 4, 4\n", true},
               {"  xy: 61, 0\n  size: 4, 4\n", false},
               {"  rotate: true\n  xy: 0, 0\n  size: 4, 40\n", true},  // turned: 40 across, 4 high
               {"  rotate: true\n  xy: 0, 0\n  size: 40, 4\n", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.region);
    writeText("a.atlas", std::string("page.png\nr\n") + c.region);
    Atlas atlas;
    std::string error;
    EXPECT_EQ(loadAtlas("a.atlas", atlas, &error), c.loads) << error;
    if (!c.loads) {
      EXPECT_TRUE(contains(error, "outside its page 'page.png' of 64 x 32")) << error;
    }
  }
}

TEST(CoreSkeleton, AttachmentsThatCannotBeDrawnAreRefused) {
  // One bone chain root -> arm; one slot on `arm` with one attachment.
  auto skeleton = [](const std::string& rootBone, const std::string& armBone, const std::string& attachment,
                     const std::string& animations) {
    return R"({"bones": [{"name": "root")" + rootBone + R"(}, {"name": "arm", "parent": "root")" + armBone +
           R"(}], "slots": [{"name": "s", "bone": "arm", "attachment": "box"}],
              "skins": {"default": {"s": {"box": {)" + attachment + R"(}}}},
              "animations": {)" + animations + "}}";
  };
  const std::string grow = R"("grow": {"bones": {"arm": {"scale": [{"time": 0, "x": 1, "y": 1}, )";
  struct Case {
    const char* name;
    std::string json;
    const char* reason;  ///< "" = loads
  } cases[] = {
      {"6e9 wide, mirrored", skeleton("", "", R"("width": 6e9, "height": 10, "scaleX": -1)", ""),
       "attachment 'box' of slot 's' can be drawn 6e+09 units across, over the limit of 4096"},
      {"scaled up", skeleton("", "", R"("width": 100, "height": 100, "scaleY": 50)", ""), "5e+03 units across"},
      {"by its bones", skeleton(R"(, "scaleX": 8)", R"(, "scaleY": -8)", R"("width": 100, "height": 10)", ""),
       "6.4e+03 units across"},
      {"by a scale key", skeleton("", "", R"("width": 100, "height": 10)", grow + R"({"time": 1, "x": 50, "y": 1}]}}})"),
       "5e+03 units across"},
      {"past a key on its curve",
       skeleton("", "", R"("width": 100, "height": 10)",
                grow.substr(0, grow.size() - 3) + R"(, "curve": [0.5, 1000, 0.5, 0]}, {"time": 1, "x": 2, "y": 1}]}}})"),
       "units across"},
      {"out of float range", skeleton("", "", R"("width": 1e300, "height": 10)", ""), "'width' is out of range"},
      {"large but drawable",
       skeleton(R"(, "scaleX": 2)", "", R"("width": 1000, "height": 800, "scaleX": -1)",
                grow + R"({"time": 1, "x": 2, "y": 1}]}}})"),
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SkeletonData data;
    std::string error;
    EXPECT_EQ(parseSkeletonJson(c.json, 1.0f, data, &error), *c.reason == '\0') << error;
    EXPECT_TRUE(contains(error, c.reason)) << error;
  }
}

// --- sounds --------------------------------------------------------------------------

// Headless, nothing is decoded: a sound must exist as a regular file and start
// like one. Each bad one is one message and one "asset_missing", however
// often it is played.
TEST_F(CoreTest, SoundsThatCannotPlayAreReportedOnceLikePictures) {
  writeText("wave.mp3", media::wav(22050, 1, 16, 4410));
  writeText("tagged.mp3", std::string("ID3\x04\0\0\0\0\0\0", 10) + media::lowBitrateMp3(10));
  writeText("frames.mp3", "\xff\xfb\x90\x64 frames");
  writeText("empty.mp3", "");
  writeText("garbage.mp3", std::string(64, '\x07'));
  writeText("riff.mp3", "RIFF but not a wave");
  fs::create_directories(dir_ / "folder.mp3");
  sparseFile(path("long.mp3"), off_t(file_limits::kSound) + 1);
  struct Case {
    const char* name;
    const char* reason;  ///< "" = plays
  } cases[] = {{"wave.mp3", ""},
               {"long.mp3", "over the limit of 32 MiB"},
               {"tagged.mp3", ""},
               {"frames.mp3", ""},
               {"empty.mp3", "is empty"},
               {"garbage.mp3", "does not start like a sound file"},
               {"riff.mp3", "does not start like a sound file"},
               {"folder.mp3", "is a directory"},
               {"absent.mp3", "not found"}};
  Audio& audio = Audio::instance();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EventLog::instance().clear();
    clearLoggedMessages();
    audio.playEffect(c.name);
    audio.playEffect(c.name, true);
    audio.playBackgroundMusic(c.name, true);
    const auto missing = coretest::events("asset_missing");
    EXPECT_EQ(coretest::events("sound").size(), 2u);
    if (*c.reason == '\0') {
      EXPECT_TRUE(missing.empty());
      EXPECT_TRUE(loggedMessages().empty());
      continue;
    }
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing[0].str("name"), c.name);
    EXPECT_TRUE(contains(missing[0].str("reason"), c.reason)) << missing[0].str("reason");
    EXPECT_EQ(loggedMessages().size(), 1u);
  }
}

// In a window the mixer decodes: a file that starts like a sound but does not
// decode is reported the same way, once.
TEST_F(CoreTest, SoundsTheMixerCannotDecodeAreReportedOnce) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  auto backend = makeMixerAudioBackend();
  if (!backend) GTEST_SKIP() << "no audio driver";
  writeText("bad.wav", media::wav(44100, 1, 16, 64, 0, 0x1234));  // a format no decoder knows
  Audio& a = Audio::instance();
  a.setBackend(std::move(backend));
  clearLoggedMessages();
  EventLog::instance().clear();
  const unsigned id = a.playEffect("bad.wav");
  a.playEffect("bad.wav");
  a.playBackgroundMusic("bad.wav", true);
  a.stopEffect(id);
  const auto missing = coretest::events("asset_missing");
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_EQ(missing[0].str("name"), "bad.wav");
  EXPECT_TRUE(contains(missing[0].str("reason"), "cannot be decoded")) << missing[0].str("reason");
  ASSERT_EQ(loggedMessages().size(), 1u);
  EXPECT_TRUE(contains(loggedMessages()[0], "bad.wav"));
  a.reset();
}

// The mixer's MP3 decoder keeps its own lines about damaged frames to itself
// (it printed dozens of them raw, per file): nothing reaches stderr while a
// damaged MP3 is decoded as an effect and streamed as music.
TEST_F(CoreTest, TheMp3DecoderPrintsNothingOfItsOwn) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  auto backend = makeMixerAudioBackend();
  if (!backend) GTEST_SKIP() << "no audio driver";
  writeText("noise.mp3", media::damagedMp3(200));
  Audio& a = Audio::instance();
  a.setBackend(std::move(backend));
  const fs::path caught = fs::temp_directory_path() / ("tl_stderr_" + std::to_string(getpid()));
  std::fflush(stderr);
  const int saved = dup(2);
  FILE* sink = std::fopen(caught.c_str(), "w");
  ASSERT_NE(sink, nullptr);
  dup2(fileno(sink), 2);
  a.playEffect("noise.mp3");
  a.playBackgroundMusic("noise.mp3", false);
  SDL_Delay(400);  // the music is decoded as it plays
  a.stopBackgroundMusic();
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  std::fclose(sink);
  a.reset();
  const std::string printed = slurp(caught.string());
  fs::remove(caught);
  EXPECT_TRUE(printed.empty()) << printed.size() << " bytes printed, starting: " << printed.substr(0, 160);
}

// --- how long a sound plays ----------------------------------------------------------

// Lengths come from headers and frame headers, nothing decoded; a header
// that claims more than the file holds counts for what is there.
TEST(CoreSound, LengthsAreMeasuredFromHeadersAndFrames) {
  struct Case {
    const char* name;
    std::string bytes;
    double seconds;
  } cases[] = {
      {"WAV, 1 s at 44.1 kHz stereo", media::wav(44100, 2, 16, 176400), 1},
      {"WAV at 1 Hz", media::wav(1, 1, 8, 1000), 1000},
      {"WAV claiming 4 GB", media::wav(8000, 1, 8, 8000, 0xFFFFFF00u), 1},
      {"MP3, 2 h at 8 kbps", media::lowBitrateMp3(100000), 7200},
      {"MP3 after an ID3 tag", std::string("ID3\x04\0\0\0\0\0\x05", 10) + "12345" + media::lowBitrateMp3(1000), 72},
      {"AIFF", media::aiff(88200), 2},
      {"FLAC", media::flac(100), 100 * 4096 / 44100.0},
      {"Ogg Vorbis", media::oggVorbis(1000), 1001 * 1024 / 44100.0},
      {"MIDI", media::midi(100, 1000000), 102},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SoundLength l = measureSound(std::vector<unsigned char>(c.bytes.begin(), c.bytes.end()));
    EXPECT_EQ(l.problem, "");
    EXPECT_NEAR(l.seconds, c.seconds, c.seconds * 0.01);
  }
  for (const std::string& bad : {std::string("RIFF\x24\0\0\0WAVEdata", 16), media::wav(0, 1, 8, 100),
                                 std::string("OggS") + std::string(40, '\0'), std::string(64, '\xFF')}) {
    const SoundLength l = measureSound(std::vector<unsigned char>(bad.begin(), bad.end()));
    EXPECT_NE(l.problem, "") << quotePrefix(bad);
  }
}

// An effect is decoded whole before it plays: one that would play longer
// than the limit is refused before anything is decoded, once, like any
// other limit; the same file as music (streamed) plays.
TEST_F(CoreTest, EffectsTooLongToDecodeWholeAreRefused) {
  writeText("long.mp3", media::lowBitrateMp3(100000));  // 2 h
  writeText("slow.wav", media::wav(1, 1, 8, 1000));     // 1 KB at 1 Hz
  writeText("short.mp3", media::lowBitrateMp3(800));    // 58 s
  Audio& audio = Audio::instance();
  for (const char* name : {"long.mp3", "slow.wav", "short.mp3"}) {
    SCOPED_TRACE(name);
    EventLog::instance().clear();
    clearLoggedMessages();
    audio.playEffect(name);
    audio.playEffect(name, true);
    audio.playBackgroundMusic(name, true);
    const auto missing = coretest::events("asset_missing");
    if (std::string(name) == "short.mp3") {
      EXPECT_TRUE(missing.empty());
      EXPECT_TRUE(loggedMessages().empty());
      continue;
    }
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_TRUE(contains(missing[0].str("reason"), "over the limit of 60 s for a sound effect"))
        << missing[0].str("reason");
    ASSERT_EQ(loggedMessages().size(), 1u);
    EXPECT_TRUE(contains(loggedMessages()[0], name));
  }
}

// --- pictures bounded by the work of decoding them -----------------------------------

// A progressive JPEG is decoded scan by scan: a few scans decode, too many
// (or too many for its size) are refused from the file before decoding.
TEST_F(CoreTest, JpegScansAreBoundedBeforeDecoding) {
  auto bytesOf = [](const std::string& s) { return std::vector<unsigned char>(s.begin(), s.end()); };
  writeText("few.png", media::progressiveJpeg(64, 64, 3));
  Texture* few = TextureCache::instance().addImage("few.png");
  ASSERT_NE(few, nullptr);
  EXPECT_EQ(few->width(), 64);
  EXPECT_EQ(few->image().pixel(10, 10).r, 128);
  EXPECT_EQ(pictureHeaderProblem(bytesOf(media::progressiveJpeg(64, 64, 99)), 8192), "");
  EXPECT_EQ(pictureHeaderProblem(bytesOf(media::progressiveJpeg(64, 64, 10000)), 8192),
            "has 10001 scans, over the limit of 100 for one picture");
  // 4096 x 4096 in 20 scans: within the pixels, over the work.
  std::string large = media::progressiveJpeg(64, 64, 19);
  const size_t frame = large.find("\xFF\xC2");
  ASSERT_NE(frame, std::string::npos);
  large.replace(frame + 5, 4, media::be16(4096) + media::be16(4096));
  EXPECT_TRUE(contains(pictureHeaderProblem(bytesOf(large), 8192), "in 20 scans, over the limit of"));
  writeText("many.png", media::progressiveJpeg(64, 64, 10000));
  clearLoggedMessages();
  EXPECT_EQ(TextureCache::instance().addImage("many.png"), nullptr);
  EXPECT_EQ(messagesNaming("many.png"), 1);
  ASSERT_EQ(coretest::events("asset_missing").size(), 1u);
}

// --- parsing bounded and done once ---------------------------------------------------

// Nesting and element counts are checked before a file is parsed, however
// little of it the game reads: one message each, and the asset is missing.
TEST_F(CoreTest, NestingAndElementCountsAreBoundedBeforeParsing) {
  const std::string deepJson = "{\"ignored\": " + std::string(65, '[') + std::string(65, ']') + "}";
  std::string manyJson = "{\"ignored\": [0";
  for (int i = 0; i < 1000000; ++i) manyJson += ",0";
  manyJson += "]}";
  std::string deepPlist = "<plist version=\"1.0\"><dict><key>k</key>";
  for (int i = 0; i < 101; ++i) deepPlist += "<array>";
  for (int i = 0; i < 101; ++i) deepPlist += "</array>";
  deepPlist += "</dict></plist>";
  std::string manyPlist = "<plist version=\"1.0\"><dict><key>k</key><array>";
  for (int i = 0; i < 250000; ++i) manyPlist += "<true/>";
  manyPlist += "</array></dict></plist>";
  std::string manyRegions = "page.png\nsize: 8,8\n";
  for (size_t i = 0; i <= kMaxAtlasRegions; ++i) manyRegions += "r" + std::to_string(i) + "\n";

  struct Case {
    const char* name;
    std::function<std::string()> problem;
  } cases[] = {
      {"deep JSON", [&] { SkeletonData d; std::string why; parseSkeletonJson(deepJson, 1, d, &why); return why; }},
      {"many JSON values", [&] { SkeletonData d; std::string why; parseSkeletonJson(manyJson, 1, d, &why); return why; }},
      {"deep plist", [&] { Value v; std::string why; plist::parse(deepPlist, v, &why); return why; }},
      {"many plist elements", [&] { Value v; std::string why; plist::parse(manyPlist, v, &why); return why; }},
      {"many atlas regions", [&] { Atlas a; std::string why; parseAtlas(manyRegions, a, &why); return why; }},
  };
  const char* expected[] = {"nests deeper than 64 levels", "holds more than 1000000 values",
                            "nests deeper than 100 levels", "holds more than 250000 elements",
                            "holds more than 65536 regions"};
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].problem(), expected[i]) << cases[i].name;
  // One level and one element less are read.
  SkeletonData d;
  std::string why;
  EXPECT_FALSE(parseSkeletonJson("{\"ignored\": " + std::string(63, '[') + std::string(63, ']') + "}", 1, d, &why));
  EXPECT_EQ(why, "no bones");
  // Through a load: the message names the file and the budget, once.
  writeText("deep.plist", deepPlist);
  clearLoggedMessages();
  EXPECT_TRUE(plist::readDictionary("deep.plist").empty());
  EXPECT_TRUE(plist::readDictionary("deep.plist").empty());
  ASSERT_EQ(loggedMessages().size(), 1u);
  EXPECT_TRUE(contains(loggedMessages()[0], "deep.plist")) << loggedMessages()[0];
  EXPECT_TRUE(contains(loggedMessages()[0], "nests deeper than 100 levels")) << loggedMessages()[0];
  EXPECT_EQ(coretest::events("asset_missing").size(), 1u);
}

// A file loaded again and again is parsed once: the same parsed data comes
// back while the text stays the same; a changed file is parsed again.
TEST_F(CoreTest, EachDataFileIsParsedOnceWhileItStaysTheSame) {
  const std::string rig =
      R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root"}], "animations": {"a": {}}})";
  writeText("rig.json", rig);
  writeText("burst.plist", "<plist version=\"1.0\"><dict><key>maxParticles</key><integer>5</integer></dict></plist>");
  const auto rig1 = loadSkeletonJson("rig.json", 1), rig2 = loadSkeletonJson("rig.json", 1);
  ASSERT_NE(rig1.value, nullptr);
  EXPECT_EQ(rig1.value, rig2.value);
  EXPECT_NE(loadSkeletonJson("rig.json", 2).value, rig1.value);  // another scale, another parse
  const auto list1 = plist::readPropertyList("burst.plist");
  ParticleDescription desc;
  ASSERT_TRUE(loadParticleDescription("burst.plist", desc));
  EXPECT_EQ(plist::readPropertyList("burst.plist").value, list1.value);
  // The same size, other contents: parsed again.
  std::string renamed = rig;
  renamed.replace(renamed.find("\"a\""), 3, "\"b\"");
  writeText("rig.json", renamed);
  const auto rig3 = loadSkeletonJson("rig.json", 1);
  ASSERT_NE(rig3.value, nullptr);
  EXPECT_NE(rig3.value, rig1.value);
  EXPECT_EQ(rig3.value->findAnimation("b"), 0);
}

// A byte-order mark before an atlas's first page is not part of its name.
TEST(CoreAtlas, AByteOrderMarkIsSkipped) {
  Atlas a;
  std::string why;
  ASSERT_TRUE(parseAtlas("\xEF\xBB\xBFpage.png\nsize: 8,8\nr\n  xy: 0, 0\n  size: 4, 4\n", a, &why)) << why;
  ASSERT_EQ(a.pages.size(), 1u);
  EXPECT_EQ(a.pages[0].name, "page.png");
}
