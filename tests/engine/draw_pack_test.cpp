// Every skeleton and particle file of the generated placeholder pack loads,
// animates and draws: the generator and the loaders agree on the formats.
#include <set>

#include "draw_fixtures.h"

using namespace reef;

namespace {

namespace fs = std::filesystem;

class DrawPackFiles : public drawtest::DrawTest {
 protected:
  void SetUp() override {
    // The base call must come first because it points the resource root at the temporary
    // directory, and the switch to the pack below would otherwise be undone. TearDown deletes only
    // that temporary directory.
    DrawTest::SetUp();
    if (!fs::is_directory(TL_PACK_DIR)) GTEST_SKIP() << "no pack at " << TL_PACK_DIR;
    Files::instance().setResourceRoot(TL_PACK_DIR);
  }

  // Directory iteration has no fixed order, so the set sorts the names and failures appear in the
  // same order on each run. The extension includes its dot.
  static std::vector<std::string> named(const std::string& extension) {
    std::set<std::string> names;
    for (auto& e : fs::recursive_directory_iterator(TL_PACK_DIR))
      if (e.is_regular_file() && e.path().extension() == extension)
        names.insert(fs::relative(e.path(), TL_PACK_DIR).string());
    return {names.begin(), names.end()};
  }
};

TEST_F(DrawPackFiles, EverySkeletonLoadsAnimatesAndDraws) {
  const auto jsons = named(".json");
  int loaded = 0;
  for (const std::string& json : jsons) {
    // Dropping the five characters of ".json" turns "a/b.json" into "a/b.atlas". A JSON file
    // without such a partner is not treated as a skeleton.
    const std::string atlas = json.substr(0, json.size() - 5) + ".atlas";
    if (!fs::exists(std::string(TL_PACK_DIR) + "/" + atlas)) continue;
    clearLoggedMessages();
    SkeletonNode* s = SkeletonNode::createWithFile(json, atlas, 1);
    ASSERT_NE(s, nullptr) << json << ": " << (loggedMessages().empty() ? "" : loggedMessages().back());
    ++loaded;
    s->setPosition(512, 200);
    drawtest::Canvas canvas(1024, 768);
    // The background is fully transparent, so a pixel with any alpha must come from the skeleton.
    canvas.draw(s, Color4B{0, 0, 0, 0});
    int painted = 0;
    for (int y = 0; y < 768; y += 4)
      for (int x = 0; x < 1024; x += 4) painted += canvas.frame.pixel(x, y).a > 0;
    EXPECT_GT(painted, 0) << json << " draws nothing";
  }
  // Without this check, a pack with no matching pairs would pass.
  EXPECT_GT(loaded, 0);
}

TEST_F(DrawPackFiles, EveryParticleFileLoadsAndEmits) {
  int loaded = 0;
  for (const std::string& plist : named(".plist")) {
    auto text = Files::instance().readText(plist);
    if (!text || text->find("<key>maxParticles</key>") == std::string::npos) continue;  // not an emitter
    clearLoggedMessages();
    ParticleSystem* p = ParticleSystem::create(plist);
    ASSERT_NE(p, nullptr) << plist;
    // The streamed text is evaluated only when the check fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(loggedMessages().empty()) << plist << ": " << loggedMessages().front();
    ++loaded;
    // An emitter has at most one second to produce its first particle.
    for (int i = 0; i < 60 && p->getParticleCount() == 0; ++i) p->step(1.0f / 60);
    EXPECT_GT(p->getParticleCount(), 0u) << plist;
  }
  EXPECT_GT(loaded, 0);
}

}  // namespace
