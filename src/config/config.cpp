/*
 * Builds the start-up configuration from environment variables and keeps the per-installation
 * signing secret beside the database. Load settles the database path first, because the secret
 * file's name is derived from it. It then reads the secret, the two token lifetimes through
 * parseDuration and the waiter port, each with a fixed fallback.
 */
#include "config/config.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string_view>

#include <sys/random.h>

#include "core/duration.hpp"
#include "core/log.hpp"

namespace brivex::config {
namespace {

constexpr size_t kSecretLength = 39;

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// Any text that parseDuration rejects, such as "8 hours", gives the fallback.
int64_t durationOr(const std::string& text, int64_t fallback) {
  auto d = parseDuration(text);
  return d ? *d : fallback;
}

// A decimal integer with an optional sign and nothing else; no range check.
int64_t portOr(const std::string& text, int64_t fallback) {
  std::string_view s = text;
  // from_chars accepts a leading '-' but not '+', so '+' is stripped here and "+-5" is refused;
  // "+80" gives 80, while "80x" or "+" gives the fallback.
  bool plus = !s.empty() && s[0] == '+';
  if (plus) s.remove_prefix(1);
  if (s.empty() || (plus && s[0] == '-')) return fallback;
  int64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return fallback;
  return v;
}

std::string randomSecret() {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  constexpr size_t kAlphabetSize = sizeof(kAlphabet) - 1;  // 62
  std::string out;
  out.reserve(kSecretLength);
  while (out.size() < kSecretLength) {
    unsigned char buf[64];
    // A short or failed getrandom read refills the whole buffer from std::random_device instead.
    if (getrandom(buf, sizeof buf, 0) != static_cast<ssize_t>(sizeof buf)) {
      std::random_device rd;  // also the kernel's generator, by another path
      for (auto& b : buf) b = static_cast<unsigned char>(rd());
    }
    for (unsigned char b : buf) {
      // Reject the top of the range so every letter is equally likely.
      if (b >= 248) continue;
      // 248 is 4×62, so the bytes 0..247 reach each letter exactly four times through b % 62.
      out.push_back(kAlphabet[b % kAlphabetSize]);
      if (out.size() == kSecretLength) break;
    }
  }
  return out;
}

std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

}  // namespace

std::string installationSecret(const std::string& dbPath) {
  const std::string file = dbPath + ".jwt-secret";
  // A copy restored with loose permissions must not stay readable by others.
  struct stat st {};
  // Only group or other permission bits trigger the narrowing, and a failed chmod is passed over
  // silently.
  if (::stat(file.c_str(), &st) == 0 && (st.st_mode & 077) != 0) {
    if (::chmod(file.c_str(), 0600) == 0) {
      logf("İmza anahtarı dosyasının izinleri daraltıldı: {}", file);
    }
  }
  {
    std::ifstream in(file);
    std::string line;
    if (in && std::getline(in, line)) {
      // Only trailing newline, CR and space characters are stripped; a file whose first line is
      // blank counts as missing, and a new secret is made.
      line = trimmed(line);
      if (!line.empty()) return line;
    }
  }
  std::string secret = randomSecret();
  // O_EXCL: when two processes start at once, the loser reads the winner's.
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0 && errno == EEXIST) {
    std::ifstream in(file);
    std::string line;
    // The other process's file is used when its first line holds text; otherwise it is truncated
    // and rewritten with mode 0600.
    if (in && std::getline(in, line) && !trimmed(line).empty()) return trimmed(line);
    // An empty leftover file: replace it.
    fd = ::open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd >= 0) ::fchmod(fd, 0600);
  }
  if (fd < 0) {
    logf("İmza anahtarı dosyası yazılamadı ({}); anahtar yalnız bu çalışma için geçerli", file);
    return secret;
  }
  std::string data = secret + "\n";
  bool ok = ::write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size());
  ok = ::fsync(fd) == 0 && ok;
  ::close(fd);
  // A failed write or fsync removes the file, so the next start makes a fresh secret instead of
  // reading a partial one; this run still uses the in-memory secret.
  if (!ok) {
    logf("İmza anahtarı dosyası yazılamadı ({}); anahtar yalnız bu çalışma için geçerli", file);
    ::unlink(file.c_str());
  }
  return secret;
}

std::string defaultDBPath() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // Without a readable /proc link, the path is relative to the working directory.
  if (ec || exe.empty()) return "brivex.db";
  return (exe.parent_path() / "brivex.db").string();
}

Config Load() {
  Config c;
  c.db.path = env("BRIVEX_DB_PATH");
  if (c.db.path.empty()) c.db.path = defaultDBPath();

  c.jwt.secret = env("BRIVEX_JWT_SECRET");
  // The database path must be final here, because the secret file lives at that path plus
  // ".jwt-secret".
  if (c.jwt.secret.empty()) c.jwt.secret = installationSecret(c.db.path);

  std::string access = env("BRIVEX_JWT_ACCESS_EXPIRY");
  if (access.empty()) access = "8h";
  c.jwt.accessExpiry = durationOr(access, 8 * kNanosPerHour);

  std::string refresh = env("BRIVEX_JWT_REFRESH_EXPIRY");
  if (refresh.empty()) refresh = "24h";
  c.jwt.refreshExpiry = durationOr(refresh, 24 * kNanosPerHour);

  std::string port = env("BRIVEX_WAITER_PORT");
  if (port.empty()) port = "9090";
  c.server.waiterAPIPort = portOr(port, 9090);
  return c;
}

}  // namespace brivex::config
