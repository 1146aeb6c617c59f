#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace brivex {

// Root text of every "row does not exist" error, so callers can test for it
// without parsing messages.
inline constexpr std::string_view kRecordNotFound = "record not found";

// An error message, optionally wrapping a cause. A wrapping error's message is
// "text: cause", e.g. "sipariş bulunamadı: record not found".
class Error {
 public:
  Error() = default;
  explicit Error(std::string message) : message_(std::move(message)) {}

  // "text: cause.message()", keeping the cause for is()/isNotFound().
  static Error wrap(const Error& cause, std::string_view text);

  const std::string& message() const { return message_; }
  // The wrapped error, or nullptr.
  const Error* cause() const { return cause_.get(); }
  // The innermost error of the chain (this when nothing is wrapped).
  const Error& root() const;
  // True when this error or any error it wraps has exactly this message.
  bool is(std::string_view message) const;
  bool isNotFound() const { return is(kRecordNotFound); }

 private:
  std::string message_;
  std::shared_ptr<const Error> cause_;
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected<Error>(Error(std::move(message)));
}
inline std::unexpected<Error> fail(Error error) {
  return std::unexpected<Error>(std::move(error));
}
// unexpected(wrap(cause, text)): for `return wrapErr(r.error(), "…");`
inline std::unexpected<Error> wrapErr(const Error& cause, std::string_view text) {
  return std::unexpected<Error>(Error::wrap(cause, text));
}
inline Error notFound() { return Error(std::string(kRecordNotFound)); }

}  // namespace brivex
