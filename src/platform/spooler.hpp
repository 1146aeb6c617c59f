#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace brivex {

// The operating system's print spooler, seen as a list of named printers that
// take raw byte jobs. Tests substitute their own to capture jobs.
class Spooler {
 public:
  virtual ~Spooler() = default;
  // Names of the installed printers, in the spooler's order.
  [[nodiscard]] virtual Result<std::vector<std::string>> ListPrinters() = 0;
  // Sends the bytes unchanged as one job; empty bytes succeed without a job.
  [[nodiscard]] virtual Status RawPrint(std::string_view printer,
                                        const std::vector<uint8_t>& bytes) = 0;
};

}  // namespace brivex
