// Particle systems: counts over time, duration, stop and reset, motion in
// both modes, the start event, the director's particle phase, blending, a
// missing picture and files that are not particle descriptions.
#include <cmath>
#include <sstream>
#include <variant>

#include "draw_fixtures.h"

using namespace reef;
using drawtest::Canvas;
using drawtest::DrawTest;
using drawtest::near;
using drawtest::str;

namespace {

using Entry = std::pair<std::string, std::variant<double, std::string>>;

// Numbers are written as reals, even whole ones such as emitterType, so the reader has to convert
// them. Keys and strings go in unescaped and must not contain characters special to XML, such as &
// or <.
std::string plistOf(const std::vector<Entry>& entries) {
  std::ostringstream out;
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
  for (const auto& [key, value] : entries) {
    out << "  <key>" << key << "</key>\n";
    if (auto* d = std::get_if<double>(&value)) out << "  <real>" << *d << "</real>\n";
    else out << "  <string>" << std::get<std::string>(value) << "</string>\n";
  }
  out << "</dict>\n</plist>\n";
  return out.str();
}

// Ten particles a second that live exactly one second, not moving, white.
std::vector<Entry> steady() {
  // 10 particles over a life of 1 second make one every 0.1 s. Start and finish values are equal,
  // so size and colour do not change with age and a test can probe a particle at any moment. The
  // texture name is relative to the fx directory that holds the description.
  return {{"maxParticles", 10.0},        {"duration", -1.0},          {"emitterType", 0.0},
          {"particleLifespan", 1.0},     {"startParticleSize", 8.0},  {"finishParticleSize", 8.0},
          {"startColorRed", 1.0},        {"startColorGreen", 1.0},    {"startColorBlue", 1.0},
          {"startColorAlpha", 1.0},      {"finishColorRed", 1.0},     {"finishColorGreen", 1.0},
          {"finishColorBlue", 1.0},      {"finishColorAlpha", 1.0},   {"sourcePositionx", 30.0},
          {"sourcePositiony", 40.0},     {"blendFuncSource", 770.0},  {"blendFuncDestination", 771.0},
          {"textureFileName", std::string("spark.png")}};
}

// base is taken by value, so the caller's list stays as it was. A key already present is
// overwritten in place and a new one is appended, which keeps a key from appearing twice in the
// plist.
std::vector<Entry> with(std::vector<Entry> base, const std::vector<Entry>& changes) {
  for (const Entry& c : changes) {
    bool replaced = false;
    for (Entry& e : base)
      if (e.first == c.first) {
        e.second = c.second;
        replaced = true;
      }
    if (!replaced) base.push_back(c);
  }
  return base;
}

class DrawParticles : public DrawTest {
 protected:
  void SetUp() override {
    DrawTest::SetUp();
    // The picture is plain white, so any other colour seen on a particle comes from its tint or
    // from blending.
    writePicture("fx/spark.png", solid(8, 8, kWhite));
  }

  // Writing under the same name replaces the earlier file, so loops can call this repeatedly. The
  // result may be null, and it is not checked here.
  ParticleSystem* make(const std::vector<Entry>& entries, const std::string& name = "fx/p.plist") {
    writeText(name, plistOf(entries));
    return ParticleSystem::create(name);
  }

  static void advance(ParticleSystem* p, float seconds) {
    // Rounding matters because a product such as 0.55f * 60 may fall a hair below the whole
    // number, and truncation would then lose a frame.
    const int frames = int(std::lround(seconds * 60));
    for (int i = 0; i < frames; ++i) p->step(1.0f / 60);
  }
};

TEST_F(DrawParticles, ReadsTheDescriptionAndStartsAtTheSourcePosition) {
  ParticleSystem* p = make(steady());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->getFile(), "fx/p.plist");
  // The node takes its position from sourcePositionx and sourcePositiony, with no step needed.
  EXPECT_EQ(p->getPosition(), Vec2(30, 40));
  EXPECT_EQ(p->getTotalParticles(), 10u);
  EXPECT_FLOAT_EQ(p->getDuration(), -1);
  EXPECT_TRUE(p->isActive());
  EXPECT_EQ(p->getParticleCount(), 0u);
  EXPECT_EQ(messagesContaining("p.plist"), 0);
}

