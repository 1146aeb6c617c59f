#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>

#include "net/http_message.hpp"

namespace brivex::net {

// "Sun, 06 Nov 1994 08:49:37 GMT" (the HTTP date form) for a Unix time.
std::string httpDate(int64_t unixSeconds);

// Content type for a file name by its extension ("index.html" →
// "text/html; charset=utf-8"); "application/octet-stream" when unknown.
std::string contentTypeFor(std::string_view fileName);

// Answers a GET/HEAD for bytes whose modification time and entity tag are
// known: sets Content-Type, Last-Modified, ETag and Accept-Ranges, honours
// If-None-Match / If-Modified-Since (304) and a single byte range (206,
// 416 when unsatisfiable; several ranges get the whole body). `modifiedUnix`
// 0 leaves out Last-Modified.
void serveContent(const Request& req, Response& res, std::string_view bytes,
                  std::string_view contentType, int64_t modifiedUnix, std::string_view etag);

// Serves files under a directory. The URL path is stripped of its query,
// percent-decoded, and refused with 400 when it contains a ".." segment or
// an encoded slash; the resolved file must stay under the root (symbolic
// links pointing outside are refused too). "/" and directories serve their
// index.html; a missing file is 404 "404 page not found".
class DirectoryServer {
 public:
  explicit DirectoryServer(std::filesystem::path root);
  const std::filesystem::path& root() const { return root_; }

  // Serves `urlPath` (a request path such as "/assets/app.js").
  void serve(const Request& req, Response& res, std::string_view urlPath) const;
  void serve(const Request& req, Response& res) const { serve(req, res, req.path); }

 private:
  std::filesystem::path root_;
};

// Serves files held in memory (the embedded interfaces), keyed by URL path
// ("/index.html", "/assets/app.js"); the request path is stripped of its
// query and percent-decoded first, and "/" serves "/index.html". Conditional
// and range requests behave as for files on disk. The bytes must outlive the
// server. The entity tag is a hash of the bytes.
class MemoryFiles {
 public:
  void add(std::string urlPath, std::string_view bytes, std::string contentType = "");

  // False when no such file exists (res untouched).
  bool serve(const Request& req, Response& res, std::string_view urlPath) const;

 private:
  struct Entry {
    std::string_view bytes;
    std::string contentType;
    std::string etag;
  };
  std::unordered_map<std::string, Entry> files_;
};

}  // namespace brivex::net
