#pragma once

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "service/permissions.hpp"

namespace brivex {

using BridgeJSON = nlohmann::ordered_json;

namespace bridge_detail {

template <class T> struct IsVector : std::false_type {};
template <class T> struct IsVector<std::vector<T>> : std::true_type {};
template <class T> struct IsOptional : std::false_type {};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {};
template <class T> struct IsResult : std::false_type {};
template <class T> struct IsResult<std::expected<T, Error>> : std::true_type {};

// The JSON form of an operation's result: records through their toJSON
// overload (found by argument-dependent lookup), lists always as arrays.
template <class T>
BridgeJSON toBridgeJSON(const T& v) {
  if constexpr (std::is_same_v<T, BridgeJSON>) {
    return v;
  } else if constexpr (std::is_same_v<T, nlohmann::json>) {
    return BridgeJSON::parse(v.dump());
  } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, bool> ||
                       std::is_arithmetic_v<T>) {
    return BridgeJSON(v);
  } else if constexpr (IsVector<T>::value) {
    BridgeJSON out = BridgeJSON::array();
    for (const auto& e : v) out.push_back(toBridgeJSON(e));
    return out;
  } else if constexpr (IsOptional<T>::value) {
    return v ? toBridgeJSON(*v) : BridgeJSON(nullptr);
  } else if constexpr (std::is_same_v<T, std::map<std::string, std::string>>) {
    BridgeJSON out = BridgeJSON::object();
    for (const auto& [k, val] : v) out[k] = val;
    return out;
  } else {
    return toJSON(v);
  }
}

const char* typeName(const nlohmann::json& v);

// Decodes one argument, or explains why it has the wrong type.
template <class T>
std::optional<std::string> decodeArg(const nlohmann::json& v, T& out) {
  // null is the zero value of every type (empty text, 0, false, empty list),
  // the way a page passes an argument it has nothing for.
  if (v.is_null()) return std::nullopt;
  if constexpr (IsOptional<T>::value) {
    typename T::value_type inner{};
    if (auto bad = decodeArg(v, inner)) return bad;
    out = std::move(inner);
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!v.is_string()) return "metin";
    out = v.get<std::string>();
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!v.is_boolean()) return "mantıksal değer (true/false)";
    out = v.get<bool>();
  } else if constexpr (std::is_integral_v<T>) {
    // JavaScript numbers arrive as integers or as floats with no fraction.
    // A value outside T is refused: converting it would wrap (4294967297
    // becoming 1) or, from a float, be undefined.
    using Limits = std::numeric_limits<T>;
    if (v.is_number_unsigned()) {
      if (v.get<uint64_t>() > static_cast<uint64_t>(Limits::max())) return "aralık içinde tam sayı";
      out = static_cast<T>(v.get<uint64_t>());
    } else if (v.is_number_integer()) {
      const int64_t n = v.get<int64_t>();
      if (n < 0 ? (!Limits::is_signed || n < static_cast<int64_t>(Limits::min()))
                : static_cast<uint64_t>(n) > static_cast<uint64_t>(Limits::max())) {
        return "aralık içinde tam sayı";
      }
      out = static_cast<T>(n);
    } else if (v.is_number_float()) {
      const double d = v.get<double>();
      if (d != std::trunc(d)) return "tam sayı";  // also NaN and infinities
      // [min, 2^digits): both bounds are exact in a double.
      const double upper = std::ldexp(1.0, Limits::digits);
      const double lower = Limits::is_signed ? -upper : 0.0;
      if (!(d >= lower && d < upper)) return "aralık içinde tam sayı";
      out = static_cast<T>(d);
    } else {
      return "tam sayı";
    }
  } else if constexpr (std::is_same_v<T, std::vector<int64_t>>) {
    if (!v.is_array()) return "tam sayı listesi";
    for (const auto& e : v) {
      int64_t n = 0;
      if (e.is_null() || decodeArg(e, n)) return "tam sayı listesi";
      out.push_back(n);
    }
  } else if constexpr (std::is_same_v<T, nlohmann::json>) {
    // A record or list the operation decodes itself (one decoder shared
    // with the waiter API where both doors take it).
    out = v;
  } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
    if (!v.is_array()) return "metin listesi";
    for (const auto& e : v) {
      if (!e.is_string()) return "metin listesi";
      out.push_back(e.get<std::string>());
    }
  } else {
    static_assert(sizeof(T) == 0, "unsupported bridge argument type");
  }
  return std::nullopt;
}

// How many parameters at the end of Args are std::optional: a call may leave
// those out, and older pages that know fewer arguments keep working.
template <class Args, size_t N = std::tuple_size_v<Args>>
constexpr size_t trailingOptional() {
  if constexpr (N == 0) {
    return 0;
  } else if constexpr (IsOptional<std::tuple_element_t<N - 1, Args>>::value) {
    return 1 + trailingOptional<Args, N - 1>();
  } else {
    return 0;
  }
}

template <class F> struct Signature : Signature<decltype(&F::operator())> {};
template <class C, class R, class... A> struct Signature<R (C::*)(A...) const> {
  using Return = R;
  using Args = std::tuple<std::decay_t<A>...>;
};
template <class C, class R, class... A> struct Signature<R (C::*)(A...)> {
  using Return = R;
  using Args = std::tuple<std::decay_t<A>...>;
};

}  // namespace bridge_detail

