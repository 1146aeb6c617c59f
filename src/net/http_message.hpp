#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brivex::net {

// Header fields in arrival order. Names compare case-insensitively, values are
// kept as sent.
class Headers {
 public:
  // The first value of `name`, or "" when absent.
  std::string get(std::string_view name) const;
  bool has(std::string_view name) const;
  // Replaces every value of `name` with this one.
  void set(std::string_view name, std::string_view value);
  // Appends a value, keeping existing ones (e.g. a second Set-Cookie).
  void add(std::string_view name, std::string_view value);
  void remove(std::string_view name);

  const std::vector<std::pair<std::string, std::string>>& fields() const { return fields_; }

 private:
  std::vector<std::pair<std::string, std::string>> fields_;
};

// Decodes %XX escapes (and "+" as blank when `plusAsSpace`, the form-encoding
// rule). Returns false when an escape is malformed.
bool percentDecode(std::string_view in, std::string& out, bool plusAsSpace);

// Parses "a=1&b=x%20y" into decoded key → values; malformed pairs are skipped.
std::map<std::string, std::vector<std::string>> parseQuery(std::string_view rawQuery);

// One HTTP request as handlers see it. The whole body has been read.
struct Request {
  std::string method;      // "GET", "POST", … as sent
  std::string target;      // the request target as sent: "/api/orders?id=5"
  std::string path;        // target up to "?", not percent-decoded
  std::string rawQuery;    // after "?", without it; "" when absent
  Headers headers;
  std::string body;
  std::string remoteAddress;  // "ip:port" of the peer
  bool webSocketUpgrade = false;  // a valid RFC 6455 upgrade request

  // First decoded value of query parameter `key`, or "".
  std::string query(std::string_view key) const;
};

class WebSocketConnection;

// One HTTP response. A handler fills it; the session writes it (adding
// Content-Length, Date and keep-alive fields).
struct Response {
  int status = 200;
  Headers headers;
  std::string body;

  // When set on a response to a request with webSocketUpgrade, the session
  // accepts the upgrade instead of writing this response (extra headers of the
  // response go into the handshake answer) and hands the open connection to
  // this callback, on the connection's own executor.
  std::function<void(std::shared_ptr<WebSocketConnection>)> onWebSocket;
  // Called instead when the handshake fails (the session has then answered
  // the request itself, 400 or 426), with the reason.
  std::function<void(const std::string& error)> onWebSocketFailure;

  void setJSON(int status, std::string jsonText);   // "application/json"
  void setText(int status, std::string text);       // "text/plain; charset=utf-8"
};

}  // namespace brivex::net
