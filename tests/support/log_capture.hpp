#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/log.hpp"

namespace brivex::testing {

// Collects log lines (without their time prefix) while alive.
class LogCapture {
 public:
  LogCapture() {
    setLogSinkForTesting([this](std::string_view line) {
      std::lock_guard lock(mu_);
      lines_.emplace_back(line);
    });
  }
  ~LogCapture() { setLogSinkForTesting({}); }

  std::vector<std::string> lines() const {
    std::lock_guard lock(mu_);
    return lines_;
  }
  bool contains(std::string_view text) const {
    for (const auto& l : lines()) {
      if (l.find(text) != std::string::npos) return true;
    }
    return false;
  }
  // Index of the first line containing text at or after `from`, or -1.
  int indexOf(std::string_view text, int from = 0) const {
    auto all = lines();
    for (size_t i = static_cast<size_t>(from); i < all.size(); ++i) {
      if (all[i].find(text) != std::string::npos) return static_cast<int>(i);
    }
    return -1;
  }
  std::string joined() const {
    std::string out;
    for (const auto& l : lines()) out += l + "\n";
    return out;
  }

 private:
  mutable std::mutex mu_;
  std::vector<std::string> lines_;
};

}  // namespace brivex::testing
