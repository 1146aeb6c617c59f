#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/spooler.hpp"

namespace brivex::testing {

// Records every job instead of printing it; optionally fails like a spooler
// that does not know the printer.
class CaptureSpooler : public Spooler {
 public:
  struct Job {
    std::string printer;
    std::vector<uint8_t> bytes;
  };

  Result<std::vector<std::string>> ListPrinters() override { return printers; }
  Status RawPrint(std::string_view printer, const std::vector<uint8_t>& bytes) override {
    if (bytes.empty()) return {};
    if (!failWith.empty()) return fail(failWith);
    std::lock_guard lock(mu);
    jobs.push_back({std::string(printer), bytes});
    return {};
  }

  std::vector<std::string> printers;
  std::string failWith;
  std::mutex mu;
  std::vector<Job> jobs;
};

}  // namespace brivex::testing
