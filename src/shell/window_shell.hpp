#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/error.hpp"
#include "shell/shell_options.hpp"

namespace brivex::shell {

// The fixed window of the desktop program.
struct WindowOptions {
  std::string title = "Brivex - Restoran Otomasyon Sistemi";
  int width = 1280;
  int height = 800;
  int minWidth = 1024;
  int minHeight = 700;
  // Red, green, blue 0–255 and alpha 0–1.
  int red = 18, green = 18, blue = 18;
  double alpha = 1.0;
};

// A GTK 3 window with a WebKitGTK view showing the embedded interface from
// app://brivex/. The page calls operations with
//   window.webkit.messageHandlers.brivex.postMessage({op, args})
// which resolves with the result or rejects with the error text; each call
// runs on a worker thread and is answered on the GTK thread. Events reach
// the page as window.__brivexEvent(name, payload). Closing the window ends
// the context and run() returns. Only one window shell per process.
class WindowShell {
 public:
  // Called on the GTK thread once the page has finished loading; receives
  // the WebKitWebView* (the desktop smoke test drives the page through it).
  using LoadedHook = std::function<void(void* webView)>;

  WindowShell(ShellHooks hooks, WindowOptions options = {});
  ~WindowShell();

  // Fails when no display can be opened. Blocks until the window closes.
  [[nodiscard]] Status run();
  // Closes the window from any thread.
  void stop();

  void setLoadedHook(LoadedHook hook);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace brivex::shell
