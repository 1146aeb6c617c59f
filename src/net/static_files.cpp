/*
 * Serves files over HTTP from a directory on disk and from an in-memory table, and both paths end
 * in serveContent. serveContent sets the Last-Modified and ETag validators, answers matching
 * conditional GET or HEAD requests with 304, and cuts a single byte range into a 206 or 416
 * answer. DirectoryServer::serve decodes and checks the URL path, resolves it to a canonical path
 * under root_, redirects directories and index.html URLs, and reads the whole file into memory.
 * MemoryFiles looks up stored bytes by decoded URL path, with an ETag computed once in add. The
 * helpers above them parse HTTP dates and Range headers.
 */
#include "net/static_files.hpp"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <ctime>
#include <fstream>
#include <optional>
#include <sstream>

#include <fmt/format.h>

namespace brivex::net {

namespace {

// kDays is indexed by tm_wday (0 is Sunday) and kMonths by tm_mon. Both httpDate and parseHttpDate
// use these tables.
constexpr std::array<const char*, 7> kDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The whole string must parse, so " 6" or "6x" gives nullopt while "06" gives 6.
std::optional<int> number(std::string_view s) {
  int v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

// "Sun, 06 Nov 1994 08:49:37 GMT"; other (obsolete) forms count as absent.
std::optional<int64_t> parseHttpDate(std::string_view s) {
  // Only the fixed-width IMF-fixdate layout is read. Day is at 5–6, month at 8–10, year at 12–15,
  // and the time at 17, 20 and 23. The weekday name is not checked.
  if (s.size() != 29 || s[3] != ',' || s.substr(25) != " GMT") return std::nullopt;
  auto day = number(s.substr(5, 2));
  auto year = number(s.substr(12, 4));
  auto hour = number(s.substr(17, 2));
  auto min = number(s.substr(20, 2));
  auto sec = number(s.substr(23, 2));
  std::string_view mon = s.substr(8, 3);
  int month = -1;
  // The month name must match exactly, case included, or month stays -1 and the date is rejected.
  for (int i = 0; i < 12; ++i) {
    if (mon == kMonths[i]) month = i;
  }
  if (!day || !year || !hour || !min || !sec || month < 0) return std::nullopt;
  struct tm tm {};
  tm.tm_mday = *day;
  tm.tm_mon = month;
  tm.tm_year = *year - 1900;
  tm.tm_hour = *hour;
  tm.tm_min = *min;
  tm.tm_sec = *sec;
  // timegm reads the fields as UTC, so "Sun, 06 Nov 1994 08:49:37 GMT" gives 784111777.
  return static_cast<int64_t>(timegm(&tm));
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// If-None-Match uses the weak comparison: W/"x" matches "x".
bool etagListMatches(std::string_view header, std::string_view etag) {
  // W/ is removed from both sides, which makes W/"x", "x" and W/"x" against "x" all match. An
  // empty etag matches only "*".
  auto strip = [](std::string_view t) {
    if (t.starts_with("W/")) t.remove_prefix(2);
    return t;
  };
  while (!header.empty()) {
    std::size_t comma = header.find(',');
    std::string_view item = trim(header.substr(0, comma));
    // Once the last comma is passed, header becomes empty and the loop ends. Empty items between
    // commas never match a non-empty etag.
    header = comma == std::string_view::npos ? std::string_view{} : header.substr(comma + 1);
    if (item == "*") return true;
    if (!etag.empty() && strip(item) == strip(etag)) return true;
  }
  return false;
}

struct ByteRange {
  uint64_t start = 0;
  uint64_t length = 0;
};

enum class RangeKind { kNone, kSingle, kUnsatisfiable };

// Understands one "bytes=" range. Several ranges, or a header we cannot read,
// fall back to the whole body, which the protocol allows.
RangeKind parseRange(std::string_view header, uint64_t size, ByteRange& out) {
  header = trim(header);
  if (!header.starts_with("bytes=")) return RangeKind::kNone;
  std::string_view range = trim(header.substr(6));
  if (range.empty() || range.find(',') != std::string_view::npos) return RangeKind::kNone;
  std::size_t dash = range.find('-');
  if (dash == std::string_view::npos) return RangeKind::kNone;
  std::string_view first = trim(range.substr(0, dash));
  std::string_view last = trim(range.substr(dash + 1));
  auto parse = [](std::string_view s, uint64_t& v) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && p == s.data() + s.size();
  };
  if (first.empty()) {  // suffix: the last N bytes
    uint64_t n = 0;
    if (!parse(last, n)) return RangeKind::kNone;
    if (n == 0 || size == 0) return RangeKind::kUnsatisfiable;
    n = std::min(n, size);
    out = {size - n, n};
    return RangeKind::kSingle;
  }
  uint64_t start = 0;
  if (!parse(first, start)) return RangeKind::kNone;
  uint64_t end = size == 0 ? 0 : size - 1;
  if (!last.empty()) {
    if (!parse(last, end) || end < start) return RangeKind::kNone;
    if (size > 0) end = std::min(end, size - 1);
  }
  if (start >= size) return RangeKind::kUnsatisfiable;
  out = {start, end - start + 1};
  return RangeKind::kSingle;
}

bool isGetOrHead(const Request& req) { return req.method == "GET" || req.method == "HEAD"; }

// The ETag and Last-Modified headers set earlier stay on the 304, so the client can keep
// validating.
void notModified(Response& res) {
  res.status = 304;
  res.headers.remove("Content-Type");
  res.headers.remove("Content-Length");
  res.body.clear();
}

// This is 64-bit FNV-1a with its standard offset basis and prime. The hash is used only to build
// an ETag.
uint64_t fnv1a(std::string_view bytes) {
  uint64_t h = 1469598103934665603ULL;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ULL;
  }
  return h;
}

// The comparison is by path component, so root /srv/www does not contain /srv/wwwx, and root
// itself counts as inside. Both paths are expected to be canonical.
bool insideRoot(const std::filesystem::path& root, const std::filesystem::path& p) {
  auto [r, q] = std::mismatch(root.begin(), root.end(), p.begin(), p.end());
  return r == root.end();
}

void badPath(Response& res) { res.setText(400, "invalid URL path\n"); }
void notFoundText(Response& res) { res.setText(404, "404 page not found\n"); }

void redirect(Response& res, std::string location) {
  res.status = 301;
  res.headers.set("Location", location);
  res.body.clear();
}

}  // namespace

// IMF-fixdate, written without strftime so the locale cannot change it.
std::string httpDate(int64_t unixSeconds) {
  time_t t = static_cast<time_t>(unixSeconds);
  struct tm tm {};
  gmtime_r(&t, &tm);
  return fmt::format("{}, {:02} {} {:04} {:02}:{:02}:{:02} GMT", kDays[tm.tm_wday], tm.tm_mday,
                     kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

// The dot must come after the last slash, so "a.b/c" has no extension. Only the last extension
// counts, and it is lowercased: "X.PNG" is image/png, while "x.tar.gz" falls back to octet-stream.
std::string contentTypeFor(std::string_view fileName) {
  std::size_t dot = fileName.rfind('.');
  std::size_t slash = fileName.rfind('/');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return "application/octet-stream";
  }
  std::string ext(fileName.substr(dot + 1));
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  static const std::pair<const char*, const char*> kTypes[] = {
      {"html", "text/html; charset=utf-8"},   {"htm", "text/html; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},     {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"}, {"json", "application/json"},
      {"map", "application/json"},            {"webmanifest", "application/manifest+json"},
      {"txt", "text/plain; charset=utf-8"},   {"csv", "text/csv; charset=utf-8"},
      {"xml", "text/xml; charset=utf-8"},     {"svg", "image/svg+xml"},
      {"png", "image/png"},                   {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},                 {"gif", "image/gif"},
      {"webp", "image/webp"},                 {"avif", "image/avif"},
      {"ico", "image/x-icon"},                {"woff", "font/woff"},
      {"woff2", "font/woff2"},                {"ttf", "font/ttf"},
      {"otf", "font/otf"},                    {"wasm", "application/wasm"},
      {"pdf", "application/pdf"},             {"mp3", "audio/mpeg"},
      {"wav", "audio/wav"},                   {"ogg", "audio/ogg"},
  };
  for (const auto& [e, type] : kTypes) {
    if (ext == e) return type;
  }
  return "application/octet-stream";
}

// Headers are set before the conditional checks so a 304 still carries them. A modifiedUnix of 0
// means "unknown": no Last-Modified is sent and no date condition can hold.
void serveContent(const Request& req, Response& res, std::string_view bytes,
                  std::string_view contentType, int64_t modifiedUnix, std::string_view etag) {
  res.status = 200;
  if (!contentType.empty()) res.headers.set("Content-Type", contentType);
  res.headers.set("Accept-Ranges", "bytes");
  if (modifiedUnix > 0) res.headers.set("Last-Modified", httpDate(modifiedUnix));
  if (!etag.empty()) res.headers.set("ETag", etag);

  // If-None-Match wins over If-Modified-Since when both are sent.
  std::string inm = req.headers.get("If-None-Match");
  // If-None-Match is sent but does not match, or the method is not GET or HEAD. In that case
  // If-Modified-Since is skipped entirely.
  if (!inm.empty()) {
    if (isGetOrHead(req) && etagListMatches(inm, etag)) {
      notModified(res);
      return;
    }
  } else if (modifiedUnix > 0 && isGetOrHead(req)) {
    // This answers 304 when the file is no newer, in whole seconds, than the client's copy. An
    // unreadable date is treated as absent.
    if (auto since = parseHttpDate(req.headers.get("If-Modified-Since")); since && modifiedUnix <= *since) {
      notModified(res);
      return;
    }
  }

  std::string range = req.headers.get("Range");
  if (!range.empty() && isGetOrHead(req)) {
    std::string ifRange = req.headers.get("If-Range");
    bool rangeApplies = true;
    // If-Range uses strong comparison: a weak tag never allows the range, and a date must equal
    // the modification time exactly. When it fails, the full 200 body is sent.
    if (!ifRange.empty()) {
      if (ifRange.starts_with("\"") || ifRange.starts_with("W/")) {
        rangeApplies = !etag.empty() && !ifRange.starts_with("W/") && ifRange == etag;
      } else {
        auto when = parseHttpDate(ifRange);
        rangeApplies = when && modifiedUnix > 0 && *when == modifiedUnix;
      }
    }
    if (rangeApplies) {
      ByteRange r;
      switch (parseRange(range, bytes.size(), r)) {
        case RangeKind::kSingle:
          res.status = 206;
          res.headers.set("Content-Range",
                          fmt::format("bytes {}-{}/{}", r.start, r.start + r.length - 1, bytes.size()));
          res.body.assign(bytes.substr(r.start, r.length));
          return;
        case RangeKind::kUnsatisfiable:
          res.setText(416, "invalid range: failed to overlap\n");
          res.headers.set("Content-Range", fmt::format("bytes */{}", bytes.size()));
          return;
        case RangeKind::kNone:
          break;
      }
    }
  }
  // The full body is sent when there is no Range, the method is not GET or HEAD, If-Range failed,
  // or the Range was unreadable.
  res.body.assign(bytes);
}

DirectoryServer::DirectoryServer(std::filesystem::path root) {
  std::error_code ec;
  // If making the path absolute or canonical reports an error, root_ falls back to the lexically
  // normalized absolute path.
  auto canon = std::filesystem::weakly_canonical(std::filesystem::absolute(root, ec), ec);
  root_ = ec ? std::filesystem::absolute(root).lexically_normal() : canon;
}

void DirectoryServer::serve(const Request& req, Response& res, std::string_view urlPath) const {
  urlPath = urlPath.substr(0, urlPath.find('?'));
  // An encoded slash would let one URL segment name two path components.
  std::string lower(urlPath);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  // The check runs on the lowercased copy so that %2F and %2f, and %5C and %5c, are all refused.
  if (lower.find("%2f") != std::string::npos || lower.find("%5c") != std::string::npos) {
    badPath(res);
    return;
  }
  std::string decoded;
  if (!percentDecode(urlPath, decoded, false) || decoded.find('\0') != std::string::npos) {
    badPath(res);
    return;
  }
  if (!decoded.starts_with('/')) decoded.insert(decoded.begin(), '/');
  // Segments are split on both / and \, and the final segment is checked too. "/a/../b" is
  // refused, while "/a/..b" passes.
  for (std::size_t pos = 0; pos <= decoded.size();) {
    std::size_t next = decoded.find_first_of("/\\", pos);
    if (next == std::string::npos) next = decoded.size();
    if (std::string_view(decoded).substr(pos, next - pos) == "..") {
      badPath(res);
      return;
    }
    pos = next + 1;
  }

  // Like common file servers: /x/index.html is canonically /x/.
  if (decoded.ends_with("/index.html")) {
    // A relative "./" resolves against the request URL, so /x/index.html goes to /x/.
    redirect(res, "./");
    return;
  }

  // The leading slash is dropped so the joined path stays under root_ instead of replacing it.
  std::filesystem::path target = (root_ / std::filesystem::path(decoded.substr(1))).lexically_normal();
  std::error_code ec;
  // canonical follows symlinks and fails on missing files, so a link leading outside root_ and a
  // missing file both give 404.
  std::filesystem::path real = std::filesystem::canonical(target, ec);
  if (ec || !insideRoot(root_, real)) {
    notFoundText(res);
    return;
  }
  if (std::filesystem::is_directory(real, ec)) {
    if (!decoded.ends_with('/')) {
      std::size_t slash = decoded.rfind('/');
      // "/docs/img" redirects to "img/", which the client resolves to "/docs/img/", so relative
      // links inside the index page work.
      redirect(res, decoded.substr(slash + 1) + "/");
      return;
    }
    real = std::filesystem::canonical(real / "index.html", ec);
    if (ec || !insideRoot(root_, real) || std::filesystem::is_directory(real, ec)) {
      notFoundText(res);
      return;
    }
  }

  struct stat st {};
  // Only regular files are served. Devices, FIFOs and sockets give 404.
  if (::stat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    notFoundText(res);
    return;
  }
  std::ifstream in(real, std::ios::binary);
  if (!in) {
    res.setText(403, "403 Forbidden\n");
    return;
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The ETag is the nanosecond modification time and the byte count in hex, so an mtime of 26 ns
  // and a 255-byte file give "1a-ff" in quotes. Last-Modified uses seconds only.
  int64_t mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  std::string etag = fmt::format("\"{:x}-{:x}\"", mtimeNs, bytes.size());
  serveContent(req, res, bytes, contentTypeFor(real.filename().string()), st.st_mtim.tv_sec, etag);
}

// When no type is given, it is guessed from the URL path's extension. Adding the same urlPath
// again replaces the entry. The ETag is the hash as 16 hex digits in quotes.
void MemoryFiles::add(std::string urlPath, std::string_view bytes, std::string contentType) {
  if (contentType.empty()) contentType = contentTypeFor(urlPath);
  files_[std::move(urlPath)] = Entry{bytes, std::move(contentType), fmt::format("\"{:016x}\"", fnv1a(bytes))};
}

// Returns false when the path is not stored or cannot be decoded, so the caller can try something
// else. Keys must match the decoded path exactly, case included.
bool MemoryFiles::serve(const Request& req, Response& res, std::string_view urlPath) const {
  urlPath = urlPath.substr(0, urlPath.find('?'));
  std::string key;
  if (!percentDecode(urlPath, key, false)) return false;
  if (key == "/" || key.empty()) key = "/index.html";
  auto it = files_.find(key);
  if (it == files_.end()) return false;
  // The modification time is passed as 0, so these answers carry no Last-Modified, ignore
  // If-Modified-Since, and never honour a date in If-Range.
  serveContent(req, res, it->second.bytes, it->second.contentType, 0, it->second.etag);
  return true;
}

}  // namespace brivex::net
