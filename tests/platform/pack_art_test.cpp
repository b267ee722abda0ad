// tl_art on a small art tree of its own: pictures by name and by recipe
// (template, css with expressions, frames, element fitted), a rig whose setup
// pose, loaded and drawn by the engine, puts every piece where the drawing
// has it; one line and exit status 1 for each kind of broken source; the
// cache renders again only what changed. The expression language on its own.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "pack_support.h"
#include "tests/engine/draw_fixtures.h"
#include "tools/art/expr.h"

namespace fs = std::filesystem;
using packtest::RunResult;
using reef::Color4B;

namespace {

// ---------------------------------------------------------------- expressions

struct ExprCase {
  const char* text;
  // Null selects the failing branch of the test, so a case sets either this or the reason and
  // leaves the other null.
  const char* value;  // formatted, or nullptr when it must fail
  // Searched for inside the reported reason, so it need not be the whole message. It must be set
  // when the value is null, because the failing branch passes it straight to find.
  const char* why;    // part of the reason when it fails
};

// All cases share one set of variables, and results are compared as formatted text, not as
// doubles. This pins the number format too: 0.25 * 96 must print as "24" with no decimals, and 6 /
// 46 as "0.1304", cut to four places.
TEST(ArtExpressions, EvaluateAsRecipesWriteThem) {
  // The leading flag tells a number, held in the second field, from a text, held in the third. The
  // one text, colour, is there for the case that must fail when it is used in arithmetic.
  tlart::Vars vars = {{"n", {true, 7, ""}},     {"i", {true, 6, ""}},  {"count", {true, 46, ""}},
                      {"t", {true, 0.25, ""}}, {"size_2", {true, 3, ""}}, {"colour", {false, 0, "#a0e07d"}}};
  // The accepted cases fix precedence, the sign of a remainder and how many arguments a function
  // takes. In -1 % 3 the minus binds first, so the result is -1 + 3 = 2 and not -(1 % 3) = -1. min
  // takes three arguments here: min(4, 7, 9) + max(1, 2) = 4 + 2 = 6. The rejected ones each have
  // a different reason, so a failure for the wrong cause is caught as well.
  const ExprCase cases[] = {
      {"1 + 2 * 3", "7", nullptr},
      {"(1 + 2) * 3", "9", nullptr},
      {"-n + 10", "3", nullptr},
      {"t * 96", "24", nullptr},
      {"i / count", "0.1304", nullptr},
      {"n % 3", "1", nullptr},
      {"-1 % 3", "2", nullptr},  // floored: stays positive
      {"floor(7 / 2) + abs(-2)", "5", nullptr},
      {"min(4, n, 9) + max(1, 2)", "6", nullptr},
      {"sin(pi / 2) + cos(0)", "2", nullptr},
      {"size_2 * 2", "6", nullptr},
      {"1 / 3", "0.3333", nullptr},
      {"1 +", nullptr, "ends too early"},
      {"2 * (3", nullptr, "')' is missing"},
      {"width * 2", nullptr, "unknown name 'width'"},
      {"colour * 2", nullptr, "is a text"},
      {"4 / (2 - 2)", nullptr, "division by zero"},
      {"tan(1)", nullptr, "unknown function 'tan'"},
      {"sin(1, 2)", nullptr, "sin takes 1 argument"},
      {"3 4", nullptr, "unexpected '4'"},
  };
  for (const ExprCase& c : cases) {
    // Value and reason are declared inside the loop, so a reason left by one case cannot satisfy
    // the check of the next.
    double v = 0;
    std::string why;
    const bool ok = tlart::evaluate(c.text, vars, v, why);
    if (c.value) {
      ASSERT_TRUE(ok) << c.text << ": " << why;
      EXPECT_EQ(tlart::formatNumber(v), c.value) << c.text;
    } else {
      EXPECT_FALSE(ok) << c.text;
      EXPECT_NE(why.find(c.why), std::string::npos) << c.text << ": " << why;
    }
  }
}

// Braces mean two things in this text: a CSS block, which must come out unchanged, and an
// expression, which is replaced by its value. The cases cover an expression nested in a block,
// empty blocks, blocks without spaces, and an expression standing alone with blanks inside its
// braces.
TEST(ArtExpressions, SubstituteLeavesCssBlocksAndPastesTexts) {
  // With t at 0.5, {t * 96} becomes 48. The colour is a text: it is pasted as it is, although the
  // same kind of variable is refused in arithmetic.
  tlart::Vars vars = {{"t", {true, 0.5, ""}}, {"colour", {false, 0, "#ff0000"}}};
  const std::pair<const char*, const char*> cases[] = {
      {".tint { fill: {colour}; } .tint-line { stroke: {colour}; }",
       ".tint { fill: #ff0000; } .tint-line { stroke: #ff0000; }"},
      {"#fall { transform: translate(0px, {t * 96}px); }", "#fall { transform: translate(0px, 48px); }"},
      {".a{fill:{colour}}", ".a{fill:#ff0000}"},
      {".a {} .b { }", ".a {} .b { }"},
      {"{ t }", "0.5"},
  };
  for (const auto& [in, want] : cases) {
    std::string out, why;
    ASSERT_TRUE(tlart::substitute(in, vars, out, why)) << in << ": " << why;
    EXPECT_EQ(out, want) << in;
  }
  std::string out, why;
  // One bad expression fails the whole call, and the reason quotes it with its braces so that it
  // can be found in the recipe.
  EXPECT_FALSE(tlart::substitute(".a { opacity: {t +}; }", vars, out, why));
  EXPECT_NE(why.find("bad expression {t +}"), std::string::npos) << why;
}

// ---------------------------------------------------------------- the tool on a fixture

const char* kManifest = R"({"about": "tl_art fixture", "files": [
 {"name": "Ball.png", "kind": "picture", "size": [40, 20]},
 {"name": "Star_Red.png", "kind": "picture", "size": [30, 30]},
 {"name": "Star_Blue.png", "kind": "picture", "size": [30, 30]},
 {"name": "Wide.png", "kind": "picture", "size": [20, 20]},
 {"name": "Wave1.png", "kind": "picture", "size": [10, 10]},
 {"name": "Wave2.png", "kind": "picture", "size": [10, 10]},
 {"name": "Wave3.png", "kind": "picture", "size": [10, 10]},
 {"name": "Hidden.png", "kind": "picture", "size": [20, 20]},
 {"name": "Lost_One.png", "kind": "picture", "size": [8, 8]},
 {"name": "ToyWhole.png", "kind": "picture", "size": [200, 100]},
 {"name": "Spark.plist", "kind": "particles", "texture": {"name": "spark.png", "size": [16, 16]}},
 {"name": "Toy.json", "kind": "skeleton", "atlas": "Toy.atlas", "size": [200, 100], "bones": ["Arm"],
  "slots": ["Arm"], "animations": ["Wave"], "rig": {"page": "Toy.png", "bones": [], "slots": []}},
 {"name": "Toy.atlas", "kind": "atlas", "skeleton": "Toy.json"}
]})";

