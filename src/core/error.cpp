/*
 * Builds chained errors and maps each error kind to its HTTP status and stable name. wrap copies
 * the cause into a shared link of the chain, root and is walk that chain, and the two switch
 * functions translate kinds for the doors.
 */
#include "core/error.hpp"

namespace brivex {

Error Error::wrap(const Error& cause, std::string_view text) {
  Error e;
  e.message_.reserve(text.size() + 2 + cause.message_.size());
  e.message_.append(text).append(": ").append(cause.message_);
  // The chain below the cause is shared rather than copied again; because the kind and code are
  // inherited, a wrapped not-found still answers 404.
  e.cause_ = std::make_shared<const Error>(cause);
  e.kind_ = cause.kind_;
  e.code_ = cause.code_;
  return e;
}

const Error& Error::root() const {
  const Error* e = this;
  while (e->cause_) e = e->cause_.get();
  return *e;
}

bool Error::is(std::string_view message) const {
  for (const Error* e = this; e != nullptr; e = e->cause_.get()) {
    // The match is exact at any level: wrap(notFound(), "sipariş bulunamadı").is(kRecordNotFound)
    // is true even though the outer message differs.
    if (e->message_ == message) return true;
  }
  return false;
}

int httpStatus(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::kNotFound:
      return 404;
    case ErrorKind::kInvalidInput:
      return 400;
    case ErrorKind::kFailedPrecondition:
      return 409;
    case ErrorKind::kPermissionDenied:
      return 403;
    case ErrorKind::kUnauthenticated:
      return 401;
    case ErrorKind::kTooManyRequests:
      return 429;
    case ErrorKind::kUnavailable:
      return 503;
    case ErrorKind::kInternal:
      // kInternal and any value outside the listed kinds fall through to 500; kindName treats them
      // the same way and returns "internal".
      break;
  }
  return 500;
}

std::string_view kindName(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::kNotFound:
      return "not_found";
    case ErrorKind::kInvalidInput:
      return "invalid_input";
    case ErrorKind::kFailedPrecondition:
      return "failed_precondition";
    case ErrorKind::kPermissionDenied:
      return "permission_denied";
    case ErrorKind::kUnauthenticated:
      return "unauthenticated";
    case ErrorKind::kTooManyRequests:
      return "too_many_requests";
    case ErrorKind::kUnavailable:
      return "unavailable";
    case ErrorKind::kInternal:
      break;
  }
  return "internal";
}

}  // namespace brivex