TEST_F(DrawParticles, EmitsMaxParticlesPerLifeAndHoldsAtTheLimit) {
  ParticleSystem* p = make(steady());
  // Despite its name, until is the time added before each check, so the samples fall at 0.5, 1,
  // 1.5 and 4.5 seconds. The lower bounds allow for one birth that rounding delays to the next
  // frame.
  struct Sample {
    float until;
    size_t low, high;
  } samples[] = {{0.5f, 4, 5}, {0.5f, 9, 10}, {0.5f, 9, 10}, {3.0f, 9, 10}};
  for (const Sample& s : samples) {
    advance(p, s.until);
    EXPECT_GE(p->getParticleCount(), s.low);
    EXPECT_LE(p->getParticleCount(), s.high);
  }
  EXPECT_TRUE(p->isActive()) << "duration -1 emits for ever";
}

TEST_F(DrawParticles, StopEndsEmissionAndLiveParticlesFinish) {
  ParticleSystem* p = make(steady());
  // Two seconds are twice the lifespan, so the system is full and its particles have evenly spread
  // ages.
  advance(p, 2);
  const size_t live = p->getParticleCount();
  ASSERT_GE(live, 9u);
  p->stopSystem();
  EXPECT_FALSE(p->isActive());
  advance(p, 0.5f);
  EXPECT_LT(p->getParticleCount(), live);
  EXPECT_GT(p->getParticleCount(), 0u) << "they live out their second";
  // This makes 1.05 seconds since the stop, just past the one-second life of the youngest
  // particle.
  advance(p, 0.55f);
  EXPECT_EQ(p->getParticleCount(), 0u);
  advance(p, 2);
  EXPECT_EQ(p->getParticleCount(), 0u) << "nothing new once stopped";
}

TEST_F(DrawParticles, DurationStopsTheEmitterByItself) {
  ParticleSystem* p = make(with(steady(), {{"duration", 0.5}}));
  // The checks lie on either side of the 0.5 second duration, at 0.45 and 0.55. Ten a second for
  // half a second gives about five particles, and the bounds below allow one either way.
  advance(p, 0.45f);
  EXPECT_TRUE(p->isActive());
  advance(p, 0.1f);
  EXPECT_FALSE(p->isActive());
  const size_t emitted = p->getParticleCount();
  EXPECT_GE(emitted, 4u);
  EXPECT_LE(emitted, 6u);
  advance(p, 1.1f);
  EXPECT_EQ(p->getParticleCount(), 0u);
}

TEST_F(DrawParticles, ResetClearsAndStartsAgain) {
  ParticleSystem* p = make(with(steady(), {{"duration", 0.5}}));
  // Emission ended at 0.5 seconds and the particles live for one, so at 0.8 the emitter is
  // inactive while some are still alive. The reset then has both states to clear.
  advance(p, 0.8f);
  ASSERT_FALSE(p->isActive());
  ASSERT_GT(p->getParticleCount(), 0u);
  p->resetSystem();
  EXPECT_TRUE(p->isActive());
  EXPECT_EQ(p->getParticleCount(), 0u);
  // 0.3 seconds gives about three births. Together with the 0.8 before the reset this is well past
  // the duration, so the system is active only if its clock went back to zero.
  advance(p, 0.3f);
  EXPECT_GE(p->getParticleCount(), 2u);
  EXPECT_TRUE(p->isActive()) << "the duration counts from the reset";
}