// The view box has the picture's manifest size, 40 by 20, and the ellipse touches all four sides.
// The centre is therefore filled and the corners stay clear, which is what the test samples.
const char* kBall = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 40 20">
 <ellipse cx="20" cy="10" rx="20" ry="10" fill="#ff0000"/></svg>)svg";

// A sheet: a square star, a wide bar, a piece in a hidden layer.
const char* kSheet = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100">
 <rect id="star" class="tint" x="0" y="0" width="50" height="50" fill="#00ff00"/>
 <rect id="bar" x="0" y="60" width="40" height="10" fill="#ffffff"/>
 <g style="display:none"><rect id="hid" x="60" y="60" width="10" height="10" fill="#0000ff"/></g>
</svg>)svg";

// Drawn for spark.png, which the manifest names as the texture of a particle entry and not as a
// picture entry of its own. The source lies in the shared folder and is matched by its name.
const char* kSpark = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16">
 <circle cx="8" cy="8" r="8" fill="#ffff00"/></svg>)svg";

// Source paths are relative to the folder of this JSON. Wave%d.png with frames 1 to 3 stands for
// Wave1.png to Wave3.png, drawn from one source with a different t each. Both stars share a
// template and differ in one variable, which lets the cache test change one and leave the other
// alone.
const char* kPictures = R"({
 "templates": {"star": {"source": "sub/sheet.svg", "element": "star", "css": ".tint { fill: {colour}; }"}},
 "pictures": {
  "Star_Red.png": {"template": "star", "vars": {"colour": "#ff0000"}},
  "Star_Blue.png": {"template": "star", "vars": {"colour": "#0000ff"}},
  "Wave%d.png": {"source": "sub/sheet.svg", "frames": [1, 3], "css": "#star { opacity: {0.25 + t}; }"},
  "Wide.png": {"source": "sub/sheet.svg", "element": "bar"},
  "Hidden.png": {"source": "sub/sheet.svg", "element": "hid"}
 }})";

