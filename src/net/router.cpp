#include "net/router.hpp"

namespace brivex::net {

void Router::handle(std::string path, Handler handler) {
  routes_[std::move(path)] = std::move(handler);
}

void Router::setFallback(Handler handler) { fallback_ = std::move(handler); }

void Router::dispatch(const Request& req, Response& res) const {
  if (auto it = routes_.find(req.path); it != routes_.end()) {
    it->second(req, res);
    return;
  }
  if (fallback_) {
    fallback_(req, res);
    return;
  }
  res.setText(404, "404 page not found\n");
}

}  // namespace brivex::net
