// Shared set-up for the engine core tests: a clean director, event log, texture
// cache and audio for every test, a temporary directory, and helpers to run
// frames and write small pictures.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/reef.h"

namespace coretest {

constexpr float kFrame = 1.0f / 60;

inline void frames(int n) {
  for (int i = 0; i < n; ++i) reef::Director::instance().mainLoop(kFrame);
}

/// Events of one type, in order.
inline std::vector<reef::Event> events(const std::string& type) { return reef::EventLog::instance().ofType(type); }

class CoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reef::Director::instance().reset();
    reef::EventLog::instance().clear();
    reef::EventLog::instance().setCapacity(0);
    reef::TextureCache::instance().removeAllTextures();
    reef::Audio::instance().reset();
    reef::clearLoggedMessages();
    reef::setMessagesMuted(true);
    reef::Files::simulateInterruptedWrites(false);
    dir_ = std::filesystem::temp_directory_path() /
           ("reef_core_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++));
    std::filesystem::create_directories(dir_);
    reef::Files::instance().setResourceRoot(dir_.string());
    reef::Files::instance().setWritablePath((dir_ / "writable").string());
    reef::Files::instance().clearRequestedNames();
  }
  void TearDown() override {
    reef::Director::instance().reset();
    reef::TextureCache::instance().removeAllTextures();
    reef::Audio::instance().reset();
    reef::Files::simulateInterruptedWrites(false);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  /// Writes a w x h PNG named `name` into the resource root.
  void writePng(const std::string& name, int w, int h, reef::Color4B c = {200, 100, 50, 255}) const {
    reef::Image img(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) img.setPixel(x, y, c);
    ASSERT_TRUE(img.savePng(path(name)));
  }

  void writeText(const std::string& name, const std::string& text) const {
    ASSERT_TRUE(reef::Files::writeFileAtomically(path(name), text.data(), text.size()));
  }

  /// A running scene holding one layer, as the game's screens are built.
  reef::Layer* runLayerScene() {
    reef::Scene* scene = reef::Scene::create();
    reef::Layer* layer = reef::Layer::create();
    scene->addChild(layer);
    reef::Director::instance().runWithScene(scene);
    return layer;
  }

  std::filesystem::path dir_;
  static inline int counter_ = 0;
};

}  // namespace coretest
