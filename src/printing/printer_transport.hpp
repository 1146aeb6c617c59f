#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "platform/spooler.hpp"

namespace brivex {

// Refusals of a station's address as typed in the printer settings; each
// names the field so the staff know what to fix.
inline constexpr std::string_view kAddressFormatText = "Adres 'IP:port' biçiminde olmalı, örn. 192.168.1.50:9100";
inline constexpr std::string_view kFilePathEmptyText = "Dosya yolu boş";
inline constexpr std::string_view kDevicePathEmptyText = "Aygıt yolu boş, örn. /dev/usb/lp0";
inline constexpr std::string_view kQueueEmptyText = "Yazıcı seçilmedi";

// Deadlines of the raw TCP transport. The product values are fixed; tests
// shorten them to exercise a printer that stops reading.
struct NetworkTimeouts {
  std::chrono::milliseconds connect{5000};
  std::chrono::milliseconds write{10000};
};

// How a network job is tried again after a failure. A printer that was off
// or still booting often answers a second later, so the job is tried a few
// times — but only while no byte of it has reached the printer: a retry after
// a partial write would print half a ticket and then a whole one.
struct NetworkRetry {
  int attempts = 3;                             // tries in all (at least 1)
  std::chrono::milliseconds firstDelay{500};    // before the second try
  int backoffFactor = 3;                        // each later wait is this much longer
  // Called after a failed try that will be tried again (try number, cause).
  std::function<void(int attempt, const Error& cause)> onRetry;
};

// Raw TCP to "host:port" (IPv6 as "[addr]:port"): connect within the connect
// timeout, write everything before the write deadline, close. One try.
// Errors (all Turkish, no system text): kAddressFormatText (invalid input)
// for a malformed address, "yazıcıya bağlanılamadı (ADDR): <cause>",
// "yazıcıya gönderilemedi: <cause>" (unavailable).
// `written`, when given, receives how many bytes reached the socket.
[[nodiscard]] Status printNetwork(std::string_view address, const std::vector<uint8_t>& bytes,
                                  const NetworkTimeouts& timeouts = {}, size_t* written = nullptr);

// printNetwork tried up to retry.attempts times with growing waits, stopping
// at the first success or at a failure after which some bytes had been
// written. Returns the last try's result; `attempts` receives the tries made.
[[nodiscard]] Status printNetworkWithRetry(std::string_view address, const std::vector<uint8_t>& bytes,
                                           const NetworkTimeouts& timeouts, const NetworkRetry& retry,
                                           int* attempts = nullptr);

// Writes to an existing device path, never creating or truncating it.
// Errors: kDevicePathEmptyText, "USB yazıcı açılamadı (PATH): <cause>",
// "USB yazıcıya yazılamadı: <cause>".
[[nodiscard]] Status printUSB(std::string_view path, const std::vector<uint8_t>& bytes);

// Appends to a file, creating it with mode 0644. Errors: kFilePathEmptyText,
// "dosya açılamadı (PATH): <cause>", "dosyaya yazılamadı (PATH): <cause>".
[[nodiscard]] Status printFile(std::string_view path, const std::vector<uint8_t>& bytes);

// Dispatches on the printer type: "network", "usb", "file", "windows" (the
// spooler; kQueueEmptyText when no queue is chosen); any other type succeeds
// without output.
[[nodiscard]] Status sendToPrinter(std::string_view type, std::string_view address,
                                   const std::vector<uint8_t>& bytes, Spooler& spooler,
                                   const NetworkTimeouts& timeouts = {});

}  // namespace brivex
