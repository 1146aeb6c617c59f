#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace brivex {

// Compact JSON with "<", ">", "&", U+2028 and U+2029 escaped (\u003c …), the
// form every HTTP body, bridge result and stored JSON setting uses so that a
// value can be embedded in HTML safely. Invalid UTF-8 is replaced, never thrown.
std::string encodeJSON(const nlohmann::json& value);
std::string encodeJSON(const nlohmann::ordered_json& value);

// Requests may nest no deeper than this (arrays and objects together).
inline constexpr int kMaxJsonDepth = 64;

// False when `text`, read as JSON, opens more than `maxDepth` arrays or
// objects inside each other. A single pass over the bytes that allocates
// nothing, so a hostile body is turned away before a parser builds (and the
// allocator keeps) a million nested values. Brackets inside strings do not
// count; text that is not JSON at all passes (the parser refuses it).
bool jsonDepthWithin(std::string_view text, int maxDepth = kMaxJsonDepth);

}  // namespace brivex
