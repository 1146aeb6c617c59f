// Program entry: reads the launch options, composes the application and
// runs the chosen shell until it is closed.
//   --shell=window|browser|headless   default: window when a display exists
//   --ui-port=N                       browser shell port (default: a free one)
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "app/app.hpp"
#include "app/bridge_dispatcher.hpp"
#include "shell/browser_shell.hpp"
#include "shell/window_loader.hpp"

namespace {

int gStopPipe[2] = {-1, -1};

struct LaunchOptions {
  std::string shell;
  uint16_t uiPort = 0;
};

bool hasDisplay() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}

bool parseArgs(int argc, char** argv, LaunchOptions& out, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg.starts_with("--shell=")) {
      out.shell = arg.substr(8);
      if (out.shell != "window" && out.shell != "browser" && out.shell != "headless") {
        error = "bilinmeyen kabuk: " + out.shell + " (window, browser, headless)";
        return false;
      }
    } else if (arg.starts_with("--ui-port=")) {
      std::string_view v = arg.substr(10);
      unsigned port = 0;
      auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), port);
      if (ec != std::errc() || p != v.data() + v.size() || port > 65535) {
        error = "geçersiz port: " + std::string(v);
        return false;
      }
      out.uiPort = static_cast<uint16_t>(port);
    } else if (arg == "--help" || arg == "-h") {
      std::fprintf(stdout, "Kullanım: brivex [--shell=window|browser|headless] [--ui-port=N]\n");
      std::exit(0);
    } else {
      error = "bilinmeyen seçenek: " + std::string(arg);
      return false;
    }
  }
  if (out.shell.empty()) out.shell = hasDisplay() ? "window" : "browser";
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  LaunchOptions launch;
  std::string error;
  if (!parseArgs(argc, argv, launch, error)) {
    std::fprintf(stderr, "Error: %s\n", error.c_str());
    return 2;
  }

  // Libraries start threads before main (the script engine does), so a
  // blocked mask would not cover them: a handler that writes to a pipe
  // catches SIGINT/SIGTERM in whichever thread they land, and the waiter
  // below closes the shell in an orderly way.
  if (::pipe2(gStopPipe, O_CLOEXEC) != 0) {
    std::fprintf(stderr, "Error: %s\n", std::strerror(errno));
    return 1;
  }
  struct sigaction onStop {};
  onStop.sa_handler = [](int) {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(gStopPipe[1], &byte, 1);
  };
  sigemptyset(&onStop.sa_mask);
  sigaction(SIGINT, &onStop, nullptr);
  sigaction(SIGTERM, &onStop, nullptr);
  signal(SIGPIPE, SIG_IGN);

  brivex::App app;
  brivex::BridgeDispatcher bridge;
  app.registerBridge(bridge);

  brivex::shell::ShellHooks hooks;
  hooks.bridge = &bridge;
  hooks.startup = [&app](std::shared_ptr<brivex::ShellContext> ctx) { app.startup(std::move(ctx)); };
  // The "offline" report runs on its own task; give it its request time-out.
  hooks.onShutdown = [&app] { app.waitShutdownReport(std::chrono::seconds(11)); };

  std::mutex stopMu;
  std::function<void()> stop;
  std::thread([&] {
    char byte = 0;
    while (::read(gStopPipe[0], &byte, 1) < 0 && errno == EINTR) {
    }
    std::lock_guard lock(stopMu);
    if (stop) stop();
  }).detach();

  brivex::Status result;
  if (launch.shell == "window") {
    // The window shell is a module of its own: only this choice loads GTK
    // and WebKitGTK into the process.
    auto window = brivex::shell::openWindow(hooks);
    if (!window) {
      result = std::unexpected(window.error());
    } else {
      brivex::shell::WindowModule* w = window->get();
      {
        std::lock_guard lock(stopMu);
        stop = [w] { w->stop(); };
      }
      if (std::string err = w->run(); !err.empty()) result = brivex::fail(err);
    }
  } else if (launch.shell == "browser") {
    brivex::shell::BrowserShell browser(hooks, launch.uiPort);
    {
      std::lock_guard lock(stopMu);
      stop = [&browser] { browser.stop(); };
    }
    result = browser.run();
  } else {
    // Headless: start-up (the waiter server included) and nothing else.
    auto ctx = std::make_shared<brivex::ShellContext>();
    std::mutex doneMu;
    std::condition_variable doneCv;
    bool done = false;
    {
      std::lock_guard lock(stopMu);
      stop = [&] {
        std::lock_guard l(doneMu);
        done = true;
        doneCv.notify_all();
      };
    }
    app.startup(ctx);
    std::unique_lock lock(doneMu);
    doneCv.wait(lock, [&] { return done; });
    ctx->end();
    hooks.onShutdown();
  }
  {
    std::lock_guard lock(stopMu);
    stop = nullptr;
  }
  int status = 0;
  if (!result) {
    std::fprintf(stderr, "Error: %s\n", result.error().message().c_str());
    status = 1;
  }
  // Background tasks (hub loop, waiter server, printing) run to the end of
  // the process; ending without destructors keeps them from touching torn-down
  // objects. SQLite's write-ahead log is durable without an explicit close.
  std::fflush(nullptr);
  std::_Exit(status);
}
