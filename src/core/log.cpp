/*
 * Serializes all log output through one mutex: each line goes either to a test sink, without a
 * prefix, or to standard error with a local-time prefix in a single fwrite.
 */
#include "core/log.hpp"

#include <cstdio>
#include <ctime>
#include <mutex>

namespace brivex {
namespace {
std::mutex& logMutex() {
  static std::mutex m;
  return m;
}
std::function<void(std::string_view)>& sink() {
  static std::function<void(std::string_view)> s;
  return s;
}
}  // namespace

void logLine(std::string_view message) {
  std::lock_guard lock(logMutex());
  if (sink()) {
    // The sink runs under the lock, so captured calls arrive one at a time, and a sink that logs
    // would block on the non-recursive mutex.
    sink()(message);
    return;
  }
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char prefix[32];
  std::strftime(prefix, sizeof prefix, "%Y/%m/%d %H:%M:%S ", &tm);
  std::string line(prefix);
  line.append(message);
  // The newline is added only when missing, so a message ending in one is not doubled.
  if (line.empty() || line.back() != '\n') line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void setLogSinkForTesting(std::function<void(std::string_view)> s) {
  std::lock_guard lock(logMutex());
  sink() = std::move(s);
}

}  // namespace brivex
