/*
 * Runs one HTTP exchange per call on a fresh libcurl easy handle, after a global init done once
 * per process, and gathers the body through a write callback into the response. Header lines are
 * built into a curl_slist, and scope guards free the list and the handle on every return path.
 * redactKeyParam rewrites a URL's query so each parameter beginning with "key=" keeps only its
 * name. send uses it for the method-and-address prefix of every error and to replace the raw
 * address inside curl's own error text.
 */
#include "platform/http_client.hpp"

#include <curl/curl.h>

#include <fmt/format.h>

#include <memory>
#include <mutex>

namespace brivex {

namespace {

// curl_global_init is not thread-safe; do it once before the first handle.
void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Returning fewer bytes than size × count makes curl abort the transfer, so the whole chunk is
// appended and reported.
size_t collect(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

}  // namespace

// An address without '?' comes back unchanged. The fragment is split off first so it is not taken
// into a key value: "p?a=1&key=S#f" gives "p?a=1&key=#f". Empty parameters between two '&' are
// kept as they are.
std::string redactKeyParam(std::string_view url) {
  const size_t query = url.find('?');
  if (query == std::string_view::npos) return std::string(url);
  std::string out(url.substr(0, query + 1));
  std::string_view rest = url.substr(query + 1);
  std::string_view fragment;
  if (size_t hash = rest.find('#'); hash != std::string_view::npos) {
    fragment = rest.substr(hash);
    rest = rest.substr(0, hash);
  }
  bool first = true;
  while (true) {
    const size_t amp = rest.find('&');
    std::string_view param = rest.substr(0, amp);
    if (!first) out += '&';
    first = false;
    // Only a parameter whose name is exactly key is blanked; "apikey=x" stays as it is.
    if (param.starts_with("key=")) {
      out += "key=";
    } else {
      out += param;
    }
    if (amp == std::string_view::npos) break;
    rest = rest.substr(amp + 1);
  }
  out += fragment;
  return out;
}

Result<HttpResponse> HttpClient::send(const HttpRequest& request) {
  globalInit();
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  // Built before the handle check, so even an init failure names the request with its key hidden.
  const std::string where = fmt::format("{} \"{}\"", request.method, redactKeyParam(request.url));
  if (!curl) return fail(where + ": curl başlatılamadı");

  HttpResponse response;
  char errbuf[CURL_ERROR_SIZE] = {0};
  curl_slist* headers = nullptr;
  for (const auto& [name, value] : request.headers) {
    headers = curl_slist_append(headers, (name + ": " + value).c_str());
  }
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerGuard(headers, curl_slist_free_all);

  CURL* h = curl.get();
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  // Worker threads must not receive SIGALRM from the resolver.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &response.body);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  if (headers) curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
  if (request.method == "GET") {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    // With an explicit size, a body holding zero bytes is sent whole, and an empty body sends no
    // data.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  }

  const CURLcode rc = curl_easy_perform(h);
  if (rc != CURLE_OK) {
    // curl's own text may quote the address; keep the key out of it.
    std::string detail = errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
    while (!detail.empty() && (detail.back() == '\n' || detail.back() == ' ')) detail.pop_back();
    // Only the first place where the address occurs is replaced.
    const size_t at = detail.find(request.url);
    if (at != std::string::npos) detail.replace(at, request.url.size(), redactKeyParam(request.url));
    return fail(where + ": " + detail);
  }
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
  return response;
}

}  // namespace brivex
