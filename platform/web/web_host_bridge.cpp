// The page's host bridge: each call of the game into the host goes to the
// page's script (page.js, `host.call`), which decides what a browser does
// with it: links behind a grown-ups' gate, the share picture as a share or a
// download, advertisements as a console line. Message boxes appear over the
// canvas (or, in a scripted run, only in the console, so nothing covers the
// frames a test compares).
#include <emscripten.h>

#include "app/host_bridge.h"
#include "engine/data/files.h"
#include "platform/web/web_host.h"

namespace {

// clang-format off
EM_JS(void, tl_page_host_call, (const char* method, const char* arg, const char* path), {
  Module.tideluneHost.call(UTF8ToString(method), arg ? UTF8ToString(arg) : null, UTF8ToString(path));
});
EM_JS(void, tl_page_message_box, (const char* title, const char* text, int shown), {
  Module.tideluneHost.messageBox(UTF8ToString(title), UTF8ToString(text), !!shown);
});
// clang-format on

class WebHostBridge : public HostBridge {
 public:
  explicit WebHostBridge(bool showMessageBoxes) : show_(showMessageBoxes) {}

  void callStatic(const std::string& classPath, const std::string& method, const std::string& signature,
                  const std::optional<std::string>& arg) override {
    // The share call names a file of the writable folder: give the page its path.
    const std::string path =
        method == "SaveImageAndroidJNI" ? reef::Files::instance().getWritablePath() + arg.value_or(kSharePictureName)
                                        : "";
    tl_page_host_call(method.c_str(), arg ? arg->c_str() : nullptr, path.c_str());
  }

  void messageBox(const std::string& title, const std::string& text) override {
    tl_page_message_box(title.c_str(), text.c_str(), show_ ? 1 : 0);
  }

 private:
  bool show_;
};

}  // namespace

namespace web {

std::unique_ptr<HostBridge> makeWebHostBridge(bool showMessageBoxes) {
  return std::make_unique<WebHostBridge>(showMessageBoxes);
}

}  // namespace web
