#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace brivex {

// Encoded response bodies of read-only routes, kept while the data under
// them is unchanged. The data version is a number that moves on every write
// that may change what the routes show (the database connection's count of
// changed rows moves on every insert, update and delete, also on writes that
// are rolled back later); a body is served only while the version it was
// built at is still the current one, so a write invalidates every body at
// once and a failed write leaves nothing stale behind. Thread-safe.
class ResponseCache {
 public:
  using Version = std::function<int64_t()>;

  // Without a version source nothing is cached: every get() builds.
  explicit ResponseCache(Version version = {}) : version_(std::move(version)) {}

  // The body stored under key at the current version, else build()'s result
  // (stored when build succeeds; nullopt is passed through, nothing stored).
  // The version is read before building, so a write that lands while the
  // body is built leaves it stored under an old version, never served.
  std::optional<std::shared_ptr<const std::string>> get(
      const std::string& key, const std::function<std::optional<std::string>()>& build);

  // The body stored under key at the current version, or null; never builds
  // and never waits on more than this cache's own short lock.
  std::shared_ptr<const std::string> peek(const std::string& key);

  // Invalidates every body (for changes of state held outside the database).
  void invalidate();

 private:
  struct Entry {
    int64_t version;
    uint64_t generation;
    std::shared_ptr<const std::string> body;
  };

  Version version_;
  std::mutex mu_;
  std::unordered_map<std::string, Entry> entries_;
  uint64_t generation_ = 0;
};

}  // namespace brivex
