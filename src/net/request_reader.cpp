/*
 * Wraps Beast's HTTP parser: sets its size limits, converts a parsed message into a Request, and
 * maps parse errors to the status and text to answer.
 */
#include "net/request_reader.hpp"

#include <boost/beast/websocket/rfc6455.hpp>

namespace brivex::net {

void configureRequestParser(RequestParser& parser, std::size_t bodyLimit) {
  parser.body_limit(bodyLimit);
  parser.header_limit(kHeaderLimit);
}

Request toRequest(http::request<http::string_body>& msg, std::string remoteAddress) {
  Request req;
  req.method = std::string(msg.method_string());
  req.target = std::string(msg.target());
  // With no '?', substr up to npos keeps the whole target as path and rawQuery stays empty.
  std::size_t q = req.target.find('?');
  req.path = req.target.substr(0, q);
  if (q != std::string::npos) req.rawQuery = req.target.substr(q + 1);
  // add keeps repeated fields in order.
  for (const auto& field : msg) req.headers.add(field.name_string(), field.value());
  req.remoteAddress = std::move(remoteAddress);
  req.webSocketUpgrade = boost::beast::websocket::is_upgrade(msg);
  req.body = std::move(msg.body());
  return req;
}

ParseFailure describeParseError(const boost::beast::error_code& ec) {
  if (ec == http::error::body_limit) return {413, "http: request body too large"};
  if (ec == http::error::header_limit) return {431, "431 Request Header Fields Too Large"};
  // Other Beast HTTP parse errors get 400; a cut-short message, end of stream and other categories
  // such as timeouts give status 0.
  if (ec.category() == http::make_error_code(http::error::bad_target).category() &&
      ec != http::error::partial_message && ec != http::error::end_of_stream) {
    return {400, "400 Bad Request"};
  }
  return {};
}

}  // namespace brivex::net
