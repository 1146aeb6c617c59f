#pragma once

#include <functional>
#include <memory>
#include <string>

#include "shell/window_hooks.hpp"

namespace brivex::shell {

// A GTK 3 window with a WebKitGTK view showing the embedded interface from
// app://brivex/. The page calls operations with
//   window.webkit.messageHandlers.brivex.postMessage({op, args})
// which resolves with the result or rejects with the error text; each call
// runs on the program's task runner and is answered on the GTK thread. Events reach
// the page as window.__brivexEvent(name, payload). Closing the window ends
// the context and run() returns. Only one window shell per process. Lives in
// the window module; the program reaches it through WindowModule.
class WindowShell : public WindowModule {
 public:
  WindowShell(WindowHooks hooks, WindowOptions options = {});
  ~WindowShell() override;

  // Fails ("ekran açılamadı …") when no display can be opened. Blocks until
  // the window closes.
  std::string run() override;
  // Closes the window from any thread.
  void stop() override;

  void setLoadedHook(LoadedHook hook) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace brivex::shell
