#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/bridge_dispatcher.hpp"
#include "app/shell_context.hpp"

namespace brivex::shell {

// What every shell needs from the program: the operations the page calls and
// the start-up hook it runs (on a task of its own) with the shell's context.
struct ShellHooks {
  const BridgeDispatcher* bridge = nullptr;
  std::function<void(std::shared_ptr<ShellContext>)> startup;
  // Queues a task on the program's runner: false when it refuses (stopping
  // or full), and the task is then left with the caller. Empty: the shell
  // uses a thread of its own, joined before run() returns.
  std::function<bool(std::function<void()>&&)> post;
  // Called after the context has ended, before the shell returns (the
  // program waits here, bounded, for the "offline" report).
  std::function<void()> onShutdown;
};

}  // namespace brivex::shell
