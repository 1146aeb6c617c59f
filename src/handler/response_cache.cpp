/*
 * Keeps encoded bodies per key, each tagged with the data version and the invalidation generation
 * read before it was built. get() and peek() serve a body only while both still match. The lock is
 * released around version_() and build(), so two callers may build one key at once and the later
 * store wins.
 */
#include "handler/response_cache.hpp"

namespace brivex {

std::optional<std::shared_ptr<const std::string>> ResponseCache::get(
    const std::string& key, const std::function<std::optional<std::string>()>& build) {
  if (!version_) {
    auto body = build();
    if (!body) return std::nullopt;
    return std::make_shared<const std::string>(std::move(*body));
  }
  // Read before building, so an invalidate() during build() leaves the stored body mismatched.
  uint64_t generation;
  {
    std::lock_guard lock(mu_);
    generation = generation_;
  }
  const int64_t version = version_();
  {
    std::lock_guard lock(mu_);
    auto it = entries_.find(key);
    if (it != entries_.end() && it->second.version == version && it->second.generation == generation) {
      return it->second.body;
    }
  }
  auto body = build();
  if (!body) return std::nullopt;
  auto shared = std::make_shared<const std::string>(std::move(*body));
  std::lock_guard lock(mu_);
  // Overwrites any older entry for the key.
  entries_[key] = Entry{version, generation, shared};
  return shared;
}

std::shared_ptr<const std::string> ResponseCache::peek(const std::string& key) {
  if (!version_) return nullptr;
  const int64_t version = version_();
  std::lock_guard lock(mu_);
  auto it = entries_.find(key);
  if (it == entries_.end() || it->second.version != version || it->second.generation != generation_) return nullptr;
  return it->second.body;
}

void ResponseCache::invalidate() {
  std::lock_guard lock(mu_);
  ++generation_;
}

}  // namespace brivex
