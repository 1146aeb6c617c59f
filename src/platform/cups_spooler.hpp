#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "platform/spooler.hpp"

namespace brivex {

// Title of every job this program submits, as the spooler lists it.
inline constexpr std::string_view kPrintJobTitle = "Brivex";

// The queues of the CUPS server the process talks to (CUPS_SERVER /
// client.conf, else the local scheduler). Error: "yazıcı listesi alınamadı: …"
// with CUPS's text. Thread-safe (libcups keeps one connection per thread).
[[nodiscard]] Result<std::vector<std::string>> ListWindowsPrinters();

// Submits the bytes as one raw job titled "Brivex". Empty bytes succeed
// without contacting the spooler. Errors carry CUPS's own text:
// "yazıcı açılamadı (NAME): …", "yazdırma başlatılamadı: …",
// "sayfa başlatılamadı: …", "yazıcıya gönderilemedi: …". A job that fails
// after creation is cancelled rather than left half-sent.
[[nodiscard]] Status RawPrintToWindows(std::string_view printer, const std::vector<uint8_t>& bytes);

// Spooler over the two functions above.
class CupsSpooler final : public Spooler {
 public:
  Result<std::vector<std::string>> ListPrinters() override { return ListWindowsPrinters(); }
  Status RawPrint(std::string_view printer, const std::vector<uint8_t>& bytes) override {
    return RawPrintToWindows(printer, bytes);
  }
};

}  // namespace brivex
