// The host bridge: the exact Java calls of every game operation, the host's
// callbacks and their effects, and the desktop bridge's behaviour.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <optional>
#include <string>

#include "app/globals.h"
#include "app/host_bridge.h"
#include "engine/base/event_log.h"
#include "engine/data/files.h"
#include "engine/runtime/director.h"
#include "engine/storage/settings.h"
#include "platform/headless/harness.h"
#include "support/game_test_util.h"

namespace {

using testutil::noLaunch;

// Installs a recording bridge and hands back a view of it.
RecordingHostBridge* installRecorder() {
  // The raw pointer is taken before the move because `bridge` is empty afterwards. The installed
  // bridge is owned elsewhere from then on, so the returned view is only good until another
  // setHostBridge() call replaces it.
  auto bridge = std::make_unique<RecordingHostBridge>();
  RecordingHostBridge* view = bridge.get();
  setHostBridge(std::move(bridge));
  return view;
}

// JNI names: class paths use slashes instead of dots, and a signature gives the argument types in
// brackets followed by the return type. kInstance therefore takes nothing and returns a tidelune
// object, while kString takes one Java string and returns void.
const std::string kHost = "com/quillaby/tidelune/tidelune";
const std::string kEngine = "com/quillaby/tidelune/EngineActivity";
const std::string kBridge = "com/quillaby/tidelune/AndroidJNI";
const std::string kInstance = "()Lcom/quillaby/tidelune/tidelune;";
const std::string kString = "(Ljava/lang/String;)V";

struct CallCase {
  const char* name;
  std::function<void()> call;
  std::string classPath, method, signature;
  // nullopt means the call carries no argument at all, which is not the same as passing an empty
  // string.
  std::optional<std::string> arg;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in failures instead
// of a dump of the struct's bytes.
void PrintTo(const CallCase& c, std::ostream* os) { *os << c.name; }

class DemoClassCalls : public ::testing::TestWithParam<CallCase> {};

// Each operation is checked at two places: the bridge that received the call, and the harness's
// event log. Both must hold exactly one entry, so an operation that reaches the host twice fails
// as well.
TEST_P(DemoClassCalls, ReachTheHostByClassMethodAndSignature) {
  const CallCase& c = GetParam();
  headless::Harness h(noLaunch());
  RecordingHostBridge* bridge = installRecorder();
  c.call();
  // Fatal on purpose, since calls[0] is read next and would be out of range on an empty list.
  ASSERT_EQ(bridge->calls.size(), 1u);
  EXPECT_EQ(bridge->calls[0].classPath, c.classPath);
  EXPECT_EQ(bridge->calls[0].method, c.method);
  EXPECT_EQ(bridge->calls[0].signature, c.signature);
  EXPECT_EQ(bridge->calls[0].arg, c.arg);
  // And the event log has it as a "host" event.
  const auto calls = h.hostCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].method, c.method);
  EXPECT_EQ(calls[0].arg, c.arg);
  const auto events = h.eventsOf("host");
  ASSERT_EQ(events.size(), 1u);
  // Compares presence with presence: for a call without an argument the event must lack the "arg"
  // field altogether, not hold an empty one.
  EXPECT_EQ(events[0].field("arg") != nullptr, c.arg.has_value());
}

