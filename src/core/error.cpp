#include "core/error.hpp"

namespace brivex {

Error Error::wrap(const Error& cause, std::string_view text) {
  Error e;
  e.message_.reserve(text.size() + 2 + cause.message_.size());
  e.message_.append(text).append(": ").append(cause.message_);
  e.cause_ = std::make_shared<const Error>(cause);
  return e;
}

const Error& Error::root() const {
  const Error* e = this;
  while (e->cause_) e = e->cause_.get();
  return *e;
}

bool Error::is(std::string_view message) const {
  for (const Error* e = this; e != nullptr; e = e->cause_.get()) {
    if (e->message_ == message) return true;
  }
  return false;
}

}  // namespace brivex
