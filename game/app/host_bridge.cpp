/*
 * Carries calls from the game to its host and callbacks from the host into the game. Outgoing
 * demoClass calls pass through callHost, which logs them and then forwards them to the one bridge
 * held in bridgeSlot. Incoming callbacks run directly or by name through hostCallbackByName. A new
 * scale is left in two globals for the layers to pick up on a later frame, while the advertisement
 * flag goes to the settings store.
 */
#include "app/host_bridge.h"

#include <climits>
#include <cstdint>
#include <string>

#include "app/globals.h"
#include "engine/base/event_log.h"
#include "engine/storage/settings.h"

namespace {

// The local static is built on first use, so a bridge exists before the host installs one.
// Returning a reference lets setHostBridge replace it in place.
std::unique_ptr<HostBridge>& bridgeSlot() {
  static std::unique_ptr<HostBridge> bridge = std::make_unique<RecordingHostBridge>();
  return bridge;
}

// Every call is logged as a "host" event, then handed to the bridge in use.
void callHost(const char* classPath, const char* method, const char* signature,
              const std::optional<std::string>& arg = std::nullopt) {
  std::vector<std::pair<std::string, reef::EventValue>> fields{{"method", std::string(method)}};
  // An absent argument adds no field at all, which keeps it distinct from an empty string in the
  // log.
  if (arg) fields.emplace_back("arg", *arg);
  reef::EventLog::instance().emit("host", std::move(fields));
  hostBridge().callStatic(classPath, method, signature, arg);
}

}  // namespace

void RecordingHostBridge::callStatic(const std::string& classPath, const std::string& method,
                                     const std::string& signature,
                                     const std::optional<std::string>& arg) {
  // With 10000 calls stored, the next one first drops the oldest 5000 and leaves 5001, so an index
  // into calls does not stay valid over a long run.
  if (calls.size() >= kKept) calls.erase(calls.begin(), calls.begin() + kKept / 2);
  calls.push_back({classPath, method, signature, arg});
}

void RecordingHostBridge::messageBox(const std::string& title, const std::string& text) {
  if (messageBoxes.size() >= kKept) messageBoxes.erase(messageBoxes.begin(), messageBoxes.begin() + kKept / 2);
  messageBoxes.emplace_back(title, text);
}

HostBridge& hostBridge() { return *bridgeSlot(); }

void setHostBridge(std::unique_ptr<HostBridge> bridge) {
  // Null brings back a fresh recording bridge, so hostBridge can dereference the slot without a
  // check. The assignment destroys the previous bridge, and references obtained from hostBridge
  // before it must not be used afterwards.
  bridgeSlot() = bridge ? std::move(bridge) : std::make_unique<RecordingHostBridge>();
}

void demoClass::ZELPromotion_HideMoreButton() {
  callHost(kHostActivityClass, "hideMore", kHostInstanceSignature);
}

void demoClass::ZELPromotion_ShowHomeScreenPopup(bool show) {
  if (show) callHost(kHostActivityClass, "mainScreenTrue", kHostInstanceSignature);
}

void demoClass::MainScreenBackKey() {
  // The desktop bridge matches this method name to run its quit question, so the two must stay in
  // step.
  callHost(kHostActivityClass, "getInstance", kHostInstanceSignature);
}

void demoClass::My_LanguageCodeIs(int n) {
  callHost(kHostActivityClass, "call_multilang", "(Ljava/lang/String;)V", std::to_string(n));
}

void demoClass::ShowFullScreenAd() {
  callHost(kEngineActivityClass, "showInterstitialAd", "()V");
}

void demoClass::OpenURL(const std::string& link) {
  callHost(kEngineActivityClass, "openURL", "(Ljava/lang/String;)V", link);
}

void demoClass::Open_Share_Sheet() {
  callHost(kAndroidJNIClass, "SaveImageAndroidJNI", "(Ljava/lang/String;)V",
           std::string(kSharePictureName));
}

int parseScaleText(const char* text) {
  if (!text) return 0;
  const char* p = text;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  // Accumulate the magnitude and stop growing it at the limit, so any number
  // of digits is safe.
  const int64_t limit = negative ? -static_cast<int64_t>(INT_MIN) : INT_MAX;
  int64_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    // value is at most 2147483648 before this step, so ten times that plus a digit fits easily in
    // 64 bits.
    value = value * 10 + (*p - '0');
    if (value > limit) value = limit;
  }
  // The sign is applied in 64 bits because 2147483648 fits an int only once negated.
  return static_cast<int>(negative ? -value : value);
}

void hostScaleMyView(const char* text) {
  const int n = parseScaleText(text);
  // The sum is done in double, as INT_MAX + 1 would overflow an int. "-80" gives -79, but "-1"
  // gives 0, which no longer counts as negative and so picks the top edge.
  ScalePixels = static_cast<float>(static_cast<double>(n) + 1.0);
  IsScaleWithAnimation = true;
}

void hostSaveShareCallback() {}

void showHostMessageBox(const std::string& title, const std::string& text) {
  // Logged first, since a bridge's box may block until it is closed.
  reef::EventLog::instance().emit("message_box", {{"title", title}, {"text", text}});
  hostBridge().messageBox(title, text);
}

void hostIsAdColonyAdAvailable() {
  showHostMessageBox("AdColony ad Available", "AdColony ad Available");
  reef::Settings::instance().setBool("isAdColonyAdAvailable", true);
  reef::Settings::instance().flush();
}

void hostAdColonyVideoShown() {
  showHostMessageBox("AdColony Video Compelte", "AdColony Video Compelte");
  reef::Settings::instance().setBool("isAdColonyAdAvailable", false);
  reef::Settings::instance().flush();
}

bool hostCallbackByName(const std::string& name, const char* text) {
  if (name == "ScaleMyView")
    hostScaleMyView(text);
  else if (name == "saveShareCallback")
    hostSaveShareCallback();
  else if (name == "isAdColonyAdAvailable")
    hostIsAdColonyAdAvailable();
  else if (name == "AdColonyVideoShown")
    hostAdColonyVideoShown();
  else
    return false;
  return true;
}
