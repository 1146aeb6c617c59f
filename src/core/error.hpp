#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace brivex {

// Root text of every "row does not exist" error, so callers can test for it
// without parsing messages.
inline constexpr std::string_view kRecordNotFound = "record not found";

// What kind of failure an error is, so each door (waiter API, desktop bridge)
// can answer it the same way without reading the text. Set where the error is
// made; a wrapping error keeps its cause's kind.
enum class ErrorKind {
  kInternal,            // storage or program fault (HTTP 500)
  kNotFound,            // the named record does not exist (404)
  kInvalidInput,        // the request itself is wrong (400)
  kFailedPrecondition,  // valid, but the current state refuses it (409)
  kPermissionDenied,    // the caller's role may not do this (403)
  kUnauthenticated,     // no, a wrong or an expired credential (401)
  kTooManyRequests,     // throttled; try again later (429)
  kUnavailable,         // not ready or not reachable now; retry later (503)
};

// The kind's stable lower snake-case name ("not_found", "invalid_input", …),
// sent to the page with every failure so it decides on the kind, never on
// the wording.
std::string_view kindName(ErrorKind kind);

// An error message, optionally wrapping a cause. A wrapping error's message is
// "text: cause", e.g. "sipariş bulunamadı: record not found".
class Error {
 public:
  Error() = default;
  explicit Error(std::string message) : message_(std::move(message)) {}
  Error(ErrorKind kind, std::string message) : message_(std::move(message)), kind_(kind) {}

  // "text: cause.message()", keeping the cause (for is()/isNotFound()) and
  // its kind.
  static Error wrap(const Error& cause, std::string_view text);

  const std::string& message() const { return message_; }
  ErrorKind kind() const { return kind_; }
  // An optional machine-readable refinement of the kind, lower snake case
  // ("manager_approval": denied until a manager approves), for a page that
  // must tell two refusals of one kind apart. Empty when none; a wrapping
  // error keeps its cause's code.
  const std::string& code() const { return code_; }
  Error withCode(std::string code) && {
    code_ = std::move(code);
    return std::move(*this);
  }
  Error withCode(std::string code) const& { return Error(*this).withCode(std::move(code)); }
  // The wrapped error, or nullptr.
  const Error* cause() const { return cause_.get(); }
  // The innermost error of the chain (this when nothing is wrapped).
  const Error& root() const;
  // True when this error or any error it wraps has exactly this message.
  bool is(std::string_view message) const;
  bool isNotFound() const { return kind_ == ErrorKind::kNotFound || is(kRecordNotFound); }

 private:
  std::string message_;
  std::shared_ptr<const Error> cause_;
  ErrorKind kind_ = ErrorKind::kInternal;
  std::string code_;
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected<Error>(Error(std::move(message)));
}
inline std::unexpected<Error> fail(ErrorKind kind, std::string message) {
  return std::unexpected<Error>(Error(kind, std::move(message)));
}
inline std::unexpected<Error> fail(Error error) {
  return std::unexpected<Error>(std::move(error));
}
// unexpected(wrap(cause, text)): for `return wrapErr(r.error(), "…");`
inline std::unexpected<Error> wrapErr(const Error& cause, std::string_view text) {
  return std::unexpected<Error>(Error::wrap(cause, text));
}
inline Error notFound() { return Error(ErrorKind::kNotFound, std::string(kRecordNotFound)); }

// Shorthands for the kinds a service sets most.
inline std::unexpected<Error> invalid(std::string message) {
  return fail(ErrorKind::kInvalidInput, std::move(message));
}
inline std::unexpected<Error> refused(std::string message) {
  return fail(ErrorKind::kFailedPrecondition, std::move(message));
}
inline std::unexpected<Error> denied(std::string message) {
  return fail(ErrorKind::kPermissionDenied, std::move(message));
}
inline std::unexpected<Error> unavailable(std::string message) {
  return fail(ErrorKind::kUnavailable, std::move(message));
}

// The HTTP status that answers an error of this kind (the one place doors map
// kinds to statuses).
int httpStatus(ErrorKind kind);

}  // namespace brivex
