// The Android side of the game: the JNI entry points the Java host calls and
// the host bridge that calls back into Java through static methods.
#pragma once

#include <jni.h>

#include <memory>

#include "app/host_bridge.h"

namespace tidelune_android {

/// The VM handed over at library load (null before).
JavaVM* javaVM();
/// The calling thread's JNIEnv, attaching the thread when needed; null when
/// there is no VM.
JNIEnv* currentEnv();
/// Host bridge over JNI: each call looks the static method up by class path,
/// name and signature; a class or method that cannot be found makes the call
/// a no-op (the pending Java exception is cleared).
std::unique_ptr<HostBridge> makeJniHostBridge();
/// Java string to UTF-8 (null reads as absent).
bool readJavaString(JNIEnv* env, jstring text, std::string& out);

}  // namespace tidelune_android
