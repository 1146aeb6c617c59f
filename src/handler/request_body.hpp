#pragma once

#include <strings.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json_body.hpp"

namespace brivex {

// A decoded waiter API request body with the lenient rules handhelds rely on:
// unknown keys are ignored, null leaves a field empty, a key may differ in
// letter case; a value of the wrong type fails the request. The handlers and
// the body fuzzer share this one decoder.
class Body {
 public:
  using json = nlohmann::ordered_json;

  // Empty when the text is not JSON, is JSON other than an object or null,
  // or nests deeper than kMaxJsonDepth (checked before parsing).
  static std::optional<Body> decode(const std::string& text) {
    if (!jsonDepthWithin(text)) return std::nullopt;
    json value = json::parse(text, nullptr, false);
    if (value.is_discarded()) return std::nullopt;
    if (value.is_null()) return Body(json::object());
    if (!value.is_object()) return std::nullopt;
    return Body(std::move(value));
  }

  // False when the key holds something other than text or null; `out` is
  // then left as it was.
  bool str(std::string_view key, std::string& out) const {
    const json* v = find(key);
    if (!v || v->is_null()) return true;
    if (!v->is_string()) return false;
    out = v->get<std::string>();
    return true;
  }

  // False for a non-integer or a value outside int64_t.
  bool integer(std::string_view key, int64_t& out) const {
    const json* v = find(key);
    if (!v || v->is_null()) return true;
    if (v->is_number_integer() && !v->is_number_unsigned()) {
      out = v->get<int64_t>();
      return true;
    }
    if (v->is_number_unsigned() && v->get<uint64_t>() <= static_cast<uint64_t>(INT64_MAX)) {
      out = static_cast<int64_t>(v->get<uint64_t>());
      return true;
    }
    return false;
  }

  // False when the key holds something other than a list of texts (or null).
  bool strList(std::string_view key, std::vector<std::string>& out) const {
    const json* v = find(key);
    if (!v || v->is_null()) return true;
    if (!v->is_array()) return false;
    std::vector<std::string> list;
    for (const auto& e : *v) {
      if (!e.is_string()) return false;
      list.push_back(e.get<std::string>());
    }
    out = std::move(list);
    return true;
  }

  // False for a non-boolean.
  bool boolean(std::string_view key, bool& out) const {
    const json* v = find(key);
    if (!v || v->is_null()) return true;
    if (!v->is_boolean()) return false;
    out = v->get<bool>();
    return true;
  }

  // Whether the key is there with a value other than null.
  bool has(std::string_view key) const {
    const json* v = find(key);
    return v && !v->is_null();
  }

  // The key's value as it came (objects, arrays), null when absent.
  json raw(std::string_view key) const {
    const json* v = find(key);
    return v ? *v : json(nullptr);
  }

 private:
  explicit Body(json value) : value_(std::move(value)) {}

  const json* find(std::string_view key) const {
    if (auto it = value_.find(std::string(key)); it != value_.end()) return &*it;
    for (auto it = value_.begin(); it != value_.end(); ++it) {
      if (it.key().size() == key.size() && strncasecmp(it.key().data(), key.data(), key.size()) == 0) {
        return &*it;
      }
    }
    return nullptr;
  }

  json value_;
};

}  // namespace brivex