// The toy assembled in its setup pose: a grey body, a magenta arm turned 30
// degrees in the drawing, a cyan arm pose kept in a hidden layer.
const char* kToySvg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 200 100">
 <rect id="Body" x="50" y="40" width="100" height="40" fill="#808080"/>
 <g transform="rotate(30 150 50)"><rect id="ArmUp" x="150" y="45" width="40" height="10" fill="#ff00ff"/></g>
 <g style="display:none"><rect id="ArmDown" x="150" y="60" width="10" height="30" fill="#00ffff"/></g>
</svg>)svg";

// Bones turned and scaled in the setup pose, so the attachments must undo both.
const char* kRig = R"({"origin": [100, 100],
 "bones": [{"name": "root"}, {"name": "Body", "parent": "root", "at": [100, 60], "rotation": 10},
           {"name": "Arm", "parent": "Body", "at": [150, 50], "rotation": -60, "scaleX": 1.5, "scaleY": 1.5,
            "length": 40}],
 "slots": [{"name": "Body", "bone": "Body"},
           {"name": "Arm", "bone": "Arm", "attachment": "ArmUp", "attachments": ["ArmUp", "ArmDown"]}],
 "animations": {"Wave": {"bones": {"Arm": {"rotate": [{"time": 0, "angle": 0}, {"time": 1, "angle": 20,
                                                       "curve": [0.42, 0, 0.58, 1]}]}}}}})";

// SetUp writes the source files before each test, so a test may damage them freely. The editing
// helpers are public because the damage functions of the broken-source table call them from
// outside the class.
class ArtTool : public drawtest::DrawTest {
 public:
  using DrawTest::writeText;

  // Replaces the first occurrence alone, so the searched text must be specific enough to hit the
  // intended entry. A text that is not found fails the test; otherwise a changed fixture would
  // leave the source undamaged and the test would check nothing. The assertion leaves this helper,
  // not the calling test, which runs on marked as failed.
  void edit(const std::string& name, const std::string& from, const std::string& to) {
    std::string s = packtest::readFile(path(name));
    const size_t at = s.find(from);
    ASSERT_NE(at, std::string::npos) << name << ": " << from;
    s.replace(at, from.size(), to);
    writeText(name, s);
  }

 protected:
  void SetUp() override {
    DrawTest::SetUp();
    writeText("manifest.json", kManifest);
    writeText("art/place/Ball.svg", kBall);
    writeText("art/place/sub/sheet.svg", kSheet);
    writeText("art/place/pictures.json", kPictures);
    writeText("art/shared/spark.svg", kSpark);
    writeText("art/rigs/Toy/Toy.svg", kToySvg);
    writeText("art/rigs/Toy/rig.json", kRig);
    // ToyWhole.png is the same drawing the rig takes its pieces from. It serves as the reference
    // for the setup pose, and it makes an edit of Toy.svg affect one picture as well as the rig.
    writeText("art/rigs/Toy/pictures.json", R"({"pictures": {"ToyWhole.png": {"source": "Toy.svg"}}})");
  }

  // Runs the tool on the fixture with fixed folders and the extra arguments last. The pack and
  // cache folders stay between calls within a test; the cache test depends on that.
  RunResult art(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {TL_ART_EXE, "--manifest", path("manifest.json"), "--art", path("art"),
                                     "--out", path("pack"), "--cache", path("cache"), "--jobs", "2"};
    args.insert(args.end(), extra.begin(), extra.end());
    return packtest::run(args);
  }

  // It returns a value, so it can use EXPECT but not ASSERT, which needs a void function. A file
  // that does not load is recorded as a failure and the caller goes on.
  reef::Image picture(const std::string& name) {
    reef::Image image;
    EXPECT_TRUE(reef::Image::loadPng(path("pack/" + name), image)) << name;
    return image;
  }
};

