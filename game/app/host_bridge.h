// Calls into the host activity (static Java methods) and the host's callbacks
// into the game. The backend is chosen by the host: recording (tests), desktop
// (event log, message boxes) and Android JNI. Every call also reaches the event
// log as a "host" event with the Java method name.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class HostBridge {
 public:
  virtual ~HostBridge() = default;
  /// A static Java method: class path, method name, JNI signature, optional
  /// string argument. A method that cannot be found is a no-op.
  virtual void callStatic(const std::string& classPath, const std::string& method,
                          const std::string& signature, const std::optional<std::string>& arg) = 0;
  /// A message box (title, text).
  virtual void messageBox(const std::string& title, const std::string& text) = 0;
};

/// The bridge in use (a recording one until the host installs another).
HostBridge& hostBridge();
void setHostBridge(std::unique_ptr<HostBridge> bridge);

/// Java class paths of the host side.
inline constexpr const char* kHostActivityClass = "com/quillaby/tidelune/tidelune";
inline constexpr const char* kEngineActivityClass = "com/quillaby/tidelune/EngineActivity";
inline constexpr const char* kAndroidJNIClass = "com/quillaby/tidelune/AndroidJNI";
/// Signature of the host activity's instance-returning methods.
inline constexpr const char* kHostInstanceSignature = "()Lcom/quillaby/tidelune/tidelune;";
/// The picture handed to the share sheet, in the writable directory.
inline constexpr const char* kSharePictureName = "Image_Save.png";

/// Keeps the calls and message boxes in memory, the latest kKept of each;
/// does nothing else (tests and headless runs).
class RecordingHostBridge : public HostBridge {
 public:
  /// Past this many, the older half is let go: a long headless run makes a
  /// host call every 30 simulated seconds or so, and keeping them all was
  /// most of its memory growth.
  static constexpr size_t kKept = 10000;
  struct Call {
    std::string classPath, method, signature;
    std::optional<std::string> arg;
  };
  void callStatic(const std::string& classPath, const std::string& method,
                  const std::string& signature, const std::optional<std::string>& arg) override;
  void messageBox(const std::string& title, const std::string& text) override;

  std::vector<Call> calls;
  std::vector<std::pair<std::string, std::string>> messageBoxes;  ///< (title, text).
};

/// Desktop player: logs each call in words (the share call with the picture's
/// full path) and shows message boxes over `sdlWindow` (an SDL_Window*); with
/// no window a message box becomes a log line. The main screen's back key
/// calls `quit` once a "Quit?" box over the window is answered with Quit, or at
/// once without a window; `quit` returns whether the run ends (a script may
/// have answered the question with keep playing).
std::unique_ptr<HostBridge> makeDesktopHostBridge(void* sdlWindow, std::function<bool()> quit = {});

/// The game's calls into the host.
class demoClass {
 public:
  static void ZELPromotion_HideMoreButton();
  /// "mainScreenTrue" when show is true; false asks nothing of the host.
  static void ZELPromotion_ShowHomeScreenPopup(bool show);
  static void MainScreenBackKey();          ///< "getInstance".
  static void My_LanguageCodeIs(int n);      ///< Sends n as decimal text.
  static void ShowFullScreenAd();
  static void OpenURL(const std::string& link);
  static void Open_Share_Sheet();           ///< Sends "Image_Save.png".
};

/// The host's callbacks (delivered on the main thread between frames).
/// ScalePixels = parsed text + 1 and IsScaleWithAnimation = true; null reads
/// as no digits.
void hostScaleMyView(const char* text);
void hostSaveShareCallback();
void hostIsAdColonyAdAvailable();
void hostAdColonyVideoShown();
/// Runs the callback of that name ("ScaleMyView" takes `text`, the others
/// nothing); false for an unknown name. Test hosts and the player use it.
bool hostCallbackByName(const std::string& name, const char* text);
/// The ScaleMyView text rule: optional sign and leading digits, 0 when none;
/// saturates instead of overflowing.
int parseScaleText(const char* text);

/// Shows a message box through the bridge and logs it as "message_box".
void showHostMessageBox(const std::string& title, const std::string& text);
