#pragma once
// Internal to net/ (includes Beast): how a session turns bytes into a Request.
// The server and the HTTP request fuzzer share it, so the fuzzer reads exactly
// what the server reads.

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <cstddef>
#include <string>

#include "net/http_message.hpp"

namespace brivex::net {

namespace http = boost::beast::http;

using RequestParser = http::request_parser<http::string_body>;

// Largest header block accepted (431 above it).
inline constexpr std::size_t kHeaderLimit = 64 * 1024;

// Applies the server's limits to a fresh parser.
void configureRequestParser(RequestParser& parser, std::size_t bodyLimit);

// The handler's view of a parsed message; moves the body out of `msg`.
Request toRequest(http::request<http::string_body>& msg, std::string remoteAddress);

// The status and text the server answers for a parse error, or 0 when the
// error means the peer went away (no one to answer).
struct ParseFailure {
  int status = 0;
  std::string text;
};
ParseFailure describeParseError(const boost::beast::error_code& ec);

}  // namespace brivex::net
