import com.quillaby.tidelune.AndroidJNI;
import com.quillaby.tidelune.EngineActivity;
import com.quillaby.tidelune.HostLog;
import com.quillaby.tidelune.TestHost;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Comparator;
import java.util.List;
import java.util.stream.Stream;

/**
 * Runs the game through its JNI library with host classes defined here and
 * checks the calls it makes into them and the effect of the callbacks. The
 * full and lacking runs load the test library (the bridge with the TestHost
 * natives); the shipped run loads the library an app ships, which launches
 * the game like the other and has no TestHost native.
 * Usage: JniHostTest <library> <resource dir> <full|lacking|shipped>
 */
public final class JniHostTest {
  private static int passed = 0;
  private static final List<String> failures = new ArrayList<>();

  private static void check(boolean ok, String what) {
    if (ok) {
      passed++;
    } else {
      failures.add(what);
      System.out.println("FAILED: " + what);
    }
  }

  private static boolean near(float a, float b) {
    return Math.abs(a - b) < 1e-3f;
  }

  /** One ScaleMyView text and what the game must make of it. */
  private record ScaleCase(String text, float scalePixels, float layerScale) {}

  public static void main(String[] args) throws Exception {
    if (args.length != 3) {
      System.err.println("usage: JniHostTest <library> <resource dir> <full|lacking|shipped>");
      System.exit(2);
    }
    final boolean lacking = args[2].equals("lacking");
    final boolean shipped = args[2].equals("shipped");
    System.load(Path.of(args[0]).toAbsolutePath().toString());
    Path data = Files.createTempDirectory("tidelune-jni");
    try {
      EngineActivity.nativeSetPaths(args[1], data.toString());
      EngineActivity.nativeSurfaceCreated(1024, 768);

      if (shipped) {
        check(HostLog.count("call_multilang") == 1, "the shipped library launches on the first surface");
        check("10".equals(HostLog.lastArg("call_multilang")), "and tells the host language 10");
        boolean testNatives = true;
        try {
          TestHost.now();
        } catch (UnsatisfiedLinkError e) {
          testNatives = false;
        }
        check(!testNatives, "the shipped library holds no TestHost native");
        EngineActivity.nativeSurfaceCreated(1024, 768);
        check(HostLog.count("call_multilang") == 1, "a second surface does not launch again");
      } else {
        playThroughTestHost(lacking, data);
      }
    } finally {
      try (Stream<Path> files = Files.walk(data)) {
        files.sorted(Comparator.reverseOrder()).forEach(p -> p.toFile().delete());
      }
    }
    System.out.println(passed + " passed, " + failures.size() + " failed");
    System.exit(failures.isEmpty() ? 0 : 1);
  }

  /** Drives the launched game through the TestHost natives of the test library. */
  private static void playThroughTestHost(boolean lacking, Path data) throws Exception {
    // Launch tells the host the language (10 with nothing stored).
    check(TestHost.languageID() == 10, "language number 10 at launch");
    if (lacking) {
      check(HostLog.count("call_multilang") == 0 && HostLog.count("call_multilang(int)") == 0,
          "a host without call_multilang(String) gets no language call");
    } else {
      check(HostLog.count("call_multilang") == 1, "call_multilang called once at launch");
      check("10".equals(HostLog.lastArg("call_multilang")), "call_multilang gets \"10\"");
    }
    TestHost.run(2.0);
    check(TestHost.now() > 1.9, "the game runs after launch");

    // The host's request for room on screen.
    String longText = "9".repeat(5000);
    StringBuilder junk = new StringBuilder("12");
    for (int i = 0; i < 3000; i++) junk.append("x9");
    ScaleCase[] cases = {
      new ScaleCase("90", 91f, 0.91f),
      new ScaleCase("-90", -89f, 0.89f),
      new ScaleCase("89", 90f, 0.9f),
      new ScaleCase("-91", -90f, 0.9f),
      new ScaleCase("abc", 1f, 0.1f),
      new ScaleCase(null, 1f, 0.1f),
      new ScaleCase(longText, 2147483648f, 1.0f),
      new ScaleCase(junk.toString(), 13f, 0.13f),
      new ScaleCase("99", 100f, 1.0f),
    };
    for (ScaleCase c : cases) {
      String label = "ScaleMyView(" + (c.text == null ? "null" : c.text.length() > 20 ? c.text.substring(0, 20) + "..." : c.text) + ")";
      AndroidJNI.ScaleMyView(c.text);
      TestHost.run(1.0 / 60);
      check(TestHost.scalePixels() == c.scalePixels,
          label + ": ScalePixels " + TestHost.scalePixels() + " expected " + c.scalePixels);
      TestHost.run(0.6);
      check(!TestHost.isScaleWithAnimation(), label + ": the showing screen took the value");
      check(near(TestHost.layerScaleY(), c.layerScale),
          label + ": layer scale " + TestHost.layerScaleY() + " expected " + c.layerScale);
    }

    // Ad callbacks: a dialog, a stored flag, and the store written to disk.
    AndroidJNI.isAdColonyAdAvailable();
    TestHost.run(1.0 / 60);
    check("AdColony ad Available|AdColony ad Available".equals(HostLog.lastArg("showDialog")),
        "isAdColonyAdAvailable shows its message box");
    check(TestHost.storedBool("isAdColonyAdAvailable") == 1, "isAdColonyAdAvailable stores true");
    Path settings = data.resolve("settings.plist");
    check(Files.exists(settings) && Files.readString(settings).contains("isAdColonyAdAvailable"),
        "the flag reaches the settings file");
    AndroidJNI.AdColonyVideoShown();
    TestHost.run(1.0 / 60);
    check("AdColony Video Compelte|AdColony Video Compelte".equals(HostLog.lastArg("showDialog")),
        "AdColonyVideoShown shows its message box");
    check(TestHost.storedBool("isAdColonyAdAvailable") == 0, "AdColonyVideoShown stores false");
    int dialogs = HostLog.count("showDialog");
    AndroidJNI.saveShareCallback();
    TestHost.run(1.0 / 60);
    check(HostLog.count("showDialog") == dialogs, "saveShareCallback has no effect");

    // The level selection asks for a full-screen ad.
    TestHost.openLevelScreen();
    TestHost.run(4.0);
    check(HostLog.count("showInterstitialAd") >= 1, "showInterstitialAd on the level selection");

    // A second surface (lost context) does not launch again.
    int languageCalls = HostLog.count("call_multilang");
    EngineActivity.nativeSurfaceCreated(1024, 768);
    check(TestHost.eventCount("event_come_to_foreground") == 1, "second surface posts the foreground event");
    check(HostLog.count("call_multilang") == languageCalls, "second surface does not launch again");

    EngineActivity.nativeOnPause();
    EngineActivity.nativeOnResume();
    TestHost.run(0.5);
    check(TestHost.now() > 6.0, "the game runs on after pause and resume");
  }
}
