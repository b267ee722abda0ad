package com.quillaby.tidelune;

/** The engine's host activity: surface entry points and the ad / link calls. */
public final class EngineActivity {
  private EngineActivity() {}

  public static native void nativeSetPaths(String resourceRoot, String writableDir);
  public static native void nativeSurfaceCreated(int width, int height);
  public static native void nativeOnPause();
  public static native void nativeOnResume();

  public static void showInterstitialAd() {
    HostLog.record("showInterstitialAd", null);
  }

  public static void openURL(String link) {
    HostLog.record("openURL", link);
  }

  public static void showDialog(String title, String text) {
    HostLog.record("showDialog", title + "|" + text);
  }
}
