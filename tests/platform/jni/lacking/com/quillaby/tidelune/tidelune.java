package com.quillaby.tidelune;

/** A host activity without call_multilang: the game must carry on without it. */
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

  /** Same name, other signature: the game's lookup must not find it. */
  public static void call_multilang(int language) {
    HostLog.record("call_multilang(int)", Integer.toString(language));
  }
}