TEST_F(DrawParticles, StartEventOncePerStartWithTheNodePosition) {
  ParticleSystem* p = make(steady());
  p->setPosition(350, 279);
  // The log is cleared after creation and placement, yet the event still arrives, so it is raised
  // by stepping and can report where the node was put.
  EventLog::instance().clear();
  advance(p, 0.5f);
  auto events = EventLog::instance().ofType("particles");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].str("file"), "fx/p.plist");
  EXPECT_EQ(events[0].num("x"), 350);
  EXPECT_EQ(events[0].num("y"), 279);
  p->stopSystem();
  p->resetSystem();
  // The node moves after resetSystem, and the event must carry the new place: the reset only arms
  // the event, and the next step raises it.
  p->setPosition(512, 384);
  advance(p, 0.1f);
  events = EventLog::instance().ofType("particles");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].num("x"), 512);

  // One stopped right after creation says nothing until it is reset.
  EventLog::instance().clear();
  ParticleSystem* waiting = make(steady(), "fx/q.plist");
  waiting->stopSystem();
  advance(waiting, 1);
  EXPECT_TRUE(EventLog::instance().ofType("particles").empty());
  EXPECT_EQ(waiting->getParticleCount(), 0u);
}

// Expected places are offsets from the emitter after one second, not canvas points. Angles are in
// degrees, anticlockwise from the x axis with y upwards. In the last case the climb of 100 is
// cancelled by gravity: 100 - 200 / 2 = 0.
TEST_F(DrawParticles, GravityModeMovesWithSpeedAngleAndGravity) {
  struct Case {
    double angle, speed, gx, gy;
    Vec2 after1s;
  } cases[] = {
      {0, 100, 0, 0, {100, 0}},
      {90, 50, 0, 0, {0, 50}},
      {180, 20, 0, 0, {-20, 0}},
      {0, 0, 0, -100, {0, -50}},  // half g t^2
      {90, 100, 0, -200, {0, 0}},
  };
  for (const Case& c : cases) {
    ParticleSystem* p = make(with(steady(), {{"maxParticles", 1.0},
                                             {"particleLifespan", 2.0},
                                             {"angle", c.angle},
                                             {"speed", c.speed},
                                             {"gravityx", c.gx},
                                             {"gravityy", c.gy}}));
    // One particle a life (2 s): wait for it, then follow it for 1 s of its life.
    int frames = 0;
    while (p->getParticleCount() == 0 && frames++ < 200) p->step(1.0f / 60);
    ASSERT_EQ(p->getParticleCount(), 1u);
    advance(p, 59.0f / 60);  // its first frame already counted
    auto pos = p->particlePositions();
    ASSERT_EQ(pos.size(), 1u);
    // Adding up gravity in 60 steps does not give exactly half g t^2: for g = -200 the fall is
    // about 98.3 or 101.7 instead of 100, depending on the order of the updates. The flat 2 covers
    // this where the expected value is 0 and the percentage adds nothing.
    EXPECT_NEAR(pos[0].x, c.after1s.x, std::fabs(c.after1s.x) * 0.05 + 2) << c.angle << " " << c.speed;
    EXPECT_NEAR(pos[0].y, c.after1s.y, std::fabs(c.after1s.y) * 0.05 + 2) << c.angle << " " << c.speed;
  }
}

TEST_F(DrawParticles, RadiusModeCirclesAtTheGivenRadius) {
  ParticleSystem* p = make(with(steady(), {{"emitterType", 1.0},
                                           {"maxRadius", 50.0},
                                           {"minRadius", 50.0},
                                           {"angleVariance", 180.0},
                                           {"rotatePerSecond", 90.0}}));
  advance(p, 1.5f);
  auto pos = p->particlePositions();
  ASSERT_GE(pos.size(), 9u);
  // Equal radii leave nothing to interpolate, so neither the spread of angles nor the rotation may
  // change the distance from the emitter.
  for (Vec2 v : pos) EXPECT_NEAR(v.length(), 50, 0.01);
  // Shrinking towards the centre.
  ParticleSystem* in = make(with(steady(), {{"emitterType", 1.0}, {"maxRadius", 100.0}, {"minRadius", 0.0}}), "fx/in.plist");
  // The radius falls from 100 to 0 over one second of life. After half a second the oldest
  // particles are near 60 and the youngest near 100, so the largest radius is well above 55.
  advance(in, 0.5f);
  float far = 0;
  for (Vec2 v : in->particlePositions()) far = std::max(far, v.length());
  EXPECT_LE(far, 100.0f);
  EXPECT_GT(far, 55.0f);
  EXPECT_LT(in->particlePositions().back().length(), 100.0f);
}