TEST_F(ArtTool, DrawsPicturesByNameAndByRecipe) {
  RunResult r = art();
  ASSERT_EQ(r.status, 0) << r.errors << r.output;
  EXPECT_EQ(r.errors, "") << "no warning for a tree where every source is used";
  // The manifest has ten picture entries, and the particle texture makes eleven. Lost_One.png has
  // no source, which leaves ten drawn and one on the placeholder.
  EXPECT_NE(r.output.find("10 pictures drawn (10 rendered, 0 from the cache), 1 on the placeholder"),
            std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("1 rigs drawn (1 rendered, 0 from the cache), 0 on the placeholder"), std::string::npos)
      << r.output;

  // By name, at the manifest size: the ellipse fills it, its corners clear.
  reef::Image ball = picture("Ball.png");
  ASSERT_EQ(ball.width(), 40);
  ASSERT_EQ(ball.height(), 20);
  EXPECT_TRUE(drawtest::near(ball.pixel(20, 10), Color4B{255, 0, 0, 255})) << drawtest::str(ball.pixel(20, 10));
  // The centre of this pixel, (0.5, 0.5), lies outside the ellipse: (19.5 / 20)² + (9.5 / 10)² is
  // about 1.85, above 1.
  EXPECT_EQ(ball.pixel(0, 0).a, 0);
  // A particle texture is a picture like any other.
  EXPECT_TRUE(drawtest::near(picture("spark.png").pixel(8, 8), Color4B{255, 255, 0, 255}));

  // A template with a colour: the element fills the picture in its tint.
  for (auto [name, c] : {std::pair{"Star_Red.png", Color4B{255, 0, 0, 255}}, {"Star_Blue.png", Color4B{0, 0, 255, 255}}}) {
    reef::Image star = picture(name);
    // Both outer corners must be filled, which shows that the element was scaled up to the
    // picture. Were the whole 100 by 100 sheet drawn at 30 by 30, the star would end at pixel 14
    // and the last two points would miss it.
    for (auto [x, y] : {std::pair{0, 0}, {15, 15}, {29, 29}})
      EXPECT_TRUE(drawtest::near(star.pixel(x, y), c)) << name << " " << drawtest::str(star.pixel(x, y));
  }
  // Frames: t = i / count sets the opacity 0.25, 0.583, 0.917 of the whole drawing's star.
  const int alphas[] = {64, 149, 234};
  // File numbers start at 1 while i starts at 0, hence the n - 1. The second frame has t = 1 / 3,
  // so its alpha is (0.25 + 0.333) * 255, about 149.
  for (int n = 1; n <= 3; ++n) {
    reef::Image wave = picture("Wave" + std::to_string(n) + ".png");
    EXPECT_NEAR(wave.pixel(2, 2).a, alphas[n - 1], 2) << n;
    EXPECT_EQ(wave.pixel(8, 2).a, 0) << "the whole drawing, the star in its top-left quarter";
  }
  // An element wider than the picture: fitted, aspect kept, centred.
  reef::Image wide = picture("Wide.png");
  // The bar is 40 by 10 and the picture 20 by 20, so it is halved to 20 by 5 and lies between y
  // 7.5 and 12.5. Rows 3 and 16 are clear, while row 10 is filled right from column 0.
  EXPECT_EQ(wide.pixel(10, 3).a, 0);
  EXPECT_EQ(wide.pixel(10, 10).a, 255);
  EXPECT_EQ(wide.pixel(0, 10).a, 255);
  EXPECT_EQ(wide.pixel(10, 16).a, 0);
  // An element in a hidden layer still renders.
  EXPECT_TRUE(drawtest::near(picture("Hidden.png").pixel(10, 10), Color4B{0, 0, 255, 255}));
  // What has no source is not written (the placeholder's file stays).
  EXPECT_FALSE(fs::exists(path("pack/Lost_One.png")));

  // Listing what is missing is a report, not an error: the status stays 0 although a picture has
  // no source. The totals count the particle texture too, hence 11.
  RunResult missing = art({"--list-missing"});
  EXPECT_EQ(missing.status, 0) << missing.errors;
  EXPECT_NE(missing.output.find("Lost (1):\n  Lost_One.png\n"), std::string::npos) << missing.output;
  EXPECT_NE(missing.output.find("1 of 11 pictures and 0 of 1 skeletons on the placeholder"), std::string::npos)
      << missing.output;
}

