#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "core/error.hpp"

namespace brivex {

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // Total time for the whole exchange, connection included.
  std::chrono::milliseconds timeout{10000};
};

struct HttpResponse {
  long status = 0;
  std::string body;
};

// One HTTP(S) exchange over libcurl, each call with its own handle so calls
// may run on any thread at once. Any answer (whatever its status) is a
// success; only transport failures and time-outs are errors. Error texts name
// the method and the address without the value of its `key` parameter.
class HttpClient {
 public:
  [[nodiscard]] static Result<HttpResponse> send(const HttpRequest& request);
};

// The address with the value of every `key` query parameter removed
// ("...?a=1&key=SECRET" → "...?a=1&key="), for log lines and error texts.
std::string redactKeyParam(std::string_view url);

}  // namespace brivex
