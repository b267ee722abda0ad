// The web page's host: the game compiled to WebAssembly, drawing into the
// page's canvas through SDL2's WebGL renderer. It runs the desktop player's
// session (resource root, writable folder, settings, seed, audio, event log)
// and script language, so a script and seed give the same event log here as in
// the headless player. The page's script (site/page.js) loads the pack, mounts
// the persisted folder and turns the browser's input into the calls below.
#pragma once

#include <memory>

class HostBridge;

namespace web {

/// The host bridge that hands the game's host calls to the page.
/// `showMessageBoxes`: message boxes over the canvas (else console lines).
std::unique_ptr<HostBridge> makeWebHostBridge(bool showMessageBoxes);

}  // namespace web
