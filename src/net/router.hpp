#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "net/http_message.hpp"

namespace brivex::net {

// Fills `res` for `req`. Runs on a server thread; may block (database work)
// without stalling other connections, as long as fewer handlers block at once
// than the server has threads.
using Handler = std::function<void(const Request& req, Response& res)>;

// Answers on the connection's I/O thread when it can without blocking (an
// answer already in memory) and returns true; returns false, leaving `res`
// untouched, to send the request on to the route's Handler. Must never wait
// for the database or a lock held across one.
using QuickHandler = std::function<bool(const Request& req, Response& res)>;

// Exact-path routing: "/api/orders" and "/api/orders/" are different paths;
// the query is not part of the match. Every other path goes to the fallback
// (404 text "404 page not found" when none is set). Configure before the
// server starts; lookups afterwards are read-only and thread-safe.
class Router {
 public:
  void handle(std::string path, Handler handler, QuickHandler quick = {});
  void setFallback(Handler handler);

  // Runs the matching handler (or the fallback) for req.
  void dispatch(const Request& req, Response& res) const;
  // Runs the route's quick handler, if it has one; true when it answered.
  bool tryQuick(const Request& req, Response& res) const;

 private:
  struct Route {
    Handler handler;
    QuickHandler quick;
  };
  std::unordered_map<std::string, Route> routes_;
  Handler fallback_;
};

}  // namespace brivex::net