// Bounding box of the pixels near `c` (canvas x from the left, y from the top).
struct Box {
  // The minima start above any coordinate of these images and the maxima below, so the first
  // matching pixel sets all four. With no match x1 stays -1, which the rig test reads as "colour
  // not found".
  int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
};
Box boxOf(const reef::Image& image, Color4B c) {
  Box b;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (drawtest::near(image.pixel(x, y), c, 40)) {
        b.x0 = std::min(b.x0, x), b.y0 = std::min(b.y0, y);
        b.x1 = std::max(b.x1, x), b.y1 = std::max(b.y1, y);
      }
  return b;
}

// The same drawing is rendered along two paths: through the rig, atlas and engine, and as the
// plain picture ToyWhole.png. Bounding boxes of the piece colours are compared rather than pixels,
// so small differences along the edges do not matter, but a piece shifted, scaled or turned
// wrongly does.
TEST_F(ArtTool, RigSetupPoseDrawsEveryPieceWhereTheDrawingHasIt) {
  RunResult r = art();
  ASSERT_EQ(r.status, 0) << r.errors << r.output;
  reef::SkeletonNode* toy = reef::SkeletonNode::createWithFile("pack/Toy.json", "pack/Toy.atlas", 1);
  ASSERT_NE(toy, nullptr) << "the engine loads what tl_art wrote";
  EXPECT_NE(toy->findBone("Arm"), nullptr);
  // The skeleton's origin at the drawing's "origin" (100, 100 in SVG units, y down).
  toy->setPosition(100, 0);
  // The canvas has the drawing's size, so boxes from both images share one scale. Its y runs up:
  // the origin at SVG y 100 of a height of 100 is canvas y 0.
  drawtest::Canvas canvas(200, 100);
  const reef::Image& drawn = canvas.draw(toy, Color4B{0, 0, 0, 255});
  // The drawing itself, as librsvg renders it, over the same black.
  reef::Image whole = picture("ToyWhole.png");
  reef::Image reference(200, 100);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) {
      const Color4B p = whole.pixel(x, y);
      // Blends the pixel over black by scaling each channel with its alpha, to match the black the
      // skeleton is drawn on: a channel of 255 at alpha 128 becomes 128. The products are computed
      // as int, so 255 * 255 does not overflow a byte.
      reference.setPixel(x, y, Color4B{uint8_t(p.r * p.a / 255), uint8_t(p.g * p.a / 255), uint8_t(p.b * p.a / 255), 255});
    }
  for (Color4B c : {Color4B{128, 128, 128, 255}, Color4B{255, 0, 255, 255}}) {
    const Box want = boxOf(reference, c), got = boxOf(drawn, c);
    // Without this, a colour absent from both images would give two equal empty boxes and pass the
    // comparisons below.
    ASSERT_GE(want.x1, 0) << drawtest::str(c);
    // For the arm the box also proves the rotation. Turned 30 degrees about (150, 50), it spans
    // about x 147.5 to 187.1 and y 45.7 to 74.3; unturned it would span 150 to 190 and 45 to 55.
    EXPECT_NEAR(got.x0, want.x0, 1) << drawtest::str(c);
    EXPECT_NEAR(got.y0, want.y0, 1) << drawtest::str(c);
    EXPECT_NEAR(got.x1, want.x1, 1) << drawtest::str(c);
    EXPECT_NEAR(got.y1, want.y1, 1) << drawtest::str(c);
  }
  EXPECT_LT(boxOf(drawn, Color4B{0, 255, 255, 255}).x1, 0) << "the hidden pose is not shown in the setup pose";
  // The hidden pose is in the atlas, drawn where the drawing has it.
  reef::Image page = picture("Toy.png");
  const std::string atlas = packtest::readFile(path("pack/Toy.atlas"));
  EXPECT_NE(atlas.find("ArmDown\n  rotate: false\n"), std::string::npos) << atlas;
  // ArmDown is a 10 by 30 rectangle in the drawing, so the atlas holds it at one pixel per drawing
  // unit, cut to the piece itself.
  EXPECT_NE(atlas.find("  size: 10, 30\n"), std::string::npos) << atlas;
  // A power of two shares no bit with the number below it: 256 & 255 is 0, while 200 & 199 is 192.
  // The height needs only to be a multiple of 4.
  EXPECT_EQ(page.width() & (page.width() - 1), 0) << "a power-of-two width";
  EXPECT_EQ(page.height() % 4, 0);
  const std::string json = packtest::readFile(path("pack/Toy.json"));
  EXPECT_NE(json.find("\"width\": 200"), std::string::npos) << "the skeleton's size is the manifest's";
  EXPECT_NE(json.find("0.42"), std::string::npos) << "animations are copied through";
}

