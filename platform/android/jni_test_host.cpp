// Natives of the Java test host: run the game headless with simulated time
// and read back what it did.
#include <jni.h>

#include <cmath>
#include <string>

#include "app/globals.h"
#include "engine/base/event_log.h"
#include "engine/runtime/director.h"
#include "engine/runtime/transition.h"
#include "engine/scene/scene.h"
#include "engine/storage/settings.h"
#include "menus/LevelScreen.h"
#include "app/transition_round_fade.h"
#include "platform/android/jni_bridge.h"

namespace {

reef::Node* topLayer() {
  reef::Scene* scene = reef::Director::instance().getRunningScene();
  if (auto* transition = dynamic_cast<reef::TransitionScene*>(scene)) scene = transition->getInScene();
  if (!scene || scene->getChildren().empty()) return nullptr;
  return scene->getChildren().front();
}

}  // namespace

extern "C" {

/// Runs the game for `seconds` of simulated time in frames of 1/60 s.
JNIEXPORT void JNICALL Java_com_quillaby_tidelune_TestHost_run(JNIEnv*, jclass, jdouble seconds) {
  if (!(seconds > 0)) return;
  const long frames = std::lround(std::fmin(seconds, 3600.0) * 60.0);
  for (long i = 0; i < frames; ++i) reef::Director::instance().mainLoop(1.0f / 60.0f);
}

/// Goes to the level selection through the round fade, as the play button does.
JNIEXPORT void JNICALL Java_com_quillaby_tidelune_TestHost_openLevelScreen(JNIEnv*, jclass) {
  replaceWithRoundFade(LevelScreen::scene());
}

JNIEXPORT jfloat JNICALL Java_com_quillaby_tidelune_TestHost_scalePixels(JNIEnv*, jclass) { return ScalePixels; }

JNIEXPORT jboolean JNICALL Java_com_quillaby_tidelune_TestHost_isScaleWithAnimation(JNIEnv*, jclass) {
  return IsScaleWithAnimation ? JNI_TRUE : JNI_FALSE;
}

/// Vertical scale of the running screen's layer (-1 when there is none).
JNIEXPORT jfloat JNICALL Java_com_quillaby_tidelune_TestHost_layerScaleY(JNIEnv*, jclass) {
  reef::Node* layer = topLayer();
  return layer ? layer->getScaleY() : -1.0f;
}

JNIEXPORT jint JNICALL Java_com_quillaby_tidelune_TestHost_languageID(JNIEnv*, jclass) { return LanguageID; }

/// 1 / 0 for a stored bool, -1 when the key is not stored.
JNIEXPORT jint JNICALL Java_com_quillaby_tidelune_TestHost_storedBool(JNIEnv* env, jclass, jstring key) {
  std::string k;
  if (!tidelune_android::readJavaString(env, key, k)) return -1;
  const reef::Settings& settings = reef::Settings::instance();
  if (!settings.has(k)) return -1;
  return settings.getBool(k) ? 1 : 0;
}

JNIEXPORT jint JNICALL Java_com_quillaby_tidelune_TestHost_eventCount(JNIEnv* env, jclass, jstring type) {
  std::string t;
  if (!tidelune_android::readJavaString(env, type, t)) return 0;
  return static_cast<jint>(reef::EventLog::instance().ofType(t).size());
}

JNIEXPORT jdouble JNICALL Java_com_quillaby_tidelune_TestHost_now(JNIEnv*, jclass) {
  return reef::Director::instance().getTotalTime();
}

}  // extern "C"
