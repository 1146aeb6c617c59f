// HTTP requests as the server reads them: the bytes go through the session's
// parser (same limits) into a Request, which is routed to the static file
// servers, the part of the server that interprets the path and the range and
// cache headers. Properties: a parse failure maps to a 4xx or to "peer gone";
// a file answer never serves anything but the files under the root.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "fuzz/fuzz_check.hpp"
#include "net/request_reader.hpp"
#include "net/router.hpp"
#include "net/static_files.hpp"

using namespace brivex;
namespace beast = boost::beast;

namespace {

const std::string kIndex = "<!doctype html><title>Garson</title>";
const std::string kScript = "console.log('garson');";
const std::string kSecret = "outside-the-root";

struct Files {
  std::filesystem::path base;
  net::Router router;
  net::MemoryFiles memory;

  Files() {
    base = std::filesystem::temp_directory_path() / ("brivex-http-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(base / "root" / "assets");
    std::ofstream(base / "root" / "index.html") << kIndex;
    std::ofstream(base / "root" / "assets" / "app.js") << kScript;
    std::ofstream(base / "secret.txt") << kSecret;
    std::error_code ec;
    std::filesystem::create_symlink(base / "secret.txt", base / "root" / "link.txt", ec);
    memory.add("/index.html", kIndex);
    memory.add("/assets/app.js", kScript);
    auto disk = std::make_shared<net::DirectoryServer>(base / "root");
    router.handle("/mem", [this](const net::Request& req, net::Response& res) {
      if (!memory.serve(req, res, req.query("p"))) res.setText(404, "404 page not found\n");
    });
    router.setFallback([disk](const net::Request& req, net::Response& res) { disk->serve(req, res); });
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Files files;
  net::RequestParser parser;
  net::configureRequestParser(parser, 64 * 1024);
  parser.eager(true);
  beast::error_code ec;
  std::string_view input = fuzzText(data, size);
  // The session's buffer holds everything received so far; hand it over whole
  // each time, as the session does.
  while (!input.empty() && !parser.is_done()) {
    size_t used = parser.put(boost::asio::buffer(input.data(), input.size()), ec);
    if (ec == beast::http::error::need_more) {
      ec = {};
      break;
    }
    if (ec || used == 0) break;
    input.remove_prefix(used);
  }
  if (ec) {
    auto failure = net::describeParseError(ec);
    FUZZ_CHECK(failure.status == 0 || (failure.status >= 400 && failure.status < 500), "parse errors are 4xx");
    return 0;
  }
  if (!parser.is_done()) {
    parser.put_eof(ec);
    if (!parser.is_done()) return 0;  // the peer would still be sending
  }
  auto msg = parser.release();
  net::Request req = net::toRequest(msg, "127.0.0.1:1");
  FUZZ_CHECK(req.path.find('?') == std::string::npos, "the path stops at the query");
  net::Response res;
  files.router.dispatch(req, res);
  if (res.status == 200 && req.method != "HEAD") {
    FUZZ_CHECK(res.body == kIndex || res.body == kScript, "only files under the root are served");
  }
  FUZZ_CHECK(res.body.find(kSecret) == std::string::npos, "nothing outside the root leaks");
  return 0;
}