TEST_F(DrawParticles, SameSeedSameParticles) {
  auto entries = with(steady(), {{"speed", 80.0}, {"speedVariance", 40.0}, {"angleVariance", 180.0},
                                 {"particleLifespanVariance", 0.5}});
  std::vector<Vec2> runs[2];
  for (auto& run : runs) {
    // The seed is set before creation as well as before stepping, so random numbers drawn at
    // either point match in both runs.
    Random::instance().seed(99);
    ParticleSystem* p = make(entries);
    advance(p, 1.2f);
    run = p->particlePositions();
  }
  ASSERT_FALSE(runs[0].empty());
  ASSERT_EQ(runs[0].size(), runs[1].size());
  for (size_t i = 0; i < runs[0].size(); ++i) EXPECT_EQ(runs[0][i], runs[1][i]);
  // And the variance really varies.
  bool differ = false;
  // One particle more than a unit away from the first is enough. Without variance they would all
  // travel along the same line.
  for (size_t i = 1; i < runs[0].size(); ++i) differ |= runs[0][i].distance(runs[0][0]) > 1;
  EXPECT_TRUE(differ);
}

TEST_F(DrawParticles, SteppedByTheDirectorWhileInTheRunningScene) {
  Scene* scene = Scene::create();
  ParticleSystem* p = make(steady());
  scene->addChild(p);
  Director::instance().runWithScene(scene);
  for (int i = 0; i < 60; ++i) Director::instance().mainLoop(1.0f / 60);
  EXPECT_GE(p->getParticleCount(), 9u);
  // The extra reference keeps the system alive once its parent lets go of it, so that its count
  // can still be read. The release below balances it, and the last mainLoop runs after that.
  p->retain();
  p->removeFromParent();
  const size_t frozen = p->getParticleCount();
  for (int i = 0; i < 30; ++i) Director::instance().mainLoop(1.0f / 60);
  EXPECT_EQ(p->getParticleCount(), frozen) << "not stepped outside the scene";
  p->release();
  Director::instance().mainLoop(1.0f / 60);
}

TEST_F(DrawParticles, DrawsInItsOwnSpaceTintedAndAdditive) {
  // One big red particle at the emitter, which sits at (50, 50).
  auto red = with(steady(), {{"maxParticles", 1.0}, {"startParticleSize", 20.0}, {"finishParticleSize", 20.0},
                             {"startColorGreen", 0.0}, {"startColorBlue", 0.0}, {"finishColorGreen", 0.0},
                             {"finishColorBlue", 0.0}, {"sourcePositionx", 50.0}, {"sourcePositiony", 50.0}});
  ParticleSystem* p = make(red);
  // At one particle a second the first is born after about one second, so 1.1 seconds leaves
  // exactly one.
  advance(p, 1.1f);
  ASSERT_EQ(p->getParticleCount(), 1u);
  Canvas canvas(100, 100);
  canvas.draw(p);
  EXPECT_TRUE(near(canvas.at(50, 50), kRed, 3)) << str(canvas.at(50, 50));
  // A size of 20 centred on 50 reaches up to 60, so 62 lies just outside.
  EXPECT_TRUE(near(canvas.at(50, 62), kBlack));
  // Moving the node moves the particles with it.
  p->setPosition(20, 20);
  // There is no step between the move and this draw, so the particle follows because its position
  // is kept relative to the node.
  canvas.draw(p);
  EXPECT_TRUE(near(canvas.at(20, 20), kRed, 3));
  EXPECT_TRUE(near(canvas.at(50, 50), kBlack));

  // Additive: the same particle over blue adds up to magenta.
  ParticleSystem* glow = make(with(red, {{"blendFuncDestination", 1.0}}), "fx/glow.plist");
  advance(glow, 1.1f);
  Node* root = Node::create();
  Sprite* blue = Sprite::create("fx/spark.png");
  blue->setColor(Color3B{0, 0, 255});
  // Eight pixels scaled by 4 make 32, so the blue square spans 34 to 66 and lies under the whole
  // particle.
  blue->setScale(4);
  blue->setPosition(50, 50);
  root->addChild(blue);
  root->addChild(glow);
  canvas.draw(root);
  // Red added to blue keeps both channels at 255. Ordinary blending of an opaque particle would
  // leave plain red.
  EXPECT_TRUE(near(canvas.at(50, 50), Color4B{255, 0, 255, 255}, 3)) << str(canvas.at(50, 50));
}

