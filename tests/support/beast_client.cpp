/*
 * Blocking test clients built on Boost.Beast's asynchronous calls. Each connection owns an
 * io_context; every call starts one async operation whose handler writes into locals captured by
 * reference, then restarts and runs the context until that work ends or a time limit passes, and
 * only then reads those locals. HttpConnection can send several requests over one stream, while
 * httpRequest opens a connection for a single one. WsClient adds connect, read, write, close and
 * drop, and toError maps Beast and Asio codes onto ClientError kinds.
 */
#include "net/beast_client.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <stdexcept>
#include <strings.h>

namespace brivex::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace bws = boost::beast::websocket;
using tcp = asio::ip::tcp;

namespace {

// A success code gives a default-constructed ClientError. Time-outs are tested first, then close,
// end of stream and reset; any other code is kOther with the library's message.
ClientError toError(const beast::error_code& ec) {
  if (!ec) return {};
  using K = ClientError::Kind;
  K kind = K::kOther;
  if (ec == asio::error::timed_out || ec == beast::error::timeout) kind = K::kTimedOut;
  else if (ec == bws::error::closed) kind = K::kClosed;
  else if (ec == asio::error::eof || ec == http::error::end_of_stream) kind = K::kEof;
  else if (ec == asio::error::connection_reset) kind = K::kReset;
  return ClientError(kind, ec.message());
}

template <class Fields>
HeaderList headersOf(const Fields& fields) {
  HeaderList out;
  for (const auto& f : fields) out.emplace_back(std::string(f.name_string()), std::string(f.value()));
  return out;
}

}  // namespace

// The first header whose name matches case-insensitively wins. A missing header gives "", which
// has() tells apart from an empty value.
std::string HttpReply::header(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    if (k.size() == name.size() && strncasecmp(k.data(), name.data(), k.size()) == 0) return v;
  }
  return {};
}

bool HttpReply::has(std::string_view name) const {
  for (const auto& h : headers) {
    if (h.first.size() == name.size() && strncasecmp(h.first.data(), name.data(), name.size()) == 0) return true;
  }
  return false;
}

struct HttpConnection::Impl {
  asio::io_context ioc;
  beast::tcp_stream stream{ioc};
  beast::flat_buffer buffer;
};

HttpConnection::HttpConnection(uint16_t port) : impl_(std::make_unique<Impl>()) {
  // Connects without an error_code, so a refused or timed-out connection throws from the
  // constructor.
  impl_->stream.expires_after(10s);
  impl_->stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
}

HttpConnection::~HttpConnection() = default;

HttpReply HttpConnection::request(const std::string& method, const std::string& target, const std::string& body,
                                  const HeaderList& headers) {
  Impl& s = *impl_;
  http::request<http::string_body> req;
  req.method_string(method);
  req.target(target);
  req.version(11);
  req.set(http::field::host, "127.0.0.1");
  for (const auto& [k, v] : headers) req.set(k, v);
  // An empty POST still gets its body set, so prepare_payload adds Content-Length: 0.
  if (!body.empty() || method == "POST") {
    req.body() = body;
    req.prepare_payload();
  }
  bool head = method == "HEAD";
  bool done = false;
  beast::error_code result;
  http::response_parser<http::string_body> parser;
  parser.body_limit(64 * 1024 * 1024);
  // For HEAD the parser is told no body follows, or it would wait for Content-Length bytes that
  // never come.
  parser.skip(head);
  s.stream.expires_after(10s);
  http::async_write(s.stream, req, [&](beast::error_code ec, std::size_t) {
    if (ec) {
      result = ec;
      done = true;
      return;
    }
    http::async_read(s.stream, s.buffer, parser, [&](beast::error_code rec, std::size_t) {
      result = rec;
      done = true;
    });
  });
  // restart is needed because the previous run() left the context stopped. run() returns once the
  // read handler, or a failed write, leaves no work; the 10 s expiry makes a stalled step fail
  // with a timeout code.
  s.ioc.restart();
  s.ioc.run();
  // When done stayed false, result is still the empty code, so the message carries no reason.
  if (!done || result) throw std::runtime_error("http request failed: " + result.message());
  auto raw = parser.release();
  HttpReply reply;
  reply.status = static_cast<int>(raw.result_int());
  reply.body = raw.body();
  reply.headers = headersOf(raw);
  return reply;
}

