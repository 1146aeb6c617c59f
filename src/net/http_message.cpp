/*
 * Holds header fields in a vector searched linearly with case-insensitive names, decodes percent
 * escapes and form-encoded queries into key to value lists, and gives Request and Response small
 * helpers built on these. Query values are decoded on demand from rawQuery, not stored parsed.
 */
#include "net/http_message.hpp"

#include <strings.h>

namespace brivex::net {

namespace {

bool sameName(std::string_view a, std::string_view b) {
  // Lengths are compared first, so strncasecmp never reads past either name.
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string Headers::get(std::string_view name) const {
  for (const auto& [k, v] : fields_) {
    if (sameName(k, name)) return v;
  }
  return {};
}

bool Headers::has(std::string_view name) const {
  for (const auto& f : fields_) {
    if (sameName(f.first, name)) return true;
  }
  return false;
}

void Headers::set(std::string_view name, std::string_view value) {
  // Removing and then appending moves the field to the end of the arrival order.
  remove(name);
  fields_.emplace_back(std::string(name), std::string(value));
}

void Headers::add(std::string_view name, std::string_view value) {
  fields_.emplace_back(std::string(name), std::string(value));
}

void Headers::remove(std::string_view name) {
  std::erase_if(fields_, [&](const auto& f) { return sameName(f.first, name); });
}

bool percentDecode(std::string_view in, std::string& out, bool plusAsSpace) {
  out.clear();
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    char c = in[i];
    if (c == '%') {
      // A '%' needs two more characters: a trailing "%4" fails, while "a%20b" decodes to "a b".
      if (i + 2 >= in.size()) return false;
      int hi = hexValue(in[i + 1]);
      int lo = hexValue(in[i + 2]);
      if (hi < 0 || lo < 0) return false;
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else if (c == '+' && plusAsSpace) {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return true;
}

std::map<std::string, std::vector<std::string>> parseQuery(std::string_view rawQuery) {
  std::map<std::string, std::vector<std::string>> out;
  while (!rawQuery.empty()) {
    std::size_t amp = rawQuery.find('&');
    std::string_view pair = rawQuery.substr(0, amp);
    rawQuery = amp == std::string_view::npos ? std::string_view{} : rawQuery.substr(amp + 1);
    // Example: "a=1&&a=2&b" gives a → ["1","2"] and b → [""]; the empty pair is skipped, and a
    // pair with a bad escape in key or value is dropped whole.
    if (pair.empty()) continue;
    std::size_t eq = pair.find('=');
    std::string key;
    std::string value;
    if (!percentDecode(pair.substr(0, eq), key, true)) continue;
    if (eq != std::string_view::npos && !percentDecode(pair.substr(eq + 1), value, true)) continue;
    out[key].push_back(std::move(value));
  }
  return out;
}

std::string Request::query(std::string_view key) const {
  // The whole query is parsed again on each call.
  auto params = parseQuery(rawQuery);
  auto it = params.find(std::string(key));
  if (it == params.end() || it->second.empty()) return {};
  return it->second.front();
}

void Response::setJSON(int code, std::string jsonText) {
  status = code;
  headers.set("Content-Type", "application/json");
  body = std::move(jsonText);
}

void Response::setText(int code, std::string text) {
  status = code;
  headers.set("Content-Type", "text/plain; charset=utf-8");
  // nosniff keeps browsers from reading the text as some other content type.
  headers.set("X-Content-Type-Options", "nosniff");
  body = std::move(text);
}

}  // namespace brivex::net
