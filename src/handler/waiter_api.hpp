#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "core/error.hpp"
#include "handler/idempotency_store.hpp"
#include "net/router.hpp"
#include "ws/client.hpp"

namespace brivex {

class AuthService;
class MenuService;
class TableService;
class OrderService;
class PaymentService;
class OrderCommands;
class MenuCommands;
class DiscountCommands;
class Hub;
class ResponseCache;
class IdempotencyStore;
class IdempotencyRepository;
namespace net {
class Server;
}

// The first of "waiter-app/dist", "../waiter-app/dist", "../../waiter-app/dist"
// (from the working directory) that is a directory, else "waiter-app/dist".
std::filesystem::path findWaiterAppDir();

// The handhelds' HTTP API: PIN login, menu, tables and the order lifecycle
// under /api/, live events on /ws, and the waiter web application's files
// for every other path. Order changes go through the shared order commands
// (rule, change, audit row; events and printing after the commit), so a
// handheld and the desk take one path. Handlers keep no state; requests run
// concurrently.
class WaiterAPI {
 public:
  struct Services {
    std::shared_ptr<AuthService> auth;
    std::shared_ptr<MenuService> menu;
    std::shared_ptr<TableService> tables;
    std::shared_ptr<OrderService> orders;
    std::shared_ptr<PaymentService> payments;
    // Required: every order change is one of these commands.
    std::shared_ptr<OrderCommands> commands;
    // Moves on every database write (Database::DataVersion); when set, the
    // read-only lists are served from encoded bytes kept until it moves.
    std::function<int64_t()> dataVersion;
    // Where answers of Idempotency-Key requests outlive the program (24 h);
    // without it they are kept in memory only (10 minutes).
    std::shared_ptr<IdempotencyRepository> idempotencyKeys;
    // Marking items "tükendi" from the kitchen screen or a handheld; without
    // it that route answers 404.
    std::shared_ptr<MenuCommands> menuCommands;
    // Discounts and ikram; without it their routes answer 404.
    std::shared_ptr<DiscountCommands> discounts;
  };

  // Throws std::invalid_argument when `services.commands` or
  // `services.auth` is missing: a wiring mistake, caught at start-up.
  WaiterAPI(Services services, std::shared_ptr<Hub> hub, std::filesystem::path staticRoot = findWaiterAppDir());
  ~WaiterAPI();
  WaiterAPI(const WaiterAPI&) = delete;
  WaiterAPI& operator=(const WaiterAPI&) = delete;

  // The kitchen screen's board, answered on GET /api/kitchen/orders; left
  // empty, that route answers 404.
  std::function<Result<nlohmann::ordered_json>()> kitchenBoard;

  // Tests shorten the WebSocket timings; the product keeps the defaults.
  void setClientTiming(ClientTiming timing) { timing_ = timing; }
  // Tests lower the Idempotency-Key limits (the largest answer kept); call
  // before ListenAndServe.
  void setIdempotencyLimits(const IdempotencyStore::Limits& limits);

  // Every route of the API plus the static fallback.
  net::Router routes();

  // Listens on every interface (or `address`) at `port` and serves on the
  // server's own threads; returns at once. Logs "Garson API başlatıldı:
  // http://0.0.0.0:<port>" or, when the port cannot be opened, "Garson API
  // hatası: <cause>" and returns that error (the rest of the program goes on).
  [[nodiscard]] Status ListenAndServe(int port, const std::string& address = "0.0.0.0");
  // The bound port after ListenAndServe (useful with port 0).
  int port() const;
  // Stops the server (tests; the product never stops it).
  void Stop();

 private:
  Services services_;
  std::shared_ptr<Hub> hub_;
  std::filesystem::path staticRoot_;
  ClientTiming timing_;
  // Answers of POSTs that carried an Idempotency-Key (see runIdempotent).
  std::shared_ptr<IdempotencyStore> idempotency_;
  std::unique_ptr<net::Server> server_;
  std::unique_ptr<ResponseCache> cache_;
  // Closes the WebSockets of users and logins that end (AuthService).
  int sessionListener_ = 0;
};

}  // namespace brivex
