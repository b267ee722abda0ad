#include "platform/android/jni_bridge.h"

#include <optional>
#include <string>

#include "app/app_delegate.h"
#include "app/host_bridge.h"
#include "engine/audio/audio.h"
#include "engine/base/event_log.h"
#include "engine/data/files.h"
#include "engine/runtime/director.h"
#include "engine/storage/settings.h"

namespace tidelune_android {

namespace {

JavaVM* gVM = nullptr;

// Drops any Java exception raised by a lookup or a host method, so it never
// reaches the game's native frames.
bool clearException(JNIEnv* env) {
  if (!env->ExceptionCheck()) return false;
  env->ExceptionClear();
  return true;
}

// Local references made here are freed at once: calls may come from a long
// native frame (the game loop), where locals would otherwise pile up.
class JniHostBridge : public HostBridge {
 public:
  void callStatic(const std::string& classPath, const std::string& method, const std::string& signature,
                  const std::optional<std::string>& arg) override {
    JNIEnv* env = currentEnv();
    if (!env) return;
    jclass cls = env->FindClass(classPath.c_str());
    if (clearException(env) || !cls) return;
    jmethodID id = env->GetStaticMethodID(cls, method.c_str(), signature.c_str());
    if (clearException(env) || !id) {
      env->DeleteLocalRef(cls);
      return;
    }
    jstring jarg = nullptr;
    if (arg) {
      jarg = env->NewStringUTF(arg->c_str());
      if (clearException(env) || !jarg) {
        env->DeleteLocalRef(cls);
        return;
      }
    }
    invoke(env, cls, id, signature, jarg);
    clearException(env);
    if (jarg) env->DeleteLocalRef(jarg);
    env->DeleteLocalRef(cls);
  }

  // The engine host activity shows dialogs for the game.
  void messageBox(const std::string& title, const std::string& text) override {
    JNIEnv* env = currentEnv();
    if (!env) return;
    jclass cls = env->FindClass(kEngineActivityClass);
    if (clearException(env) || !cls) return;
    jmethodID id = env->GetStaticMethodID(cls, "showDialog", "(Ljava/lang/String;Ljava/lang/String;)V");
    if (!clearException(env) && id) {
      jstring jtitle = env->NewStringUTF(title.c_str());
      jstring jtext = env->NewStringUTF(text.c_str());
      if (!clearException(env) && jtitle && jtext) env->CallStaticVoidMethod(cls, id, jtitle, jtext);
      clearException(env);
      if (jtitle) env->DeleteLocalRef(jtitle);
      if (jtext) env->DeleteLocalRef(jtext);
    }
    env->DeleteLocalRef(cls);
  }

 private:
  // Calls with the one optional string argument; the result, of whatever
  // type the signature returns, is not used.
  static void invoke(JNIEnv* env, jclass cls, jmethodID id, const std::string& signature, jstring jarg) {
    const size_t close = signature.find(')');
    const char ret = close == std::string::npos || close + 1 >= signature.size() ? 'V' : signature[close + 1];
    switch (ret) {
      case 'L':
      case '[': {
        jobject result = jarg ? env->CallStaticObjectMethod(cls, id, jarg) : env->CallStaticObjectMethod(cls, id);
        if (result) env->DeleteLocalRef(result);
        break;
      }
      case 'Z': jarg ? env->CallStaticBooleanMethod(cls, id, jarg) : env->CallStaticBooleanMethod(cls, id); break;
      case 'B': jarg ? env->CallStaticByteMethod(cls, id, jarg) : env->CallStaticByteMethod(cls, id); break;
      case 'C': jarg ? env->CallStaticCharMethod(cls, id, jarg) : env->CallStaticCharMethod(cls, id); break;
      case 'S': jarg ? env->CallStaticShortMethod(cls, id, jarg) : env->CallStaticShortMethod(cls, id); break;
      case 'I': jarg ? env->CallStaticIntMethod(cls, id, jarg) : env->CallStaticIntMethod(cls, id); break;
      case 'J': jarg ? env->CallStaticLongMethod(cls, id, jarg) : env->CallStaticLongMethod(cls, id); break;
      case 'F': jarg ? env->CallStaticFloatMethod(cls, id, jarg) : env->CallStaticFloatMethod(cls, id); break;
      case 'D': jarg ? env->CallStaticDoubleMethod(cls, id, jarg) : env->CallStaticDoubleMethod(cls, id); break;
      default: jarg ? env->CallStaticVoidMethod(cls, id, jarg) : env->CallStaticVoidMethod(cls, id); break;
    }
  }
};

}  // namespace

JavaVM* javaVM() { return gVM; }

JNIEnv* currentEnv() {
  if (!gVM) return nullptr;
  void* env = nullptr;
  if (gVM->GetEnv(&env, JNI_VERSION_1_4) == JNI_OK) return static_cast<JNIEnv*>(env);
  JNIEnv* attached = nullptr;
  if (gVM->AttachCurrentThread(reinterpret_cast<void**>(&attached), nullptr) != JNI_OK) return nullptr;
  return attached;
}

std::unique_ptr<HostBridge> makeJniHostBridge() { return std::make_unique<JniHostBridge>(); }

bool readJavaString(JNIEnv* env, jstring text, std::string& out) {
  if (!text) return false;
  const char* chars = env->GetStringUTFChars(text, nullptr);
  if (!chars) {
    clearException(env);
    return false;
  }
  out.assign(chars);
  env->ReleaseStringUTFChars(text, chars);
  return true;
}

}  // namespace tidelune_android

