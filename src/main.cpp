// Program entry: reads the launch options, composes the application and
// runs the chosen shell until it is closed.
//   --shell=window|browser|headless   default: window when a display exists
//   --ui-port=N                       browser shell port (default: a free one)
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <charconv>
#include <condition_variable>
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
#include "core/log.hpp"
#include "shell/browser_shell.hpp"
#include "shell/window_loader.hpp"

namespace {

int gStopPipe[2] = {-1, -1};

// What a stop request does, once the running shell has said how to stop it.
// A request that comes before that is kept and carried out when it does.
// The hook runs under the lock, so set(nullptr) returns only when it is no
// longer running (it refers to the shell's locals).
class StopHook {
 public:
  void set(std::function<void()> fn) {
    std::lock_guard lock(mu_);
    fn_ = std::move(fn);
    if (requested_ && fn_) fn_();
  }
  void request() {
    std::lock_guard lock(mu_);
    requested_ = true;
    if (fn_) fn_();
  }

 private:
  std::mutex mu_;
  std::function<void()> fn_;
  bool requested_ = false;
};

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
  hooks.post = [&app](std::function<void()>&& task) { return app.tasks().Post(std::move(task)); };
  // The "offline" report has a short time-out of its own at shutdown.
  hooks.onShutdown = [&app] { app.waitShutdownReport(std::chrono::milliseconds(2500)); };

  StopHook stop;
  // Joined before main returns: the end of a shell wakes it with a byte of
  // its own.
  std::thread stopWaiter([&stop] {
    char byte = 0;
    while (::read(gStopPipe[0], &byte, 1) < 0 && errno == EINTR) {
    }
    stop.request();
  });

  brivex::Status result;
  if (launch.shell == "window") {
    // The window shell is a module of its own: only this choice loads GTK
    // and WebKitGTK into the process.
    auto window = brivex::shell::openWindow(hooks);
    if (!window) {
      result = std::unexpected(window.error());
    } else {
      brivex::shell::WindowModule* w = window->get();
      stop.set([w] { w->stop(); });
      if (std::string err = w->run(); !err.empty()) result = brivex::fail(err);
      stop.set(nullptr);
      // While the window still exists: its pending calls and events refer to it.
      app.shutdown();
    }
  } else if (launch.shell == "browser") {
    brivex::shell::BrowserShell browser(hooks, launch.uiPort);
    stop.set([&browser] { browser.stop(); });
    result = browser.run();
    stop.set(nullptr);
    // While the shell still exists: the hub hands events to its page.
    app.shutdown();
  } else {
    // Headless: start-up (the waiter server included) and nothing else.
    auto ctx = std::make_shared<brivex::ShellContext>();
    std::mutex doneMu;
    std::condition_variable doneCv;
    bool done = false;
    stop.set([&] {
      std::lock_guard l(doneMu);
      done = true;
      doneCv.notify_all();
    });
    app.startup(ctx);
    {
      std::unique_lock lock(doneMu);
      doneCv.wait(lock, [&] { return done; });
    }
    stop.set(nullptr);
    ctx->end();
    hooks.onShutdown();
  }
  // Stops the waiter server (answering what it is handling), lets queued
  // print jobs finish or journals them, closes the database; a no-op when a
  // shell above did it already.
  app.shutdown();

  const char wake = 0;
  [[maybe_unused]] ssize_t n = ::write(gStopPipe[1], &wake, 1);
  stopWaiter.join();

  int status = 0;
  if (!result) {
    std::fprintf(stderr, "Error: %s\n", result.error().message().c_str());
    status = 1;
  }
  brivex::logLine("Brivex kapandı");
  std::fflush(nullptr);
  return status;
}