// The case names become part of the test names, so they must be unique and use only letters,
// digits and underscores. Numbers reach the host as decimal text: 10 is expected as "10" and -3 as
// "-3".
INSTANTIATE_TEST_SUITE_P(
    Operations, DemoClassCalls,
    ::testing::Values(
        CallCase{"HideMoreButton", [] { demoClass::ZELPromotion_HideMoreButton(); }, kHost, "hideMore", kInstance,
                 std::nullopt},
        CallCase{"ShowHomeScreenPopup", [] { demoClass::ZELPromotion_ShowHomeScreenPopup(true); }, kHost,
                 "mainScreenTrue", kInstance, std::nullopt},
        CallCase{"MainScreenBackKey", [] { demoClass::MainScreenBackKey(); }, kHost, "getInstance", kInstance,
                 std::nullopt},
        CallCase{"LanguageCode10", [] { demoClass::My_LanguageCodeIs(10); }, kHost, "call_multilang", kString,
                 std::string("10")},
        CallCase{"LanguageCodeNegative", [] { demoClass::My_LanguageCodeIs(-3); }, kHost, "call_multilang",
                 kString, std::string("-3")},
        CallCase{"FullScreenAd", [] { demoClass::ShowFullScreenAd(); }, kEngine, "showInterstitialAd", "()V",
                 std::nullopt},
        CallCase{"OpenURL", [] { demoClass::OpenURL("https://example.invalid/apps?x=1&y=2"); }, kEngine,
                 "openURL", kString, std::string("https://example.invalid/apps?x=1&y=2")},
        CallCase{"ShareSheet", [] { demoClass::Open_Share_Sheet(); }, kBridge, "SaveImageAndroidJNI", kString,
                 std::string("Image_Save.png")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DemoClass, HomeScreenPopupFalseAsksNothing) {
  headless::Harness h(noLaunch());
  RecordingHostBridge* bridge = installRecorder();
  demoClass::ZELPromotion_ShowHomeScreenPopup(false);
  EXPECT_TRUE(bridge->calls.empty());
  EXPECT_TRUE(h.hostCalls().empty());
}

// A long run's calls do not pile up: the recorder keeps the latest, in order.
TEST(DemoClass, TheRecorderKeepsTheLatestCallsOnly) {
  headless::Harness h(noLaunch());
  RecordingHostBridge* bridge = installRecorder();
  // More than twice the limit, so the recorder has to drop old calls repeatedly. The extra 7 keeps
  // the total off an exact multiple of the limit.
  const int made = int(RecordingHostBridge::kKept) * 2 + 7;
  for (int i = 0; i < made; ++i) demoClass::My_LanguageCodeIs(i);
  ASSERT_FALSE(bridge->calls.empty());
  EXPECT_LE(bridge->calls.size(), RecordingHostBridge::kKept);
  // The lower bound leaves the recorder free to drop old calls in blocks, as long as at least half
  // the limit remains.
  EXPECT_GE(bridge->calls.size(), RecordingHostBridge::kKept / 2);
  // Each call's argument is its own index, so the kept ones must be the last in the run. If 23
  // calls were made and 6 kept, `first` is 17 and the arguments must read 17 to 22.
  const int first = made - int(bridge->calls.size());
  for (size_t i = 0; i < bridge->calls.size(); ++i)
    ASSERT_EQ(bridge->calls[i].arg, std::to_string(first + int(i))) << i;
}

// --- the ScaleMyView text ----------------------------------------------------

struct ParseCase {
  const char* name;
  // nullopt becomes a null pointer in the test, so null and "" are separate cases.
  std::optional<std::string> text;
  int expected;
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class ScaleText : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ScaleText, ParsesSignAndLeadingDigits) {
  const ParseCase& c = GetParam();
  const char* text = c.text ? c.text->c_str() : nullptr;
  EXPECT_EQ(parseScaleText(text), c.expected);

  // Clears what an earlier case left behind, so the flag and the scale checked below can only come
  // from this callback.
  resetGlobals();
  hostScaleMyView(text);
  EXPECT_TRUE(IsScaleWithAnimation);
  // The callback stores the parsed number plus one: "90" gives 91 and "-90" gives -89. The sum is
  // done in double because INT_MAX + 1 would overflow an int.
  EXPECT_FLOAT_EQ(ScalePixels, static_cast<float>(static_cast<double>(c.expected) + 1.0));
  resetGlobals();
}

// Parsing skips leading spaces, takes at most one sign and stops at the first non-digit, so "4 2"
// gives 4 and "+-3" gives 0. Values outside the int range stick at INT_MAX or INT_MIN. The long
// run of zeros shows that the value, not the number of digits, decides this.
INSTANTIATE_TEST_SUITE_P(
    Texts, ScaleText,
    ::testing::Values(ParseCase{"plain", "90", 90}, ParseCase{"negative", "-90", -90}, ParseCase{"plus", "+5", 5},
                      ParseCase{"letters", "abc", 0}, ParseCase{"empty", "", 0}, ParseCase{"null", std::nullopt, 0},
                      ParseCase{"digits_then_letters", "12abc", 12}, ParseCase{"sign_only", "-", 0},
                      ParseCase{"two_signs", "+-3", 0}, ParseCase{"leading_space", "  42", 42},
                      ParseCase{"inner_space", "4 2", 4}, ParseCase{"decimal", "89.9", 89},
                      ParseCase{"leading_zeros", "000000000000000000000000090", 90},
                      ParseCase{"int_max", "2147483647", INT_MAX}, ParseCase{"past_int_max", "2147483648", INT_MAX},
                      ParseCase{"int_min", "-2147483648", INT_MIN},
                      ParseCase{"past_int_min", "-2147483649", INT_MIN},
                      ParseCase{"500_digits", std::string(500, '9'), INT_MAX},
                      ParseCase{"minus_500_digits", "-" + std::string(500, '7'), INT_MIN}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScaleText, HostCallbackGoesThroughTheFrameLoop) {
  headless::Harness h(noLaunch());
  // Read before the callback so that the check below can prove delivery takes exactly one frame.
  const unsigned long frames = reef::Director::instance().getTotalFrames();
  h.hostCallback("ScaleMyView", "-90");
  EXPECT_EQ(reef::Director::instance().getTotalFrames(), frames + 1);
  EXPECT_FLOAT_EQ(ScalePixels, -89.0f);
  EXPECT_TRUE(IsScaleWithAnimation);  // no screen runs here to pick it up

  // With the log emptied first, the last message must come from the unknown callback, which has to
  // be logged by name and leave the scale at -89.
  reef::clearLoggedMessages();
  h.hostCallback("NoSuchCallback", "5");
  EXPECT_FLOAT_EQ(ScalePixels, -89.0f);
  ASSERT_FALSE(reef::loggedMessages().empty());
  EXPECT_NE(reef::loggedMessages().back().find("NoSuchCallback"), std::string::npos);
}

// --- the ad callbacks ----------------------------------------------------------

struct AdCase {
  const char* callback;
  const char* message;
  // The value the callback must leave in the isAdColonyAdAvailable setting.
  bool stored;
};

void PrintTo(const AdCase& c, std::ostream* os) { *os << c.callback; }

class AdCallbacks : public ::testing::TestWithParam<AdCase> {};

TEST_P(AdCallbacks, ShowTheirBoxAndStoreTheFlag) {
  const AdCase& c = GetParam();
  headless::Harness h(noLaunch());
  RecordingHostBridge* bridge = installRecorder();
  // Starts from the opposite value, so a callback that stores nothing fails. The reads below also
  // use the opposite as their default, so a missing key cannot pass either.
  reef::Settings::instance().setBool("isAdColonyAdAvailable", !c.stored);
  h.hostCallback(c.callback);

  ASSERT_EQ(bridge->messageBoxes.size(), 1u);
  EXPECT_EQ(bridge->messageBoxes[0].first, c.message);
  EXPECT_EQ(bridge->messageBoxes[0].second, c.message);
  const auto boxes = h.eventsOf("message_box");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].str("title"), c.message);
  EXPECT_EQ(boxes[0].str("text"), c.message);
  EXPECT_EQ(reef::Settings::instance().getBool("isAdColonyAdAvailable", !c.stored), c.stored);

  // Flushed: a fresh read of the file has the new value.
  const std::string path = reef::Settings::instance().path();
  // Drops the values held in memory, so what open() brings back can only have come from the file.
  // The path is copied beforehand for that reopening.
  reef::Settings::instance().clear();
  reef::Settings::instance().open(path);
  ASSERT_TRUE(reef::Settings::instance().has("isAdColonyAdAvailable"));
  EXPECT_EQ(reef::Settings::instance().getBool("isAdColonyAdAvailable", !c.stored), c.stored);
  EXPECT_TRUE(h.hostCalls().empty());
}

// Titles and texts are compared character for character, so these strings must match the
// callbacks' own spelling exactly.
INSTANTIATE_TEST_SUITE_P(Callbacks, AdCallbacks,
                         ::testing::Values(AdCase{"isAdColonyAdAvailable", "AdColony ad Available", true},
                                           AdCase{"AdColonyVideoShown", "AdColony Video Compelte", false}),
                         [](const auto& info) { return std::string(info.param.callback); });

TEST(AdCallbacks, SaveShareCallbackDoesNothing) {
  headless::Harness h(noLaunch());
  RecordingHostBridge* bridge = installRecorder();
  // Removes events logged during start-up, so the empty lists below speak for this callback alone.
  h.clearEvents();
  h.hostCallback("saveShareCallback");
  EXPECT_TRUE(bridge->messageBoxes.empty());
  EXPECT_TRUE(bridge->calls.empty());
  EXPECT_TRUE(h.eventsOf("setting").empty());
  EXPECT_TRUE(h.eventsOf("message_box").empty());
  EXPECT_FLOAT_EQ(ScalePixels, 100.0f);
}

// --- the desktop bridge -----------------------------------------------------

TEST(DesktopBridge, WithoutAWindowLogsCallsBoxesAndThePicturesPath) {
  headless::Harness h(noLaunch());
  // The null argument stands for having no window, in which case boxes and calls show up as log
  // lines.
  setHostBridge(makeDesktopHostBridge(nullptr));
  reef::clearLoggedMessages();
  demoClass::Open_Share_Sheet();
  demoClass::OpenURL("https://example.invalid/more");
  h.hostCallback("isAdColonyAdAvailable");

  const auto& lines = reef::loggedMessages();
  const std::string picture = reef::Files::instance().getWritablePath() + "Image_Save.png";
  // Matches any part of a line, so text before or after it does not matter.
  auto logged = [&](const std::string& part) {
    for (const std::string& l : lines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(logged(picture)) << "share line names " << picture;
  EXPECT_TRUE(logged("host: open store page: https://example.invalid/more"));
  EXPECT_TRUE(logged("AdColony ad Available"));
  // The event log has the calls whatever the bridge.
  const auto calls = h.hostCalls();
  // Two, not three: the ad callback comes from the host and shows a message box, which is logged
  // as its own kind of event. The calls are listed in the order they were made.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].method, "SaveImageAndroidJNI");
  EXPECT_EQ(calls[1].method, "openURL");
  EXPECT_EQ(h.eventsOf("message_box").size(), 1u);
}

TEST(Bridge, NullBridgeFallsBackToRecording) {
  headless::Harness h(noLaunch());
  setHostBridge(nullptr);
  demoClass::ShowFullScreenAd();  // must not crash
  // The pointer form of dynamic_cast yields null for another bridge type, where the reference form
  // would throw. The single recorded call then shows that the fallback was already in place when
  // the ad was requested.
  auto* recorder = dynamic_cast<RecordingHostBridge*>(&hostBridge());
  ASSERT_NE(recorder, nullptr);
  EXPECT_EQ(recorder->calls.size(), 1u);
}

}  // namespace
