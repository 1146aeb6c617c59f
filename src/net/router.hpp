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

// Exact-path routing: "/api/orders" and "/api/orders/" are different paths;
// the query is not part of the match. Every other path goes to the fallback
// (404 text "404 page not found" when none is set). Configure before the
// server starts; lookups afterwards are read-only and thread-safe.
class Router {
 public:
  void handle(std::string path, Handler handler);
  void setFallback(Handler handler);

  // Runs the matching handler (or the fallback) for req.
  void dispatch(const Request& req, Response& res) const;

 private:
  std::unordered_map<std::string, Handler> routes_;
  Handler fallback_;
};

}  // namespace brivex::net