// Reads one byte with a 5 s limit. It is true only on end of stream or reset; arriving data or the
// time-out gives false.
bool HttpConnection::closedByServer() {
  Impl& s = *impl_;
  beast::error_code result;
  char byte;
  s.stream.expires_after(5s);
  s.stream.async_read_some(asio::buffer(&byte, 1), [&](beast::error_code ec, std::size_t) { result = ec; });
  s.ioc.restart();
  s.ioc.run();
  return result == asio::error::eof || result == asio::error::connection_reset;
}

HttpReply httpRequest(uint16_t port, const std::string& method, const std::string& target, const std::string& body,
                      const HeaderList& headers) {
  HttpConnection c(port);
  return c.request(method, target, body, headers);
}

struct WsClient::Impl {
  asio::io_context ioc;
  bws::stream<beast::tcp_stream> ws{ioc};
};

WsClient::WsClient() : impl_(std::make_unique<Impl>()) {}
WsClient::~WsClient() = default;

ClientError WsClient::connect(uint16_t port, const std::string& target, HttpReply* refusal) {
  Impl& s = *impl_;
  beast::error_code ec;
  auto& lowest = beast::get_lowest_layer(s.ws);
  lowest.expires_after(10s);
  // The socket is opened and its receive buffer shrunk to 4096 bytes before connecting, so the
  // small size already applies while the connection is set up.
  if (smallReceiveBuffer) {
    auto& sock = lowest.socket();
    sock.open(tcp::v4(), ec);
    if (!ec) sock.set_option(asio::socket_base::receive_buffer_size(4096), ec);
    if (ec) return toError(ec);
  }
  lowest.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
  if (ec) return toError(ec);
  // The handshake is instead bounded by run_for(10s).
  lowest.expires_never();
  bws::response_type res;
  bool done = false;
  s.ws.async_handshake(res, "127.0.0.1", target, [&](beast::error_code hec) {
    ec = hec;
    done = true;
  });
  s.ioc.restart();
  s.ioc.run_for(10s);
  if (!done) return ClientError(ClientError::Kind::kTimedOut, "handshake timed out");
  // On refusal, res holds the server's HTTP answer, copied out for the caller.
  if (ec && refusal) {
    refusal->status = static_cast<int>(res.result_int());
    refusal->body = res.body();
    refusal->headers = headersOf(res);
  }
  // Pings handled inside later reads are counted. The handler captures this, so the client must
  // outlive its reads.
  s.ws.control_callback([this](bws::frame_type kind, beast::string_view) {
    if (kind == bws::frame_type::ping) ++pings;
  });
  return toError(ec);
}

std::optional<std::string> WsClient::read(std::chrono::milliseconds timeout) {
  Impl& s = *impl_;
  // Each call starts a fresh buffer, so the string is exactly one message.
  beast::flat_buffer buffer;
  bool done = false;
  beast::error_code ec;
  s.ws.async_read(buffer, [&](beast::error_code rec, std::size_t) {
    ec = rec;
    done = true;
  });
  s.ioc.restart();
  s.ioc.run_for(timeout);
  if (!done) {
    // Close rather than cancel: a read answering the server's pings may be
    // between two socket operations, and a cancel would miss the next one.
    beast::get_lowest_layer(s.ws).close();
    s.ioc.restart();
    s.ioc.run();
    lastError = ClientError(ClientError::Kind::kTimedOut, "read timed out");
    return std::nullopt;
  }
  lastError = toError(ec);
  if (ec) return std::nullopt;
  return beast::buffers_to_string(buffer.data());
}

websocket::close_reason WsClient::closeReason() const {
  const auto& r = impl_->ws.reason();
  return websocket::close_reason{static_cast<uint16_t>(r.code), std::string(r.reason.c_str())};
}

ClientError WsClient::write(const std::string& text) {
  Impl& s = *impl_;
  beast::error_code ec;
  bool done = false;
  s.ws.async_write(asio::buffer(text), [&](beast::error_code wec, std::size_t) {
    ec = wec;
    done = true;
  });
  s.ioc.restart();
  s.ioc.run_for(10s);
  return done ? toError(ec) : ClientError(ClientError::Kind::kTimedOut, "write timed out");
}

void WsClient::close(websocket::close_code code) {
  Impl& s = *impl_;
  // Sends a close frame and waits up to 5 s for the server's answer; the handler ignores any
  // error.
  s.ws.async_close(static_cast<bws::close_code>(static_cast<uint16_t>(code)), [&](beast::error_code) {});
  s.ioc.restart();
  s.ioc.run_for(5s);
}

void WsClient::drop() {
  beast::error_code ec;
  // Closes the TCP socket without a close frame, so the server sees an abrupt drop.
  beast::get_lowest_layer(impl_->ws).socket().close(ec);
}

}  // namespace brivex::testing
