package com.quillaby.tidelune;

/** Natives that drive the game headless and read back its state. */
public final class TestHost {
  private TestHost() {}

  public static native void run(double seconds);
  public static native void openLevelScreen();
  public static native float scalePixels();
  public static native boolean isScaleWithAnimation();
  public static native float layerScaleY();
  public static native int languageID();
  public static native int storedBool(String key);
  public static native int eventCount(String type);
  public static native double now();
}
