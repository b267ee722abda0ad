package com.quillaby.tidelune;

import java.util.ArrayList;
import java.util.List;

/** Every host method the game called, in order: { method, argument or null }. */
public final class HostLog {
  private static final List<String[]> calls = new ArrayList<>();

  private HostLog() {}

  public static synchronized void record(String method, String arg) {
    calls.add(new String[] {method, arg});
  }

  public static synchronized List<String[]> calls() {
    return new ArrayList<>(calls);
  }

  public static synchronized int count(String method) {
    int n = 0;
    for (String[] c : calls) if (c[0].equals(method)) n++;
    return n;
  }

  /** Argument of the last call of `method`, or null. */
  public static synchronized String lastArg(String method) {
    String arg = null;
    for (String[] c : calls) if (c[0].equals(method)) arg = c[1];
    return arg;
  }
}