TEST_F(DrawParticles, MissingPictureDrawsWhiteDiscsWithOneMessage) {
  auto entries = with(steady(), {{"textureFileName", std::string("nowhere.png")}, {"maxParticles", 1.0},
                                 {"startParticleSize", 20.0}, {"finishParticleSize", 20.0},
                                 {"sourcePositionx", 50.0}, {"sourcePositiony", 50.0}});
  ParticleSystem* p = make(entries);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(messagesContaining("nowhere.png"), 1);
  advance(p, 1.1f);
  Canvas canvas(100, 100);
  canvas.draw(p);
  EXPECT_TRUE(near(canvas.at(50, 50), kWhite, 3)) << str(canvas.at(50, 50));
  // The pixel's centre is 8.5 away from the middle on both axes, about 12 in a straight line. That
  // is outside a disc of radius 10 but inside a square of side 20.
  EXPECT_TRUE(near(canvas.at(41, 41), kBlack, 3)) << "a disc, not a square: " << str(canvas.at(41, 41));
}

TEST_F(DrawParticles, PictureBesideTheDescriptionIsFoundFirst) {
  writePicture("spark.png", solid(8, 8, kBlue));  // at the root: not the one meant
  ParticleSystem* p = make(with(steady(), {{"maxParticles", 1.0}, {"startParticleSize", 8.0},
                                           {"sourcePositionx", 50.0}, {"sourcePositiony", 50.0}}));
  advance(p, 1.1f);
  Canvas canvas(100, 100);
  canvas.draw(p);
  // White can only come from fx/spark.png, written by SetUp next to the description. The picture
  // of the same name at the root would show blue.
  EXPECT_TRUE(near(canvas.at(50, 50), kWhite, 3)) << str(canvas.at(50, 50));
}

// name becomes part of the test's name, so it may hold only letters, digits and underscores and
// must be unique. reason is text that the logged message has to contain.
struct BadFile {
  const char* name;
  const char* text;  // nullptr: no file
  const char* reason;
};

class BadParticles : public DrawParticles, public ::testing::WithParamInterface<BadFile> {};

TEST_P(BadParticles, CreationReturnsNullWithOneMessageNamingTheFile) {
  const BadFile& c = GetParam();
  // The resource root is new for each test, so skipping the write really leaves no file at this
  // path.
  if (c.text) writeText("fx/bad.plist", c.text);
  clearLoggedMessages();
  EXPECT_EQ(ParticleSystem::create("fx/bad.plist"), nullptr);
  int naming = 0;
  for (const std::string& m : loggedMessages())
    if (m.find("fx/bad.plist") != std::string::npos && m.find(c.reason) != std::string::npos) ++naming;
  EXPECT_EQ(naming, 1) << (loggedMessages().empty() ? "no message" : loggedMessages().back());
  // The loop counts messages that hold both the path and the reason. This total also rules out any
  // further message that lacks one of them.
  EXPECT_EQ(loggedMessages().size(), 1u);
}

// The first two texts fail as property lists, one for having no XML and one for ending inside an
// open dict. The last two are well formed and differ only in the kind of root, so they need the
// other reason.
const BadFile kBadFiles[] = {
    {"missing", nullptr, "not found"},
    {"not_xml", "maxParticles = 10", "not a property list"},
    {"truncated", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>maxParticles</key>", "not a property list"},
    {"array_root", "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><real>1</real></array></plist>",
     "not a dictionary"},
    {"string_root", "<?xml version=\"1.0\"?><plist version=\"1.0\"><string>hi</string></plist>", "not a dictionary"},
};

INSTANTIATE_TEST_SUITE_P(DrawFiles, BadParticles, ::testing::ValuesIn(kBadFiles),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
