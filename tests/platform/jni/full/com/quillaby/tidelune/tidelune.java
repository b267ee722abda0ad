package com.quillaby.tidelune;

/** The host activity with every method the game calls. */
public final class tidelune {
  private static final tidelune instance = new tidelune();

  private tidelune() {}

  public static tidelune hideMore() {
    HostLog.record("hideMore", null);
    return instance;
  }

  public static tidelune mainScreenTrue() {
    HostLog.record("mainScreenTrue", null);
    return instance;
  }

  public static tidelune getInstance() {
    HostLog.record("getInstance", null);
    return instance;
  }

  public static void call_multilang(String language) {
    HostLog.record("call_multilang", language);
  }
}
