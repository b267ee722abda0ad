// The desktop player's host: there is no Java side, so each call becomes one
// line saying in words what the host would have done (the event log keeps the
// exact method names). The main screen's back key asks whether to quit.
#include <SDL.h>

#include "app/host_bridge.h"
#include "engine/base/event_log.h"
#include "engine/data/files.h"

namespace {

// What the host would do for each call; the argument, when there is one,
// follows after ": ".
struct HostWords {
  const char* method;
  const char* words;
};
constexpr HostWords kHostWords[] = {
    {"call_multilang", "language number"},
    {"hideMore", "more-apps button hidden"},
    {"mainScreenTrue", "home-screen popup requested"},
    {"showInterstitialAd", "advertisement requested"},
    {"openURL", "open store page"},
    {"SaveImageAndroidJNI", "share picture"},
};

class DesktopHostBridge : public HostBridge {
 public:
  DesktopHostBridge(void* window, std::function<bool()> quit)
      : window_(static_cast<SDL_Window*>(window)), quit_(std::move(quit)) {}

  void callStatic(const std::string& classPath, const std::string& method,
                  const std::string& signature, const std::optional<std::string>& arg) override {
    if (method == "getInstance") {
      mainScreenBackKey();
      return;
    }
    std::optional<std::string> shown = arg;
    // The share sheet would get the saved picture: say where it is.
    if (method == "SaveImageAndroidJNI")
      shown = reef::Files::instance().getWritablePath() + arg.value_or(kSharePictureName);
    std::string line = "host: " + method;
    for (const HostWords& w : kHostWords)
      if (method == w.method) line = std::string("host: ") + w.words;
    if (shown) line += ": " + *shown;
    reef::logMessage(line);
  }

  void messageBox(const std::string& title, const std::string& text) override {
    if (window_ &&
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, title.c_str(), text.c_str(), window_) == 0)
      return;
    reef::logMessage("host: message box \"" + title + "\": " + text);
  }

 private:
  // The Android host shows its exit prompt here. With a window: a "Quit?"
  // box, whose Escape key keeps playing; without one (scripted and headless
  // runs), or when the box cannot be shown, the run ends at once, unless its
  // script answers keep playing.
  void mainScreenBackKey() {
    if (window_) {
      reef::logMessage("host: back key on the main screen: asking whether to quit");
      const SDL_MessageBoxButtonData buttons[] = {
          {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "Keep playing"},
          {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Quit"},
      };
      const SDL_MessageBoxData box{SDL_MESSAGEBOX_INFORMATION, window_, "Quit?", "Stop playing tidelune?",
                                   SDL_arraysize(buttons), buttons, nullptr};
      int chosen = -1;
      if (SDL_ShowMessageBox(&box, &chosen) == 0) {
        if (chosen == 1 && quit_) quit_();
        return;
      }
      reef::logMessage(std::string("host: cannot ask whether to quit (") + SDL_GetError() + "): quitting");
      if (quit_) quit_();
      return;
    }
    const bool quits = !quit_ || quit_();
    reef::logMessage(quits ? "host: back key on the main screen: quitting"
                           : "host: back key on the main screen: the script answers keep playing");
  }

  SDL_Window* window_;
  std::function<bool()> quit_;
};

}  // namespace

std::unique_ptr<HostBridge> makeDesktopHostBridge(void* sdlWindow, std::function<bool()> quit) {
  return std::make_unique<DesktopHostBridge>(sdlWindow, std::move(quit));
}