struct Broken {
  // Used as the suffix of the test's name, so it must be unique and made of letters and digits.
  const char* label;
  std::function<void(ArtTool&)> damage;
  const char* line;  // the start of the one error line (after "tl_art: ")
};

// GoogleTest finds this overload by the argument's type and prints the label in place of the
// object's raw bytes.
void PrintTo(const Broken& b, std::ostream* os) { *os << b.label; }

// ArtTool is already a test fixture, so the parameter comes from WithParamInterface. TestWithParam
// would bring in a second testing::Test base.
class ArtBroken : public ArtTool, public ::testing::WithParamInterface<Broken> {};

TEST_P(ArtBroken, OneLineNamingTheFileAndExitOne) {
  // SetUp has already written the complete tree, so this one change is what separates the run from
  // a successful one.
  GetParam().damage(*this);
  RunResult r = art();
  EXPECT_EQ(r.status, 1) << r.output;
  const auto lines = packtest::lines(r.errors);
  // Exactly one line, even where several outputs share the fault: the bad expression affects all
  // three Wave frames, yet Wave1.png alone is named. The assertion also guards the access to the
  // first line below.
  ASSERT_EQ(lines.size(), 1u) << r.errors;
  // rfind with position 0 tests for a prefix, so whatever the tool adds after the expected text,
  // such as parser details, is left open.
  EXPECT_EQ(lines[0].rfind(std::string("tl_art: ") + GetParam().line, 0), 0u) << lines[0];
  EXPECT_NE(r.output.find("FAILED"), std::string::npos) << r.output;
}

// Each case changes one place and expects the file at fault to be named, relative to the art
// folder. A manifest that asks for a bone, slot or animation the rig lacks is blamed on rig.json,
// and a missing piece on the SVG. MissingSource turns the element key into a second source key in
// the same object, and the later one counts. TwoSourcesOneName shows that source names must be
// unique across folders, not just within one.
INSTANTIATE_TEST_SUITE_P(
    Sources, ArtBroken,
    ::testing::Values(
        Broken{"UnknownPicture",
               [](ArtTool& t) { t.edit("art/place/pictures.json", "\"Wide.png\"", "\"Wider.png\""); },
               "place/pictures.json: Wider.png: names an unknown picture"},
        Broken{"MissingSource",
               [](ArtTool& t) { t.edit("art/place/pictures.json", "\"element\": \"bar\"", "\"source\": \"gone.svg\""); },
               "place/pictures.json: Wide.png: the source gone.svg is missing"},
        Broken{"MissingElement",
               [](ArtTool& t) { t.edit("art/place/pictures.json", "\"element\": \"bar\"", "\"element\": \"bars\""); },
               "place/pictures.json: Wide.png: no element with the id \"bars\" in sheet.svg"},
        Broken{"BadExpression",
               [](ArtTool& t) { t.edit("art/place/pictures.json", "{0.25 + t}", "{0.25 + }"); },
               "place/pictures.json: Wave1.png: bad expression {0.25 + }"},
        Broken{"RigLacksBone", [](ArtTool& t) { t.edit("manifest.json", "\"bones\": [\"Arm\"]", "\"bones\": [\"Leg\"]"); },
               "rigs/Toy/rig.json: lacks the bone \"Leg\" the manifest requires"},
        Broken{"RigLacksSlot", [](ArtTool& t) { t.edit("manifest.json", "\"slots\": [\"Arm\"]", "\"slots\": [\"Tail\"]"); },
               "rigs/Toy/rig.json: lacks the slot \"Tail\" the manifest requires"},
        Broken{"RigLacksAnimation",
               [](ArtTool& t) { t.edit("manifest.json", "\"animations\": [\"Wave\"]", "\"animations\": [\"Nod\"]"); },
               "rigs/Toy/rig.json: lacks the animation \"Nod\" the manifest requires"},
        Broken{"RigLacksElement",
               [](ArtTool& t) { t.edit("art/rigs/Toy/rig.json", "[\"ArmUp\", \"ArmDown\"]", "[\"ArmUp\", \"ArmSide\"]"); },
               "rigs/Toy/Toy.svg: no element with the id \"ArmSide\" (slot \"Arm\")"},
        Broken{"TwoSourcesOneName", [](ArtTool& t) { t.writeText("art/shared/Ball.svg", kBall); },
               "shared/Ball.svg: the name Ball.svg is already used by place/Ball.svg"},
        Broken{"NotJson", [](ArtTool& t) { t.edit("art/place/pictures.json", "{", "{,"); },
               "place/pictures.json: not JSON"}),
    [](const ::testing::TestParamInfo<Broken>& i) { return std::string(i.param.label); });

