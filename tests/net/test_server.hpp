#pragma once
// Starts a net::Server on an ephemeral loopback port for one test.

#include <gtest/gtest.h>

#include <memory>

#include "net/server.hpp"

namespace brivex::testing {

class RunningServer {
 public:
  explicit RunningServer(net::Router router, int threads = 4, int ioThreads = 2) {
    net::ServerOptions options;
    options.address = "127.0.0.1";
    options.port = 0;
    options.threads = threads;
    options.ioThreads = ioThreads;
    server_ = std::make_unique<net::Server>(options, std::move(router));
    auto st = server_->listen();
    // EXPECT is used rather than ASSERT because gtest's fatal assertions cannot be used inside a
    // constructor.
    EXPECT_TRUE(st.has_value()) << (st ? "" : st.error().message());
    server_->start();
  }
  ~RunningServer() { server_->stop(); }
  uint16_t port() const { return server_->port(); }
  void stop() { server_->stop(); }

 private:
  std::unique_ptr<net::Server> server_;
};

}  // namespace brivex::testing
