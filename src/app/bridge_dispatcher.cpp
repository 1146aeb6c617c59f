/*
 * Carries the untemplated half of BridgeDispatcher: table lookups, error texts for bad calls, and
 * the two entry points. call parses the argument text, with blank text meaning an empty list, and
 * hands it to callJSON. callJSON finds the handler, requires a list, runs the gate and then the
 * authorizer, and finally the typed handler that add() built, turning any escaping exception into
 * an error. Failures become an HTTP status and body through encodeBridgeFailure. The maps read
 * here are filled by add and addRaw without a lock, so registration has to finish before the first
 * call.
 */
#include "app/bridge_dispatcher.hpp"

#include <fmt/format.h>

#include "core/json_body.hpp"

namespace brivex {

namespace bridge_detail {

// Names a JSON value's type for argument error messages; signed and unsigned integers both fall
// into the default branch.
const char* typeName(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return "mantıksal değer";
    case nlohmann::json::value_t::string: return "metin";
    case nlohmann::json::value_t::array: return "liste";
    case nlohmann::json::value_t::object: return "nesne";
    case nlohmann::json::value_t::number_float: return "ondalıklı sayı";
    default: return "sayı";
  }
}

}  // namespace bridge_detail

// For example, an error with no code gives httpStatus of its kind and a body holding only "error"
// and "kind"; the ordered JSON keeps the keys in the order error, kind, code.
BridgeFailure encodeBridgeFailure(const Error& error) {
  BridgeJSON body;
  body["error"] = error.message();
  body["kind"] = kindName(error.kind());
  if (!error.code().empty()) body["code"] = error.code();
  return BridgeFailure{httpStatus(error.kind()), encodeJSON(body)};
}

void BridgeDispatcher::addRaw(std::string name, Handler handler) {
  // A second registration under the same name replaces the handler, while add keeps the arity and
  // need entries in their own maps.
  handlers_[std::move(name)] = std::move(handler);
}

std::optional<size_t> BridgeDispatcher::arity(std::string_view name) const {
  auto it = arity_.find(name);
  if (it == arity_.end()) return std::nullopt;
  return it->second;
}

std::optional<perm::Capability> BridgeDispatcher::need(std::string_view name) const {
  auto it = needs_.find(name);
  if (it == needs_.end()) return std::nullopt;
  return it->second;
}

bool BridgeDispatcher::has(std::string_view name) const { return handlers_.find(name) != handlers_.end(); }

std::vector<std::string> BridgeDispatcher::names() const {
  std::vector<std::string> out;
  for (const auto& [name, _] : handlers_) out.push_back(name);
  return out;
}

// Example: three parameters, the last optional, called with four gives required 2 and want 3, so
// the message shows the range 2–3; with no optional parameters only want is shown.
std::string BridgeDispatcher::fmt_count(const std::string& op, size_t required, size_t want, size_t got) {
  if (required != want) {
    return fmt::format("geçersiz argüman sayısı: {} {}–{} argüman bekler, {} verildi", op, required, want, got);
  }
  return fmt::format("geçersiz argüman sayısı: {} {} argüman bekler, {} verildi", op, want, got);
}

std::string BridgeDispatcher::fmt_type(const std::string& op, size_t index, const std::string& want,
                                       const nlohmann::json& got) {
  // The index is zero-based in code but shown one-based to the user.
  return fmt::format("geçersiz argüman: {} işleminin {}. argümanı {} olmalı ({} verildi)", op, index + 1,
                     want, bridge_detail::typeName(got));
}

Result<BridgeJSON> BridgeDispatcher::callJSON(std::string_view name, const nlohmann::json& args) const {
  auto it = handlers_.find(name);
  // Unknown names fail before the gate and authorizer run, carrying the code a page can test for.
  if (it == handlers_.end()) {
    return fail(Error(ErrorKind::kNotFound, fmt::format("bilinmeyen işlem: {}", name))
                    .withCode(std::string(kUnknownOperationCode)));
  }
  // This is checked before authorization, so a malformed call is refused without touching the
  // session.
  if (!args.is_array()) return invalid(fmt::format("geçersiz argümanlar: {} bir JSON listesi bekler", name));
  if (gate_) {
    if (auto st = gate_(); !st) return std::unexpected(st.error());
  }
  if (authorizer_) {
    // need(name) is nullopt for an operation registered without a right, and the authorizer
    // decides what that means.
    if (auto st = authorizer_(name, need(name), args); !st) return std::unexpected(st.error());
  }
  try {
    // The handler built by add() checks the argument count and types before the operation runs.
    return it->second(args);
  } catch (const std::exception& e) {
    // Nothing may escape into a shell thread; report it as the call's error.
    return fail(fmt::format("{}: {}", name, e.what()));
  }
}

Result<std::string> BridgeDispatcher::call(std::string_view name, std::string_view argsJSON) const {
  nlohmann::json args = nlohmann::json::array();
  // Empty or whitespace-only text keeps the empty list, so an operation with no parameters can be
  // called with no argument text.
  if (argsJSON.find_first_not_of(" \t\r\n") != std::string_view::npos) {
    // Parsing without exceptions returns a discarded value on bad JSON, which is reported as
    // invalid input; valid JSON that is not a list is refused later, in callJSON.
    args = nlohmann::json::parse(argsJSON, nullptr, false);
    if (args.is_discarded()) return invalid(fmt::format("geçersiz argümanlar: {} bir JSON listesi bekler", name));
  }
  auto r = callJSON(name, args);
  if (!r) return std::unexpected(r.error());
  return encodeJSON(*r);
}

}  // namespace brivex
