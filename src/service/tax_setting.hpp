#pragma once

#include <atomic>

namespace brivex {

// Whether menu prices include tax. One holder is shared by every service
// whose figures depend on it (order totals, item payment shares, reports,
// receipts), so a change reaches all of them at once and none can disagree.
// Thread-safe; starts as "included".
class TaxSetting {
 public:
  TaxSetting() = default;
  explicit TaxSetting(bool priceIncludesTax) : priceIncludesTax_(priceIncludesTax) {}

  bool priceIncludesTax() const { return priceIncludesTax_.load(); }
  void set(bool priceIncludesTax) { priceIncludesTax_.store(priceIncludesTax); }

 private:
  std::atomic<bool> priceIncludesTax_{true};
};

}  // namespace brivex
