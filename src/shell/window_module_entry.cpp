// The window module's one exported symbol, looked up by name with dlsym
// (see window_loader.cpp).
#include "shell/window_shell.hpp"

extern "C" __attribute__((visibility("default"))) brivex::shell::WindowModule* brivex_window_open(
    brivex::shell::WindowHooks hooks, brivex::shell::WindowOptions options) {
  return new brivex::shell::WindowShell(std::move(hooks), std::move(options));
}
