#pragma once
// Small blocking HTTP and WebSocket clients for the network tests, with
// timeouts so a broken server fails a test instead of hanging it.

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace brivex::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

struct HttpReply {
  int status = 0;
  http::response<http::string_body> raw;
  std::string body;
  std::string header(std::string_view name) const {
    auto it = raw.find(name);
    return it == raw.end() ? std::string() : std::string(it->value());
  }
  bool has(std::string_view name) const { return raw.find(name) != raw.end(); }
};

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// One keep-alive HTTP connection.
class HttpConnection {
 public:
  explicit HttpConnection(uint16_t port) : stream_(ioc_) {
    stream_.expires_after(10s);
    stream_.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  }

  HttpReply request(const std::string& method, const std::string& target, const std::string& body = "",
                    const HeaderList& headers = {}) {
    http::request<http::string_body> req;
    req.method_string(method);
    req.target(target);
    req.version(11);
    req.set(http::field::host, "127.0.0.1");
    for (const auto& [k, v] : headers) req.set(k, v);
    if (!body.empty() || method == "POST") {
      req.body() = body;
      req.prepare_payload();
    }
    bool head = method == "HEAD";
    bool done = false;
    beast::error_code result;
    HttpReply reply;
    http::response_parser<http::string_body> parser;
    parser.body_limit(64 * 1024 * 1024);
    parser.skip(head);
    stream_.expires_after(10s);
    http::async_write(stream_, req, [&](beast::error_code ec, std::size_t) {
      if (ec) {
        result = ec;
        done = true;
        return;
      }
      http::async_read(stream_, buffer_, parser, [&](beast::error_code rec, std::size_t) {
        result = rec;
        done = true;
      });
    });
    ioc_.restart();
    ioc_.run();
    if (!done || result) throw std::runtime_error("http request failed: " + result.message());
    reply.raw = parser.release();
    reply.status = static_cast<int>(reply.raw.result_int());
    reply.body = reply.raw.body();
    return reply;
  }

  // True when the server has closed the connection (a read sees EOF).
  bool closedByServer() {
    beast::error_code result;
    char byte;
    stream_.expires_after(5s);
    stream_.async_read_some(asio::buffer(&byte, 1), [&](beast::error_code ec, std::size_t) { result = ec; });
    ioc_.restart();
    ioc_.run();
    return result == asio::error::eof || result == asio::error::connection_reset;
  }

 private:
  asio::io_context ioc_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
};

inline HttpReply httpRequest(uint16_t port, const std::string& method, const std::string& target,
                             const std::string& body = "", const HeaderList& headers = {}) {
  HttpConnection c(port);
  return c.request(method, target, body, headers);
}

// A WebSocket client whose reads time out.
class WsClient {
 public:
  WsClient() : ws_(ioc_) {}

  // Connects and performs the handshake; returns the error (empty on success)
  // and, on an HTTP refusal, the refusal's status and body.
  beast::error_code connect(uint16_t port, const std::string& target, HttpReply* refusal = nullptr) {
    beast::error_code ec;
    beast::get_lowest_layer(ws_).expires_after(10s);
    if (smallReceiveBuffer) {
      auto& sock = beast::get_lowest_layer(ws_).socket();
      sock.open(tcp::v4(), ec);
      if (!ec) sock.set_option(asio::socket_base::receive_buffer_size(4096), ec);
      if (ec) return ec;
    }
    beast::get_lowest_layer(ws_).connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
    if (ec) return ec;
    beast::get_lowest_layer(ws_).expires_never();
    websocket::response_type res;
    bool done = false;
    ws_.async_handshake(res, "127.0.0.1", target, [&](beast::error_code hec) {
      ec = hec;
      done = true;
    });
    ioc_.restart();
    ioc_.run_for(10s);
    if (!done) return asio::error::timed_out;
    if (ec && refusal) {
      refusal->status = static_cast<int>(res.result_int());
      refusal->body = res.body();
      refusal->raw = http::response<http::string_body>(res.result(), res.version(), res.body());
      for (const auto& f : res) refusal->raw.set(f.name_string(), f.value());
    }
    ws_.control_callback([this](websocket::frame_type kind, beast::string_view) {
      if (kind == websocket::frame_type::ping) ++pings;
    });
    return ec;
  }

  // One message, or nullopt with `lastError` set (closed, timeout …). After a
  // timeout the stream is unusable: Beast fails a cancelled WebSocket.
  std::optional<std::string> read(std::chrono::milliseconds timeout = 5000ms) {
    beast::flat_buffer buffer;
    bool done = false;
    beast::error_code ec;
    ws_.async_read(buffer, [&](beast::error_code rec, std::size_t) {
      ec = rec;
      done = true;
    });
    ioc_.restart();
    ioc_.run_for(timeout);
    if (!done) {
      // Close rather than cancel: a read answering the server's pings may be
      // between two socket operations, and a cancel would miss the next one.
      beast::get_lowest_layer(ws_).close();
      ioc_.restart();
      ioc_.run();
      lastError = asio::error::timed_out;
      return std::nullopt;
    }
    lastError = ec;
    if (ec) return std::nullopt;
    return beast::buffers_to_string(buffer.data());
  }

  bool sawCloseFrame() const { return lastError == websocket::error::closed; }
  websocket::close_reason closeReason() const { return ws_.reason(); }

  beast::error_code write(const std::string& text) {
    beast::error_code ec;
    bool done = false;
    ws_.async_write(asio::buffer(text), [&](beast::error_code wec, std::size_t) {
      ec = wec;
      done = true;
    });
    ioc_.restart();
    ioc_.run_for(10s);
    return done ? ec : asio::error::timed_out;
  }

  // Starts the closing handshake with `code` and waits for it to finish.
  void close(websocket::close_code code) {
    bool done = false;
    ws_.async_close(code, [&](beast::error_code) { done = true; });
    ioc_.restart();
    ioc_.run_for(5s);
  }

  // Drops the TCP connection without a close frame.
  void drop() {
    beast::error_code ec;
    beast::get_lowest_layer(ws_).socket().close(ec);
  }

  beast::error_code lastError;
  int pings = 0;
  // Set before connect: a small receive window makes a client that stops
  // reading back up quickly.
  bool smallReceiveBuffer = false;

 private:
  asio::io_context ioc_;
  websocket::stream<beast::tcp_stream> ws_;
};

}  // namespace brivex::testing
