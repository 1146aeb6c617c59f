/*
 * Runs a net::Server whose router hands every request to a DirectoryServer over a temporary tree,
 * then checks its HTTP behaviour through real requests: content types and validators, conditional
 * GETs, byte ranges, paths that reach outside the root, and index redirects. SetUp builds a fresh
 * tree and server for each test, and TearDown stops the server before deleting the tree.
 * MemoryFiles and contentTypeFor get tests of their own.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "net/beast_client.hpp"
#include "net/static_files.hpp"
#include "net/test_server.hpp"

namespace brivex {
namespace {

namespace fs = std::filesystem;
using testing::httpRequest;

// Missing parent folders are created first, so one call can write a nested path such as
// root/assets/app.js. The stream is a temporary, so the file is closed when the statement ends.
void writeFile(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// root/ holds the site; a secret sits beside it, plus a symlink pointing out.
class StaticFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name carries the process id and the test name, so concurrent test processes and
    // successive tests do not share a tree. remove_all then clears anything an earlier crashed run
    // left behind.
    base_ = fs::temp_directory_path() / ("brivex-static-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(base_);
    root_ = base_ / "root";
    writeFile(root_ / "index.html", "<html>index</html>");
    writeFile(root_ / "assets" / "app.js", "0123456789");
    writeFile(root_ / "docs" / "index.html", "<html>docs</html>");
    writeFile(root_ / "empty" / "readme.txt", "no index here");
    writeFile(base_ / "secret.txt", "TOP SECRET");
    // link.txt lies inside the root but points at secret.txt outside it, so
    // NothingOutsideTheRootIsServed can check that following it leaks nothing.
    fs::create_symlink(base_ / "secret.txt", root_ / "link.txt");
    net::Router router;
    auto files = std::make_shared<net::DirectoryServer>(root_);
    // No routes are added, so every request reaches the fallback and therefore the
    // DirectoryServer. The lambda holds the shared_ptr, which keeps the file server alive as long
    // as the router.
    router.setFallback([files](const net::Request& req, net::Response& res) { files->serve(req, res); });
    server_ = std::make_unique<testing::RunningServer>(std::move(router));
  }
  void TearDown() override {
    // The server is released while the files it serves still exist.
    server_.reset();
    fs::remove_all(base_);
  }
  uint16_t port() const { return server_->port(); }

  fs::path base_;
  fs::path root_;
  std::unique_ptr<testing::RunningServer> server_;
};

TEST_F(StaticFiles, ServesFilesWithTypeAndValidators) {
  // The query string must not affect which file is found. app.js is ten bytes long, and the range
  // tests below rely on that.
  auto js = httpRequest(port(), "GET", "/assets/app.js?v=3");
  EXPECT_EQ(js.status, 200);
  EXPECT_EQ(js.body, "0123456789");
  EXPECT_EQ(js.header("Content-Type"), "text/javascript; charset=utf-8");
  EXPECT_FALSE(js.header("ETag").empty());
  EXPECT_FALSE(js.header("Last-Modified").empty());
  EXPECT_EQ(js.header("Accept-Ranges"), "bytes");

  // A directory request is answered with its index.html.
  auto index = httpRequest(port(), "GET", "/");
  EXPECT_EQ(index.status, 200);
  EXPECT_EQ(index.body, "<html>index</html>");
  EXPECT_EQ(index.header("Content-Type"), "text/html; charset=utf-8");

  EXPECT_EQ(httpRequest(port(), "GET", "/docs/").body, "<html>docs</html>");
  EXPECT_EQ(httpRequest(port(), "GET", "/missing.js").status, 404);
  EXPECT_EQ(httpRequest(port(), "GET", "/empty/").status, 404);  // no directory listings
}

TEST_F(StaticFiles, ConditionalRequestsAnswer304) {
  auto first = httpRequest(port(), "GET", "/assets/app.js");
  // The validators come from a plain first GET, so each case compares against what the server
  // currently reports.
  std::string etag = first.header("ETag");
  std::string lastModified = first.header("Last-Modified");
  struct Case {
    std::string name;
    testing::HeaderList headers;
    int status;
  } cases[] = {
      {"matching etag", {{"If-None-Match", etag}}, 304},
      {"etag in a list", {{"If-None-Match", "\"other\", " + etag}}, 304},
      {"weak form of etag", {{"If-None-Match", "W/" + etag}}, 304},
      {"star", {{"If-None-Match", "*"}}, 304},
      {"other etag", {{"If-None-Match", "\"other\""}}, 200},
      {"same date", {{"If-Modified-Since", lastModified}}, 304},
      {"later date", {{"If-Modified-Since", "Fri, 01 Jan 2100 00:00:00 GMT"}}, 304},
      {"earlier date", {{"If-Modified-Since", "Mon, 01 Jan 2001 00:00:00 GMT"}}, 200},
      {"etag mismatch beats matching date",
       {{"If-None-Match", "\"other\""}, {"If-Modified-Since", lastModified}},
       200},
      {"unreadable date", {{"If-Modified-Since", "yesterday"}}, 200},
  };
  // A 304 must have an empty body and repeat the ETag. When If-None-Match is present it alone
  // decides, so a matching If-Modified-Since does not turn the mismatched-etag case into a 304. A
  // date that cannot be parsed counts as no match.
  for (const auto& c : cases) {
    auto reply = httpRequest(port(), "GET", "/assets/app.js", "", c.headers);
    EXPECT_EQ(reply.status, c.status) << c.name;
    if (c.status == 304) {
      EXPECT_EQ(reply.body, "") << c.name;
      EXPECT_EQ(reply.header("ETag"), etag) << c.name;
    } else {
      EXPECT_EQ(reply.body, "0123456789") << c.name;
    }
  }
}

TEST_F(StaticFiles, SingleByteRanges) {
  struct Case {
    std::string range;
    int status;
    std::string body;
    std::string contentRange;
  } cases[] = {
      {"bytes=0-4", 206, "01234", "bytes 0-4/10"},
      {"bytes=7-", 206, "789", "bytes 7-9/10"},
      {"bytes=-3", 206, "789", "bytes 7-9/10"},
      {"bytes=5-100", 206, "56789", "bytes 5-9/10"},
      {"bytes=-100", 206, "0123456789", "bytes 0-9/10"},
      {"bytes=10-", 416, "", "bytes */10"},
      {"bytes=-0", 416, "", "bytes */10"},
      {"bytes=0-1,4-5", 200, "0123456789", ""},  // several ranges: whole body
      {"items=0-1", 200, "0123456789", ""},
      {"bytes=5-2", 200, "0123456789", ""},
  };
  for (const auto& c : cases) {
    auto reply = httpRequest(port(), "GET", "/assets/app.js", "", {{"Range", c.range}});
    EXPECT_EQ(reply.status, c.status) << c.range;
    // For a 416 only the status and Content-Range are checked.
    if (c.status != 416) {
      EXPECT_EQ(reply.body, c.body) << c.range;
    }
    EXPECT_EQ(reply.header("Content-Range"), c.contentRange) << c.range;
  }
}