TEST_F(ArtTool, StraySourceIsAWarningOnly) {
  writeText("art/place/Unused.svg", kBall);
  // web/ holds the web page's own pictures, not the pack's: not read at all
  // (not even as a second "Unused.svg").
  writeText("art/web/Unused.svg", kBall);
  RunResult r = art();
  EXPECT_EQ(r.status, 0) << r.errors;
  // The complete error text is compared, so the file under web/ may cause neither a warning of its
  // own nor a duplicate-name error.
  EXPECT_EQ(r.errors, "tl_art: warning: place/Unused.svg: no manifest picture has this name and no recipe uses it\n");
}

TEST_F(ArtTool, CacheRendersOnlyWhatChanged) {
  ASSERT_EQ(art().status, 0);
  // With the pack gone, the files checked after the next run must have been written again from the
  // cache and cannot be leftovers of the first run.
  fs::remove_all(path("pack"));
  RunResult again = art();
  ASSERT_EQ(again.status, 0) << again.errors;
  EXPECT_NE(again.output.find("10 pictures drawn (0 rendered, 10 from the cache)"), std::string::npos) << again.output;
  EXPECT_NE(again.output.find("1 rigs drawn (0 rendered, 1 from the cache)"), std::string::npos) << again.output;
  EXPECT_TRUE(drawtest::near(picture("Ball.png").pixel(20, 10), Color4B{255, 0, 0, 255}));

  // One source changes: that picture alone; one recipe's colour: that one alone.
  edit("art/place/Ball.svg", "#ff0000", "#00ff00");
  // The quoted colour occurs once in the recipes, in the entry of Star_Blue.png. Star_Red.png uses
  // the same template and sheet but keeps its variables, so it must still come from the cache.
  edit("art/place/pictures.json", "\"#0000ff\"", "\"#00ff00\"");
  RunResult changed = art();
  ASSERT_EQ(changed.status, 0) << changed.errors;
  // Ball.png and Star_Blue.png are the two rendered, which leaves 10 - 2 = 8 from the cache.
  EXPECT_NE(changed.output.find("10 pictures drawn (2 rendered, 8 from the cache)"), std::string::npos)
      << changed.output;
  EXPECT_TRUE(drawtest::near(picture("Ball.png").pixel(20, 10), Color4B{0, 255, 0, 255}));
  EXPECT_TRUE(drawtest::near(picture("Star_Blue.png").pixel(15, 15), Color4B{0, 255, 0, 255}));

  // The rig's drawing changes: the rig alone.
  edit("art/rigs/Toy/Toy.svg", "#ff00ff", "#ff00fe");
  // The edit changes the colour by a single step in blue, hardly visible, yet it must be enough to
  // render the rig again.
  RunResult rig = art();
  EXPECT_NE(rig.output.find("1 rigs drawn (1 rendered, 0 from the cache)"), std::string::npos) << rig.output;
  // This matches the line for pictures, because the rig line reports 0 from the cache. The one
  // picture rendered is ToyWhole.png; the other nine do not use Toy.svg.
  EXPECT_NE(rig.output.find("(1 rendered, 9 from the cache)"), std::string::npos)
      << "ToyWhole.png draws the same source" << rig.output;
}

}  // namespace
