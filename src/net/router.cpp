/*
 * Maps exact request paths to a handler and an optional quick handler, falling back to one handler
 * or a 404 text.
 */
#include "net/router.hpp"

namespace brivex::net {

void Router::handle(std::string path, Handler handler, QuickHandler quick) {
  // A second call for the same path replaces the earlier route.
  routes_[std::move(path)] = Route{std::move(handler), std::move(quick)};
}

void Router::setFallback(Handler handler) { fallback_ = std::move(handler); }

void Router::dispatch(const Request& req, Response& res) const {
  if (auto it = routes_.find(req.path); it != routes_.end()) {
    it->second.handler(req, res);
    return;
  }
  if (fallback_) {
    fallback_(req, res);
    return;
  }
  res.setText(404, "404 page not found\n");
}

bool Router::tryQuick(const Request& req, Response& res) const {
  auto it = routes_.find(req.path);
  // False when there is no route, no quick handler, or the quick handler declined.
  return it != routes_.end() && it->second.quick && it->second.quick(req, res);
}

}  // namespace brivex::net
