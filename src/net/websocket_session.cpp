/*
 * Implements WebSocketConnection on a Beast WebSocket stream over a TCP stream. Every public
 * method hands its work to the stream's executor (the connection's strand): by post, or by
 * dispatch on the write path so it runs in place when already there. All session state (closed_,
 * reading_, writing_, the timeout flags and the deadlines) is touched only on that strand.
 * Deadlines are steady_timers that set a timeout flag and call closeNow, which shuts the socket so
 * the pending Beast operation fails. mapError then turns the Beast code, the flags and the peer's
 * close reason into a WsError. accept registers the session with the registry; the destructor
 * removes it.
 */
#include "net/websocket_session.hpp"

#include "core/utf8.hpp"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <fmt/format.h>

namespace brivex::net {

namespace {

// An unlisted code yields an empty name, so closeMessage leaves out the parenthesised part.
std::string closeCodeName(uint16_t code) {
  switch (code) {
    case 1000: return "normal";
    case 1001: return "going away";
    case 1002: return "protocol error";
    case 1003: return "unsupported data";
    case 1005: return "no status";
    case 1006: return "abnormal closure";
    case 1007: return "invalid payload data";
    case 1008: return "policy violation";
    case 1009: return "message too big";
    case 1010: return "mandatory extension";
    case 1011: return "internal server error";
    case 1012: return "service restart";
    case 1013: return "try again later";
    case 1015: return "TLS handshake";
    default: return "";
  }
}

// Examples: code 1000 with reason "bye" gives "websocket: close 1000 (normal): bye". Code 4000
// with no reason gives "websocket: close 4000".
std::string closeMessage(uint16_t code, std::string_view reason) {
  std::string name = closeCodeName(code);
  std::string text = name.empty() ? fmt::format("websocket: close {}", code)
                                  : fmt::format("websocket: close {} ({})", code, name);
  if (!reason.empty()) text += fmt::format(": {}", reason);
  return text;
}

// Reported for operations on a session already shut down. It is failed but not closedByPeer, and
// its closeCode is 0.
WsError closedError() {
  return WsError{true, false, 0, "use of closed network connection"};
}

}  // namespace

// All three timers use the stream's executor, so their handlers are serialised with the stream's
// own completions.
WebSocketSession::WebSocketSession(std::shared_ptr<asio::io_context> ioc, asio::ip::tcp::socket socket,
                                   std::shared_ptr<SessionRegistry> registry)
    : ioc_(std::move(ioc)),
      ws_(std::move(socket)),
      readTimer_(ws_.get_executor()),
      writeTimer_(ws_.get_executor()),
      tickTimer_(ws_.get_executor()),
      registry_(std::move(registry)) {
  // The error_code overload keeps an already disconnected socket from throwing; in that case
  // remote_ stays empty.
  beast::error_code ec;
  auto ep = beast::get_lowest_layer(ws_).socket().remote_endpoint(ec);
  if (!ec) remote_ = fmt::format("{}:{}", ep.address().to_string(), ep.port());
}

// Removal is keyed by this pointer, matching the add in accept.
WebSocketSession::~WebSocketSession() {
  if (registry_) registry_->remove(this);
}

// Downcasts the base's shared pointer, so lambdas that capture it keep the whole session alive
// until they finish.
std::shared_ptr<WebSocketSession> WebSocketSession::self() {
  return std::static_pointer_cast<WebSocketSession>(shared_from_this());
}

// Registers before the handshake, so registry shutdown can reach the session even while it is
// still accepting. Beast's idle timeout and keep-alive pings are off because read deadlines and
// pings are driven by the caller.
void WebSocketSession::accept(http::request<http::string_body> req, Headers extra,
                              std::function<void(bool, std::string)> done) {
  registry_->add(this, std::static_pointer_cast<Closable>(self()));
  websocket::stream_base::timeout opt{};
  opt.handshake_timeout = std::chrono::seconds(30);
  opt.idle_timeout = websocket::stream_base::none();
  opt.keep_alive_pings = false;
  ws_.set_option(opt);
  // Header fields with empty values are skipped, so no blank headers reach the 101 response.
  ws_.set_option(websocket::stream_base::decorator([extra](websocket::response_type& res) {
    for (const auto& [name, value] : extra.fields()) {
      if (!value.empty()) res.set(name, value);
    }
  }));
  // One event per frame: no fragmentation, no compression.
  ws_.auto_fragment(false);
  // Runs inside a pending read on the strand, which is why it reads onPong_ without a lock. Beast
  // itself answers pings and close frames.
  ws_.control_callback([this](websocket::frame_type kind, beast::string_view) {
    if (kind == websocket::frame_type::pong && onPong_) onPong_();
  });
  auto s = self();
  // async_accept refers to the request until it completes, so the request is moved to the heap and
  // held by both lambdas.
  auto request = std::make_shared<http::request<http::string_body>>(std::move(req));
  asio::post(ws_.get_executor(), [s, request, done = std::move(done)]() mutable {
    s->ws_.async_accept(*request, [s, request, done = std::move(done)](beast::error_code ec) {
      // done learns of the failure first; closeNow then drops the socket.
      if (ec) {
        done(false, ec.message());
        s->closeNow();
        return;
      }
      done(true, {});
    });
  });
}

// Reads that exceed the limit fail with message_too_big, which mapError reports as "websocket:
// read limit exceeded".
void WebSocketSession::setReadLimit(std::size_t bytes) {
  asio::post(ws_.get_executor(), [s = self(), bytes] { s->ws_.read_message_max(bytes); });
}

// Each call re-arms the one read timer, and expires_at aborts the previous wait. The handler
// re-checks readDeadline_ and reading_, because the deadline may have moved or no read may be
// pending. In that case nothing closes, and the next asyncRead checks the deadline itself.
void WebSocketSession::setReadDeadline(Clock::time_point deadline) {
  asio::post(ws_.get_executor(), [s = self(), deadline] {
    s->readDeadline_ = deadline;
    if (s->closed_) return;
    s->readTimer_.expires_at(deadline);
    s->readTimer_.async_wait([s](beast::error_code ec) {
      if (ec || s->closed_ || !s->reading_ || Clock::now() < s->readDeadline_) return;
      s->readTimedOut_ = true;
      s->closeNow();
    });
  });
}

// Set before every event written to every handheld, mostly from the
// connection's own strand (the writer's pump): it runs in place, and the one
// timer is re-armed only when the deadline comes earlier than it is set for,
// rather than cancelled and queued again for every write.
void WebSocketSession::setWriteDeadline(Clock::time_point deadline) {
  asio::dispatch(ws_.get_executor(), [s = self(), deadline] {
    s->writeDeadline_ = deadline;
    if (s->closed_) return;
    // Example: timer armed for now+10s. A new deadline of now+5s re-arms it; now+15s leaves it
    // alone. When the timer fires at +10s, it sees the +15s deadline and re-arms itself.
    if (!s->writeTimerArmed_ || deadline < s->writeTimerAt_) s->armWriteTimer();
  });
}

// Records the instant the timer is set for, so setWriteDeadline can tell whether a new deadline
// comes earlier.
void WebSocketSession::armWriteTimer() {
  writeTimerArmed_ = true;
  writeTimerAt_ = writeDeadline_;
  writeTimer_.expires_at(writeDeadline_);
  writeTimer_.async_wait([s = self()](beast::error_code ec) {
    if (ec) return;  // re-armed meanwhile, or closed
    s->writeTimerArmed_ = false;
    if (s->closed_ || !s->writing_) return;  // armed again by the next write
    if (Clock::now() < s->writeDeadline_) {
      s->armWriteTimer();  // the deadline moved on since
      return;
    }
    // The flag is set before the socket drops, so the aborted write's completion reports "i/o
    // timeout" rather than a closed connection.
    s->writeTimedOut_ = true;
    s->closeNow();
  });
}

// Assigned on the strand, where control_callback reads it.
void WebSocketSession::setPongHandler(std::function<void()> onPong) {
  asio::post(ws_.get_executor(), [s = self(), onPong = std::move(onPong)]() mutable {
    s->onPong_ = std::move(onPong);
  });
}

// Order matters. A timeout is checked first, because closeNow after a timeout makes the pending
// operation fail with aborted or closed codes. A close frame we sent first is not reported as the
// peer's.
WsError WebSocketSession::mapError(const beast::error_code& ec, bool timedOut) const {
  WsError e;
  e.failed = true;
  if (timedOut) {
    e.message = "i/o timeout";
    return e;
  }
  if (ec == websocket::error::closed && closingByUs_) {
    e.message = "use of closed network connection";
    return e;
  }
  if (ec == websocket::error::closed) {
    e.closedByPeer = true;
    // Holds the close frame received from the peer; code 0 means its body was empty.
    uint16_t code = static_cast<uint16_t>(ws_.reason().code);
    if (code == 0) code = 1005;  // a close frame without a body
    e.closeCode = code;
    e.message = closeMessage(code, std::string_view(ws_.reason().reason.data(), ws_.reason().reason.size()));
    return e;
  }
  if (ec == asio::error::eof || ec == beast::http::error::end_of_stream) {
    // The peer vanished without a close frame: RFC 6455 calls that 1006.
    e.closedByPeer = true;
    e.closeCode = 1006;
    e.message = closeMessage(1006, "unexpected EOF");
    return e;
  }
  if (ec == websocket::error::message_too_big || ec == beast::http::error::body_limit) {
    e.message = "websocket: read limit exceeded";
    return e;
  }
  // These are the codes a pending operation gets when closeNow cancels and closes the socket.
  if (ec == asio::error::operation_aborted || ec == asio::error::bad_descriptor) {
    e.message = "use of closed network connection";
    return e;
  }
  e.message = ec.message();
  return e;
}

// Checks closed_ and the deadline before touching the socket, so an expired deadline fails at
// once. reading_ tells the read timer whether a read is pending. The buffer is cleared on both
// paths, so each read starts empty. Binary messages come back as strings too.
void WebSocketSession::asyncRead(std::function<void(const WsError&, std::string)> done) {
  asio::post(ws_.get_executor(), [s = self(), done = std::move(done)]() mutable {
    if (s->closed_) {
      done(s->readTimedOut_ ? s->mapError({}, true) : closedError(), {});
      return;
    }
    if (Clock::now() >= s->readDeadline_) {
      done(s->mapError({}, true), {});
      return;
    }
    s->reading_ = true;
    s->ws_.async_read(s->readBuffer_, [s, done = std::move(done)](beast::error_code ec, std::size_t) {
      s->reading_ = false;
      if (ec) {
        WsError err = s->mapError(ec, s->readTimedOut_);
        s->readBuffer_.clear();
        done(err, {});
        return;
      }
      std::string message = beast::buffers_to_string(s->readBuffer_.data());
      s->readBuffer_.clear();
      done(WsError{}, std::move(message));
    });
  });
}

void WebSocketSession::asyncWriteText(std::shared_ptr<const std::string> text,
                                      std::function<void(const WsError&)> done) {
  // In place when called from the strand (the writer's pump): one hand-off
  // less per event and handheld.
  asio::dispatch(ws_.get_executor(), [s = self(), text = std::move(text), done = std::move(done)]() mutable {
    // A passed deadline fails only this write, without closing the connection; the timer closes
    // only a write in flight.
    if (s->closed_) {
      done(s->writeTimedOut_ ? s->mapError({}, true) : closedError());
      return;
    }
    if (Clock::now() >= s->writeDeadline_) {
      done(s->mapError({}, true));
      return;
    }
    s->writing_ = true;
    s->ws_.text(true);
    // The completion captures text, keeping the buffer alive until Beast has finished writing it.
    s->ws_.async_write(asio::buffer(*text), [s, text, done = std::move(done)](beast::error_code ec, std::size_t) {
      s->writing_ = false;
      done(ec ? s->mapError(ec, s->writeTimedOut_) : WsError{});
    });
  });
}

// Unlike asyncWriteText, a closed session always reports closedError here, even after a write
// timeout.
void WebSocketSession::asyncPing(std::function<void(const WsError&)> done) {
  asio::post(ws_.get_executor(), [s = self(), done = std::move(done)]() mutable {
    if (s->closed_) {
      done(closedError());
      return;
    }
    if (Clock::now() >= s->writeDeadline_) {
      done(s->mapError({}, true));
      return;
    }
    s->writing_ = true;
    s->ws_.async_ping({}, [s, done = std::move(done)](beast::error_code ec) {
      s->writing_ = false;
      done(ec ? s->mapError(ec, s->writeTimedOut_) : WsError{});
    });
  });
}

// No deadline check is made here. closingByUs_ is set before the frame goes out, so the read that
// then ends with closed maps to "use of closed network connection".
void WebSocketSession::asyncClose(uint16_t code, std::string text, std::function<void(const WsError&)> done) {
  asio::post(ws_.get_executor(), [s = self(), code, text = std::move(text), done = std::move(done)]() mutable {
    if (s->closed_) {
      done(closedError());
      return;
    }
    s->writing_ = true;
    s->closingByUs_ = true;
    websocket::close_reason reason;
    // With code 0 the default close_reason is sent, which is a close frame with no body.
    if (code != 0) {
      reason.code = static_cast<websocket::close_code>(code);
      // A close frame's reason is at most 123 bytes; cut on a character.
      while (text.size() > 123) text = utf8::prefix(text, utf8::length(text) - 1);
      reason.reason = text;
    }
    s->ws_.async_close(reason, [s, done = std::move(done)](beast::error_code ec) {
      s->writing_ = false;
      done(ec ? s->mapError(ec, s->writeTimedOut_) : WsError{});
    });
  });
}

// expires_after counts from the moment of arming, so each period starts after the previous tick's
// callback has returned.
void WebSocketSession::armTick() {
  tickTimer_.expires_after(tickPeriod_);
  tickTimer_.async_wait([s = self()](beast::error_code ec) {
    if (ec || s->closed_ || !s->onTick_) return;
    // The callback is run from a copy, so clearing or replacing onTick_ while it runs does not
    // destroy the callable in use.
    auto tick = s->onTick_;
    tick();
    if (s->onTick_ && !s->closed_) s->armTick();
  });
}

// A second start replaces the period and callback. Re-arming aborts the old wait, whose handler
// returns on the error.
void WebSocketSession::startTicker(Clock::duration period, std::function<void()> onTick) {
  asio::post(ws_.get_executor(), [s = self(), period, onTick = std::move(onTick)]() mutable {
    if (s->closed_) return;
    s->tickPeriod_ = period;
    s->onTick_ = std::move(onTick);
    s->armTick();
  });
}

void WebSocketSession::stopTicker() {
  asio::post(ws_.get_executor(), [s = self()] {
    // Clearing the callback also stops a timer handler that had already completed before the
    // cancel: it returns at its !onTick_ check.
    s->onTick_ = nullptr;
    s->tickTimer_.cancel();
  });
}

// Must run on the strand. Errors from shutdown and close are ignored, and pending Beast operations
// then complete with errors that mapError translates.
void WebSocketSession::closeNow() {
  if (closed_) return;
  closed_ = true;
  readTimer_.cancel();
  writeTimer_.cancel();
  tickTimer_.cancel();
  onTick_ = nullptr;
  beast::error_code ec;
  auto& sock = beast::get_lowest_layer(ws_).socket();
  sock.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
  sock.close(ec);
}

void WebSocketSession::close() {
  asio::post(ws_.get_executor(), [s = self()] { s->closeNow(); });
}

void WebSocketSession::post(std::function<void()> fn) {
  asio::post(ws_.get_executor(), std::move(fn));
}

}  // namespace brivex::net
