#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace brivex {

// Compact JSON with "<", ">", "&", U+2028 and U+2029 escaped (\u003c …), the
// form every HTTP body, bridge result and stored JSON setting uses so that a
// value can be embedded in HTML safely. Invalid UTF-8 is replaced, never thrown.
std::string encodeJSON(const nlohmann::json& value);
std::string encodeJSON(const nlohmann::ordered_json& value);

}  // namespace brivex
