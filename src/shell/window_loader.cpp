/*
 * Hands the window module the program's services as plain callbacks and loads that module from
 * beside the running executable. windowHooksFor wraps the bridge dispatcher, the embedded file
 * list and the JSON encoder in lambdas and copies the remaining hooks. openWindow opens the shared
 * object, looks up its entry symbol, and passes that symbol those hooks and the options.
 */
#include "shell/window_loader.hpp"

#include <dlfcn.h>

#include <filesystem>

#include "core/json_body.hpp"
#include "net/static_files.hpp"
#include "shell/embedded_assets.hpp"

namespace brivex::shell {

namespace {
constexpr const char* kModuleFile = "brivex-window.so";
}  // namespace

WindowHooks windowHooksFor(const ShellHooks& hooks) {
  WindowHooks w;
  const BridgeDispatcher* bridge = hooks.bridge;
  w.call = [bridge](const std::string& op, const std::string& args, std::string& out) {
    auto r = bridge->call(op, args);
    // Both outcomes fill out: the result text on success, the encoded failure body otherwise. The
    // return value then tells the page whether to resolve or reject.
    out = r ? std::move(*r) : encodeBridgeFailure(r.error()).body;
    return r.has_value();
  };
  w.asset = [](std::string_view path) -> std::optional<WindowAsset> {
    for (const auto& f : embeddedFiles()) {
      if (f.path == path) return WindowAsset{f.bytes, net::contentTypeFor(f.path)};
    }
    return std::nullopt;
  };
  w.quote = [](const std::string& text) { return encodeJSON(nlohmann::json(text)); };
  w.startup = hooks.startup;
  w.post = hooks.post;
  w.onShutdown = hooks.onShutdown;
  return w;
}

std::string windowModulePath() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // When the link cannot be read, the bare name is used, and dlopen then searches the usual
  // library paths.
  if (ec) return kModuleFile;
  return (exe.parent_path() / kModuleFile).string();
}

Result<std::unique_ptr<WindowModule>> openWindow(const ShellHooks& hooks, WindowOptions options) {
  const std::string path = windowModulePath();
  // RTLD_NOW: a module that does not fit this program fails here, not later
  // in the middle of a call.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = ::dlerror();
    return fail(std::string("pencere modülü yüklenemedi: ") + (why ? why : path));
  }
  auto entry = reinterpret_cast<WindowModuleEntry>(::dlsym(handle, kWindowModuleEntry));
  if (!entry) {
    return fail("pencere modülü yüklenemedi: " + path + ": " + kWindowModuleEntry + " yok");
  }
  return std::unique_ptr<WindowModule>(entry(windowHooksFor(hooks), std::move(options)));
}

}  // namespace brivex::shell
