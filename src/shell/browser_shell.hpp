#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/error.hpp"
#include "shell/shell_options.hpp"

namespace brivex::shell {

// Serves the embedded interface and the bridge on 127.0.0.1 only:
//   GET  /…                         the interface files
//   POST /bridge/<Operation>        JSON array of arguments → 200 result |
//                                   400 {"error": text}; X-Brivex-Token required (403)
//   GET  /bridge/events?token=…     WebSocket; one {"name","payload"} message per event
// When listening, prints "UI: http://127.0.0.1:PORT/?token=TOKEN" to standard
// output. run() returns when stop() is called or SIGINT/SIGTERM arrives,
// after the server has stopped accepting and answered the calls in flight.
class BrowserShell {
 public:
  BrowserShell(ShellHooks hooks, uint16_t port);
  ~BrowserShell();

  // Blocks until stopped. Fails when the port cannot be bound.
  [[nodiscard]] Status run();
  // Ends the context and makes run() return (any thread).
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace brivex::shell
