#pragma once

// What the window shell needs from the program, in plain library types only:
// the window shell is built as a module of its own (brivex-window.so, the
// only part of the program that links GTK and WebKitGTK) and reaches the
// program through these callbacks, never through its symbols.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/shell_context.hpp"

namespace brivex::shell {

// One interface file for the app:// scheme; the bytes are static storage.
struct WindowAsset {
  std::string_view bytes;
  std::string contentType;
};

struct WindowHooks {
  // Runs one bridge operation with its JSON argument array: true with the
  // result's JSON text, false with the failure body (encodeBridgeFailure),
  // which the page's promise is rejected with. Any thread.
  std::function<bool(const std::string& op, const std::string& argsJSON, std::string& out)> call;
  // The interface file at a URL path ("/index.html"), if there is one.
  std::function<std::optional<WindowAsset>(std::string_view path)> asset;
  // Turns text into a JSON string literal (the one encoder of the program).
  std::function<std::string(const std::string&)> quote;
  std::function<void(std::shared_ptr<ShellContext>)> startup;
  // The program's runner, where bridge calls and start-up run (see
  // ShellHooks::post).
  std::function<bool(std::function<void()>&&)> post;
  std::function<void()> onShutdown;
};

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

// The module's face: created by the module's entry point, driven by the
// program. run() returns the error text, empty on success.
class WindowModule {
 public:
  // Called on the GTK thread once the page has loaded, with the
  // WebKitWebView* (the desktop smoke test drives the page through it).
  using LoadedHook = std::function<void(void* webView)>;

  virtual ~WindowModule() = default;
  virtual std::string run() = 0;
  virtual void stop() = 0;
  virtual void setLoadedHook(LoadedHook hook) = 0;
};

// The module's one exported symbol.
inline constexpr const char* kWindowModuleEntry = "brivex_window_open";
using WindowModuleEntry = WindowModule* (*)(WindowHooks hooks, WindowOptions options);

}  // namespace brivex::shell