// Code of the error for a call naming no registered operation, so a page can
// fall back when the program does not know an operation.
inline constexpr std::string_view kUnknownOperationCode = "unknown_operation";

// A failed call as both shells answer it: the HTTP status of the error's kind
// (httpStatus) and the body {"error": message, "kind": kindName, "code": code}
// in that order, with "code" only when the error has one. The window shell
// rejects the page's promise with the body as its text.
struct BridgeFailure {
  int status = 500;
  std::string body;
};
BridgeFailure encodeBridgeFailure(const Error& error);

// The one table of desktop operations: name → handler that decodes a JSON
// array of arguments, runs the operation and encodes its result. A call fails
// before anything runs when its name is unknown (kNotFound with code
// kUnknownOperationCode: like an HTTP path that does not exist) or its
// arguments are not a list of the right number and types (kInvalidInput). Register everything before the first call; calls are then
// thread-safe as far as the handlers are.
class BridgeDispatcher {
 public:
  using Handler = std::function<Result<BridgeJSON>(const nlohmann::json& args)>;

  // Registers operation `name`, open to the roles holding `need`: the one
  // place an operation is declared (name, argument types, right, command).
  template <class F>
  void add(std::string name, perm::Capability need, F fn) {
    needs_[name] = need;
    add(std::move(name), std::move(fn));
  }
  // The right an operation was registered with; nullopt for one added
  // without (callers treat it as admin-only).
  std::optional<perm::Capability> need(std::string_view name) const;

  // Registers fn, a callable taking typed arguments (std::string, bool,
  // integers, std::vector<std::string>; trailing std::optional ones may be
  // left out by the caller) and returning Result<T> or Status.
  template <class F>
  void add(std::string name, F fn) {
    using Sig = bridge_detail::Signature<F>;
    using Args = typename Sig::Args;
    const std::string op = name;
    arity_[op] = std::tuple_size_v<Args>;
    addRaw(std::move(name), [fn = std::move(fn), op](const nlohmann::json& args) -> Result<BridgeJSON> {
      constexpr size_t n = std::tuple_size_v<Args>;
      constexpr size_t required = n - bridge_detail::trailingOptional<Args>();
      if (args.size() > n || args.size() < required) {
        return invalid(fmt_count(op, required, n, args.size()));
      }
      Args decoded;
      std::optional<std::string> bad;
      size_t badIndex = 0;
      [&]<size_t... I>(std::index_sequence<I...>) {
        ((bad || I >= args.size()
              ? void()
              : void((bad = bridge_detail::decodeArg(args[I], std::get<I>(decoded)), badIndex = I))),
         ...);
      }(std::make_index_sequence<n>{});
      if (bad) return invalid(fmt_type(op, badIndex, *bad, args[badIndex]));
      using R = typename Sig::Return;
      if constexpr (std::is_same_v<R, Status>) {
        Status st = std::apply(fn, std::move(decoded));
        if (!st) return std::unexpected(st.error());
        return BridgeJSON(nullptr);
      } else if constexpr (bridge_detail::IsResult<R>::value) {
        R r = std::apply(fn, std::move(decoded));
        if (!r) return std::unexpected(r.error());
        return bridge_detail::toBridgeJSON(*r);
      } else if constexpr (std::is_void_v<R>) {
        std::apply(fn, std::move(decoded));
        return BridgeJSON(nullptr);
      } else {
        return bridge_detail::toBridgeJSON(std::apply(fn, std::move(decoded)));
      }
    });
  }

  void addRaw(std::string name, Handler handler);
  // The number of arguments a typed operation takes; nullopt for raw ones.
  std::optional<size_t> arity(std::string_view name) const;
  bool has(std::string_view name) const;
  std::vector<std::string> names() const;

  // Runs `name` with `argsJSON` (a JSON array; empty text counts as []). The
  // result is compact JSON ("null" for none); the error is the operation's.
  [[nodiscard]] Result<std::string> call(std::string_view name, std::string_view argsJSON) const;
  [[nodiscard]] Result<BridgeJSON> callJSON(std::string_view name, const nlohmann::json& args) const;

  // Runs before every call (e.g. waits for start-up); its error stops the call.
  void setGate(std::function<Status()> gate) { gate_ = std::move(gate); }
  // Decides, after the gate, whether the named operation may run now with
  // these (still undecoded) arguments: the logged-in user's role against the
  // right the operation was registered with. Its error stops the call.
  using Authorizer =
      std::function<Status(std::string_view op, std::optional<perm::Capability> need, const nlohmann::json& args)>;
  void setAuthorizer(Authorizer authorizer) { authorizer_ = std::move(authorizer); }

 private:
  static std::string fmt_count(const std::string& op, size_t required, size_t want, size_t got);
  static std::string fmt_type(const std::string& op, size_t index, const std::string& want,
                              const nlohmann::json& got);

  std::map<std::string, Handler, std::less<>> handlers_;
  std::function<Status()> gate_;
  Authorizer authorizer_;
  std::map<std::string, size_t, std::less<>> arity_;
  std::map<std::string, perm::Capability, std::less<>> needs_;
};

}  // namespace brivex
