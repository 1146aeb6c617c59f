#pragma once
// Internal to net/: includes Beast. Other folders use websocket_connection.hpp.

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <memory>
#include <string>

#include "net/http_message.hpp"
#include "net/session_registry.hpp"
#include "net/websocket_connection.hpp"

namespace brivex::net {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace websocket = boost::beast::websocket;

class WebSocketSession final : public WebSocketConnection, public Closable {
 public:
  WebSocketSession(std::shared_ptr<asio::io_context> ioc, asio::ip::tcp::socket socket,
                   std::shared_ptr<SessionRegistry> registry);
  ~WebSocketSession() override;

  // Answers the upgrade request; `extra` headers go into the 101 response.
  // done(true, "") on success; on failure Beast has answered the request.
  void accept(http::request<http::string_body> req, Headers extra,
              std::function<void(bool ok, std::string error)> done);

  void setReadLimit(std::size_t bytes) override;
  void setReadDeadline(Clock::time_point deadline) override;
  void setWriteDeadline(Clock::time_point deadline) override;
  void setPongHandler(std::function<void()> onPong) override;
  void asyncRead(std::function<void(const WsError&, std::string)> done) override;
  void asyncWriteText(std::shared_ptr<const std::string> text,
                      std::function<void(const WsError&)> done) override;
  void asyncPing(std::function<void(const WsError&)> done) override;
  void asyncClose(uint16_t code, std::string reason, std::function<void(const WsError&)> done) override;
  void startTicker(Clock::duration period, std::function<void()> onTick) override;
  void stopTicker() override;
  void close() override;
  void post(std::function<void()> fn) override;
  std::string remoteAddress() const override { return remote_; }

  void shutdown() override { close(); }

  // Keeps the connection's place under the server's connection caps until
  // this session is gone.
  void holdSlot(std::shared_ptr<void> slot) { slot_ = std::move(slot); }

 private:
  std::shared_ptr<WebSocketSession> self();
  void closeNow();
  WsError mapError(const beast::error_code& ec, bool timedOut) const;
  void armTick();
  void armWriteTimer();

  std::shared_ptr<asio::io_context> ioc_;
  websocket::stream<beast::tcp_stream> ws_;
  asio::steady_timer readTimer_;
  asio::steady_timer writeTimer_;
  asio::steady_timer tickTimer_;
  std::shared_ptr<SessionRegistry> registry_;
  std::string remote_;
  beast::flat_buffer readBuffer_;
  Clock::time_point readDeadline_ = Clock::time_point::max();
  Clock::time_point writeDeadline_ = Clock::time_point::max();
  bool reading_ = false;
  bool writing_ = false;
  // The write timer stays armed across writes; it fires at writeTimerAt_
  // and then looks at the deadline in force.
  bool writeTimerArmed_ = false;
  Clock::time_point writeTimerAt_ = Clock::time_point::max();
  bool readTimedOut_ = false;
  bool writeTimedOut_ = false;
  bool closed_ = false;
  bool closingByUs_ = false;  // our close frame went out first
  std::function<void()> onPong_;
  std::function<void()> onTick_;
  Clock::duration tickPeriod_{};
  std::shared_ptr<void> slot_;
};

}  // namespace brivex::net