TEST_F(StaticFiles, IfRangeWithStaleValidatorGivesWholeFile) {
  auto first = httpRequest(port(), "GET", "/assets/app.js");
  // With the file's current ETag in If-Range the range is honoured. With any other validator the
  // whole file comes back as a 200.
  auto fresh = httpRequest(port(), "GET", "/assets/app.js", "",
                           {{"Range", "bytes=0-1"}, {"If-Range", first.header("ETag")}});
  EXPECT_EQ(fresh.status, 206);
  auto stale = httpRequest(port(), "GET", "/assets/app.js", "",
                           {{"Range", "bytes=0-1"}, {"If-Range", "\"old\""}});
  EXPECT_EQ(stale.status, 200);
  EXPECT_EQ(stale.body, "0123456789");
}

TEST_F(StaticFiles, NothingOutsideTheRootIsServed) {
  // Each target tries to reach secret.txt beside the root. The forms are plain and percent-encoded
  // dot segments in both letter cases, encoded forward and back slashes, a double-encoded dot, the
  // symlink inside the root, an encoded NUL before an extension, and a malformed escape.
  const char* attempts[] = {
      "/../secret.txt",
      "/assets/../../secret.txt",
      "/%2e%2e/secret.txt",
      "/%2E%2E/secret.txt",
      "/assets/%2e%2e/%2e%2e/secret.txt",
      "/..%2fsecret.txt",
      "/assets%2f..%2f..%2fsecret.txt",
      "/..%5csecret.txt",
      "/%252e%252e/secret.txt",
      "/link.txt",
      "/secret.txt%00.html",
      "/%zz",
  };
  for (const char* target : attempts) {
    auto reply = httpRequest(port(), "GET", target);
    // Any status other than 200 is accepted, but the secret text must never appear in the body.
    EXPECT_NE(reply.status, 200) << target;
    EXPECT_EQ(reply.body.find("TOP SECRET"), std::string::npos) << target;
  }
  // Two forms have their exact answer pinned: they must be rejected as bad requests, not just
  // reported as not found.
  EXPECT_EQ(httpRequest(port(), "GET", "/%2e%2e/secret.txt").status, 400);
  EXPECT_EQ(httpRequest(port(), "GET", "/..%2fsecret.txt").status, 400);
}

