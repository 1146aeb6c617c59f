#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "platform/spooler.hpp"

namespace brivex {

// Deadlines of the raw TCP transport. The product values are fixed; tests
// shorten them to exercise a printer that stops reading.
struct NetworkTimeouts {
  std::chrono::milliseconds connect{5000};
  std::chrono::milliseconds write{10000};
};

// Raw TCP to "host:port" (IPv6 as "[addr]:port"): connect within the connect
// timeout, write everything before the write deadline, close. Errors:
// "yazıcıya bağlanılamadı (ADDR): …", "yazıcıya gönderilemedi: …".
[[nodiscard]] Status printNetwork(std::string_view address, const std::vector<uint8_t>& bytes,
                                  const NetworkTimeouts& timeouts = {});

// Writes to an existing device path, never creating or truncating it.
// Errors: "USB yazıcı açılamadı (PATH): …", "USB yazıcıya yazılamadı: …".
[[nodiscard]] Status printUSB(std::string_view path, const std::vector<uint8_t>& bytes);

// Appends to a file, creating it with mode 0644. Open error:
// "dosya açılamadı (PATH): …"; a write error is returned as it is.
[[nodiscard]] Status printFile(std::string_view path, const std::vector<uint8_t>& bytes);

// Dispatches on the printer type: "network", "usb", "file", "windows" (the
// spooler); any other type succeeds without output.
[[nodiscard]] Status sendToPrinter(std::string_view type, std::string_view address,
                                   const std::vector<uint8_t>& bytes, Spooler& spooler,
                                   const NetworkTimeouts& timeouts = {});

}  // namespace brivex
