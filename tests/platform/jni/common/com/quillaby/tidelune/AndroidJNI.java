package com.quillaby.tidelune;

/** The bridge class: the share call and the host's callbacks into the game. */
public final class AndroidJNI {
  private AndroidJNI() {}

  public static void SaveImageAndroidJNI(String fileName) {
    HostLog.record("SaveImageAndroidJNI", fileName);
  }

  public static native void ScaleMyView(String text);
  public static native void saveShareCallback();
  public static native void isAdColonyAdAvailable();
  public static native void AdColonyVideoShown();
}