using tidelune_android::readJavaString;

extern "C" {

JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void* /*reserved*/) {
  tidelune_android::gVM = vm;
  setHostBridge(tidelune_android::makeJniHostBridge());
  return JNI_VERSION_1_4;
}

// Where the game's data files are and where it may write (settings, the saved
// picture). Called by the host before the surface exists. Sound plays through
// the silent backend: this bridge has no audio device of its own.
JNIEXPORT void JNICALL Java_com_quillaby_tidelune_EngineActivity_nativeSetPaths(JNIEnv* env, jclass,
                                                                              jstring resourceRoot,
                                                                              jstring writableDir) {
  std::string root, writable;
  if (readJavaString(env, resourceRoot, root)) reef::Files::instance().setResourceRoot(root);
  if (readJavaString(env, writableDir, writable)) {
    reef::Files::instance().setWritablePath(writable);
    reef::Settings::instance().open(reef::Files::instance().getWritablePath() + "settings.plist");
  }
  reef::Audio::instance().setBackend(reef::makeSilentAudioBackend());
}

// The rendering surface exists (again). The first time the game starts; after
// a lost context the engine's GPU state is rebuilt. Pictures here live as
// decoded images and renderers upload them lazily, so nothing is lost; the
// foreground notification still goes out.
JNIEXPORT void JNICALL Java_com_quillaby_tidelune_EngineActivity_nativeSurfaceCreated(JNIEnv*, jclass, jint width,
                                                                                     jint height) {
  reef::Director& director = reef::Director::instance();
  if (!director.hasView()) {
    director.setFrameSize(reef::Size(static_cast<float>(width), static_cast<float>(height)));
    // The one application object lives for the rest of the process.
    AppDelegate* app = AppDelegate::instance() ? AppDelegate::instance() : new AppDelegate();
    app->applicationDidFinishLaunching();
    return;
  }
  reef::EventLog::instance().emit("event_come_to_foreground");
}

JNIEXPORT void JNICALL Java_com_quillaby_tidelune_EngineActivity_nativeOnPause(JNIEnv*, jclass) {
  if (AppDelegate* app = AppDelegate::instance()) app->applicationDidEnterBackground();
}

JNIEXPORT void JNICALL Java_com_quillaby_tidelune_EngineActivity_nativeOnResume(JNIEnv*, jclass) {
  if (AppDelegate* app = AppDelegate::instance()) app->applicationWillEnterForeground();
}

// Host callbacks: queued for the start of the next frame, like input, so they
// never run in the middle of one.
JNIEXPORT void JNICALL Java_com_quillaby_tidelune_AndroidJNI_ScaleMyView(JNIEnv* env, jclass, jstring text) {
  std::string value;
  const bool present = readJavaString(env, text, value);
  reef::Director::instance().post([present, value] { hostScaleMyView(present ? value.c_str() : nullptr); });
}

JNIEXPORT void JNICALL Java_com_quillaby_tidelune_AndroidJNI_saveShareCallback(JNIEnv*, jclass) {
  reef::Director::instance().post([] { hostSaveShareCallback(); });
}

JNIEXPORT void JNICALL Java_com_quillaby_tidelune_AndroidJNI_isAdColonyAdAvailable(JNIEnv*, jclass) {
  reef::Director::instance().post([] { hostIsAdColonyAdAvailable(); });
}

JNIEXPORT void JNICALL Java_com_quillaby_tidelune_AndroidJNI_AdColonyVideoShown(JNIEnv*, jclass) {
  reef::Director::instance().post([] { hostAdColonyVideoShown(); });
}

}  // extern "C"