TEST_F(StaticFiles, IndexHtmlRedirectsToItsDirectory) {
  auto reply = httpRequest(port(), "GET", "/docs/index.html");
  EXPECT_EQ(reply.status, 301);
  // Both Locations are relative. ./ from /docs/index.html resolves to /docs/, and docs/ from /docs
  // resolves against / to /docs/ as well.
  EXPECT_EQ(reply.header("Location"), "./");
  auto dir = httpRequest(port(), "GET", "/docs");
  EXPECT_EQ(dir.status, 301);
  EXPECT_EQ(dir.header("Location"), "docs/");
}

TEST(MemoryFiles, ServesEmbeddedBytesWithEtags) {
  static const std::string kIndex = "<html>app</html>";
  static const std::string kScript = "console.log(1)";
  auto files = std::make_shared<net::MemoryFiles>();
  files->add("/index.html", kIndex);
  files->add("/app.js", kScript);
  net::Router router;
  router.setFallback([files](const net::Request& req, net::Response& res) {
    // serve returns false when no entry matches the path, and the fallback then answers 404
    // itself, as it does for /other.js.
    if (!files->serve(req, res, req.path)) res.setText(404, "yok\n");
  });
  testing::RunningServer server(std::move(router));

  // / is expected to serve the entry that was added as /index.html.
  auto index = httpRequest(server.port(), "GET", "/");
  EXPECT_EQ(index.body, kIndex);
  EXPECT_EQ(index.header("Content-Type"), "text/html; charset=utf-8");
  auto script = httpRequest(server.port(), "GET", "/app.js");
  EXPECT_EQ(script.header("Content-Type"), "text/javascript; charset=utf-8");
  // Different content must carry different ETags, and sending the script's own ETag back must
  // yield a 304.
  EXPECT_NE(script.header("ETag"), index.header("ETag"));
  auto again = httpRequest(server.port(), "GET", "/app.js", "", {{"If-None-Match", script.header("ETag")}});
  EXPECT_EQ(again.status, 304);
  EXPECT_EQ(httpRequest(server.port(), "GET", "/other.js").status, 404);
}

TEST(ContentType, FollowsTheExtension) {
  struct Case {
    const char* name;
    const char* type;
  } cases[] = {
      {"a.html", "text/html; charset=utf-8"}, {"a.CSS", "text/css; charset=utf-8"},
      {"x/y.svg", "image/svg+xml"},           {"font.woff2", "font/woff2"},
      {"data.json", "application/json"},      {"noext", "application/octet-stream"},
      {"dir.d/noext", "application/octet-stream"},
  };
  // The cases expect the extension's case to be ignored (a.CSS) and only the last path component
  // to be considered, so the dot in dir.d does not count.
  for (const auto& c : cases) EXPECT_EQ(net::contentTypeFor(c.name), c.type) << c.name;
}

}  // namespace
}  // namespace brivex
