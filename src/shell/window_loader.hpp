#pragma once

#include <memory>
#include <string>

#include "core/error.hpp"
#include "shell/shell_options.hpp"
#include "shell/window_hooks.hpp"

namespace brivex::shell {

// The program's side of the window module: the hooks it hands over (bridge
// calls, the embedded interface files, the JSON encoder) and the loading of
// brivex-window.so from the directory of the running executable. Only the
// window shell loads GTK and WebKitGTK; the browser and headless shells
// never map them.
WindowHooks windowHooksFor(const ShellHooks& hooks);

// Directory of the running executable joined with the module's file name.
std::string windowModulePath();

// Loads the module (once per process; it stays loaded) and creates the
// window. Error: "pencere modülü yüklenemedi: <path>: <reason>".
[[nodiscard]] Result<std::unique_ptr<WindowModule>> openWindow(const ShellHooks& hooks,
                                                               WindowOptions options = {});

}  // namespace brivex::shell
