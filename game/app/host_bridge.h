// Calls into the host activity (static Java methods) and the host's callbacks
// into the game. The backend is chosen by the host: recording (tests), desktop
// (event log, message boxes) and Android JNI. Every call also reaches the event
// log as a "host" event with the Java method name.
#pragma once

#include <memory>
#include <optional>
#include <string>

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

/// The game's calls into the host.
class demoClass {
 public:
  static void ZELPromotion_HideMoreButton();
  static void ZELPromotion_ShowHomeScreenPopup(bool show);
  static void MainScreenBackKey();          ///< "getInstance".
  static void My_LanguageCodeIs(int n);
  static void ShowFullScreenAd();
  static void OpenURL(const std::string& link);
  static void Open_Share_Sheet();
};

/// The host's callbacks (delivered on the main thread between frames).
void hostScaleMyView(const char* text);
void hostSaveShareCallback();
void hostIsAdColonyAdAvailable();
void hostAdColonyVideoShown();
/// The ScaleMyView text rule: optional sign and leading digits, 0 when none;
/// saturates instead of overflowing.
int parseScaleText(const char* text);
