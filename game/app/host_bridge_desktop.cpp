// The desktop player's host: there is no Java side, so each call becomes one
// log line saying what the host would have done.
#include <SDL.h>

#include "app/host_bridge.h"
#include "engine/base/event_log.h"
#include "engine/data/files.h"

namespace {

class DesktopHostBridge : public HostBridge {
 public:
  explicit DesktopHostBridge(void* window) : window_(static_cast<SDL_Window*>(window)) {}

  void callStatic(const std::string& classPath, const std::string& method,
                  const std::string& signature, const std::optional<std::string>& arg) override {
    if (method == "SaveImageAndroidJNI") {
      // The share sheet would get the saved picture; say where it is.
      const std::string path = reef::Files::instance().getWritablePath() + arg.value_or(kSharePictureName);
      reef::logMessage("host: share picture " + path);
      return;
    }
    std::string line = "host: " + classPath + "." + method + signature;
    if (arg) line += " \"" + *arg + "\"";
    reef::logMessage(line);
  }

  void messageBox(const std::string& title, const std::string& text) override {
    if (window_ &&
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, title.c_str(), text.c_str(), window_) == 0)
      return;
    reef::logMessage("host: message box \"" + title + "\": " + text);
  }

 private:
  SDL_Window* window_;
};

}  // namespace

std::unique_ptr<HostBridge> makeDesktopHostBridge(void* sdlWindow) {
  return std::make_unique<DesktopHostBridge>(sdlWindow);
}
