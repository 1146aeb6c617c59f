#include "handler/waiter_api.hpp"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json_body.hpp"
#include "core/log.hpp"
#include "domain/enums.hpp"
#include "domain/json.hpp"
#include "handler/idempotency_store.hpp"
#include "handler/request_body.hpp"
#include "handler/response_cache.hpp"
#include "handler/waiter_app_assets.hpp"
#include "net/server.hpp"
#include "net/static_files.hpp"
#include "net/websocket_connection.hpp"
#include "service/auth_service.hpp"
#include "service/menu_commands.hpp"
#include "service/discount_commands.hpp"
#include "service/menu_service.hpp"
#include "service/order_commands.hpp"
#include "service/order_service.hpp"
#include "service/permissions.hpp"
#include "service/table_service.hpp"
#include "ws/hub.hpp"

namespace brivex {

namespace {

using json = nlohmann::ordered_json;
using net::Request;
using net::Response;

constexpr const char* kVersion = "0.3.0-mvp";
constexpr std::string_view kAllMethods = "GET, POST, PUT, DELETE, OPTIONS";
constexpr std::string_view kBadRequest = "Geçersiz istek";

std::string jsonText(const json& value) { return encodeJSON(value) + "\n"; }

void writeJSON(Response& res, int status, const json& value) { res.setJSON(status, jsonText(value)); }

void writeError(Response& res, int status, const std::string& message) {
  json body;
  body["error"] = message;
  writeJSON(res, status, body);
}

// Every refused or failed request is answered here: the status its kind calls
// for and its message. A throttled one also says how long the device must
// wait (the throttle counts per device: terminal "waiter" and its address).
void writeFailure(Response& res, const Error& e, AuthService& auth, const std::string& host) {
  if (e.kind() == ErrorKind::kTooManyRequests) {
    res.headers.set("Retry-After", std::to_string(auth.retryAfter(LoginContext{"waiter", host})));
  }
  json body;
  body["error"] = e.message();
  // Lets the handheld tell two refusals of one status apart (a manager's PIN
  // would let "manager_approval" through), never by their wording.
  if (!e.code().empty()) body["code"] = e.code();
  writeJSON(res, httpStatus(e.kind()), body);
}

// Not an error of the operation but of the HTTP exchange: no kind stands for it.
void writeMethodNotAllowed(Response& res) { writeError(res, 405, "method not allowed"); }

template <class T>
json listJSON(const std::vector<T>& items) {
  json out = json::array();
  for (const auto& item : items) out.push_back(toJSON(item));
  return out;
}

// The handheld app and the kitchen screen are served from this same server,
// so no origin is allowed in (no Access-Control-Allow-Origin): a page from
// elsewhere on the network cannot read the answers with a waiter's token.
// The preflight headers stay for clients that ask what a route takes.
void setCORS(Response& res, std::string_view methods) {
  res.headers.set("Access-Control-Allow-Headers", "Content-Type, Authorization");
  if (!methods.empty()) res.headers.set("Access-Control-Allow-Methods", methods);
}

// The login routes take POST only; a preflight is answered empty and any
// other method 405. False when the request has been answered here.
bool postOnly(const Request& req, Response& res) {
  setCORS(res, "POST, OPTIONS");
  if (req.method == "OPTIONS") {
    res.status = 200;
    return false;
  }
  if (req.method != "POST") {
    writeMethodNotAllowed(res);
    return false;
  }
  return true;
}

// The client's address without its port: the throttle counts per device, and
// a device opens connections from ever new ports.
std::string clientHost(const std::string& remote) {
  if (remote.starts_with('[')) {
    auto end = remote.find(']');
    return end == std::string::npos ? remote : remote.substr(1, end - 1);
  }
  auto colon = remote.rfind(':');
  if (colon == std::string::npos || remote.find(':') != colon) return remote;
  return remote.substr(0, colon);
}

void writeLogin(Response& res, const LoginResult& login) {
  json user;
  user["id"] = login.user.id;
  user["name"] = login.user.name;
  user["role"] = login.user.role;
  json out;
  out["user"] = user;
  out["access_token"] = login.tokens.accessToken;
  out["refresh_token"] = login.tokens.refreshToken;
  out["expires_at"] = login.tokens.expiresAt;
  writeJSON(res, 200, out);
}

// A refused token: an expired one says so, anything else is just "Geçersiz
// token" (the cause stays out of the answer).
Error tokenRefusal(const Error& e) {
  return Error(ErrorKind::kUnauthenticated,
               e.message() == kSessionExpiredText ? std::string(kSessionExpiredText) : "Geçersiz token");
}

// The claims of the request's bearer token (an access token of an active user).
Result<Claims> bearerClaims(const Request& req, AuthService& auth) {
  std::string header = req.headers.get("Authorization");
  if (!header.starts_with("Bearer ") || header.size() == 7) {
    return fail(ErrorKind::kUnauthenticated, "Yetkilendirme gerekli");
  }
  auto claims = auth.Authenticate(header.substr(7));
  if (!claims) return std::unexpected(tokenRefusal(claims.error()));
  return claims;
}

// Who asks, from the token alone: nothing the body says about the user counts.
Actor actorOf(const Claims& c, const std::string& host) {
  return Actor{.userId = c.userId, .role = c.role, .terminal = "waiter", .address = host, .name = c.name};
}

// Keys are opaque to us, but they end up in memory per user: keep them short
// and printable.
bool validIdempotencyKey(std::string_view key) {
  if (key.empty() || key.size() > 255) return false;
  for (unsigned char c : key) {
    if (c < 0x21 || c > 0x7e) return false;
  }
  return true;
}

// A POST carrying an Idempotency-Key runs once per user and key: a repeat gets
// the stored answer and `run` (with its broadcast and printing) does not run
// again, also after a restart (the store keeps answers in the database for
// 24 h). Server failures (5xx) and throttling (429) are not kept, so a retry
// may succeed.
void runIdempotent(IdempotencyStore& store, const std::string& userId, const Request& req, Response& res,
                   const std::function<void(const Error&)>& failure, const std::function<void()>& run) {
  std::string key = req.headers.get("Idempotency-Key");
  if (req.method != "POST" || !req.headers.has("Idempotency-Key")) {
    run();
    return;
  }
  if (!validIdempotencyKey(key)) {
    failure(Error(ErrorKind::kInvalidInput, "Geçersiz Idempotency-Key: 1–255 görünür ASCII karakter olmalı"));
    return;
  }
  auto claim = store.Begin(userId, key, req.method + " " + req.path + "\n" + req.body);
  switch (claim.outcome) {
    case IdempotencyStore::Outcome::kReplay:
      res.status = claim.stored.status;
      res.body = std::move(claim.stored.body);
      if (!claim.stored.contentType.empty()) res.headers.set("Content-Type", claim.stored.contentType);
      res.headers.set("Idempotent-Replayed", "true");
      return;
    case IdempotencyStore::Outcome::kMismatch:
      // 422 has no error kind: it is about the key, not the operation.
      writeError(res, 422, "Bu Idempotency-Key başka bir istekte kullanıldı; her işlem için yeni bir anahtar gönderin");
      return;
    case IdempotencyStore::Outcome::kDuplicate:
      // Done before, but its answer (over 1 MB) was not kept: say so rather
      // than do it again.
      failure(Error(ErrorKind::kFailedPrecondition, "yinelenen istek"));
      return;
    case IdempotencyStore::Outcome::kInProgress:
      // 409 is also what a refused order action answers; Retry-After tells
      // the client that this one is worth sending again.
      failure(Error(ErrorKind::kFailedPrecondition, "Aynı Idempotency-Key ile gönderilen istek hâlâ işleniyor"));
      res.headers.set("Retry-After", "1");
      return;
    case IdempotencyStore::Outcome::kProceed:
      break;
  }
  try {
    run();
  } catch (...) {
    store.Abandon(userId, key);
    throw;
  }
  if (res.status >= 500 || res.status == 429) {
    store.Abandon(userId, key);
  } else {
    // A database that cannot keep the answer is logged by the store; memory
    // still answers repeats while the program runs.
    (void)store.Complete(userId, key, {res.status, res.body, res.headers.get("Content-Type")});
  }
}

// ---- The route table -------------------------------------------------------

// kPost: only POST reaches the route (others answer 405). kAny: any method
// (the reads; handhelds have always been free to POST them).
enum class Method { kPost, kAny };

// One protected route: its path and method, and `run`, which decodes the
// request into the route's typed arguments (a decoding mistake is invalid
// input), calls and encodes the answer body. What the caller's role needs is
// perm::forRoute's, the one permission table. `peek`, when set, gives the
// answer already in memory for the I/O thread (see quickHandler).
struct Route {
  std::string path;
  Method method = Method::kAny;
  std::function<Result<std::string>(const Request&, const Actor&)> run;
  std::function<std::shared_ptr<const std::string>(const Request&)> peek;
};

// A route from its decoder (Status(const Request&, Args&)), its call
// (Result<Out>(const Actor&, const Args&)) and its encoder (json(const Out&)).
template <class Args, class Decode, class Call, class Encode>
Route makeRoute(std::string path, Method method, Decode decode, Call call, Encode encode) {
  Route r;
  r.path = std::move(path);
  r.method = method;
  r.run = [decode = std::move(decode), call = std::move(call), encode = std::move(encode)](
              const Request& req, const Actor& who) -> Result<std::string> {
    Args args{};
    if (auto st = decode(req, args); !st) return std::unexpected(st.error());
    auto out = call(who, std::as_const(args));
    if (!out) return std::unexpected(out.error());
    return jsonText(encode(*out));
  };
  return r;
}

// A decoder of a JSON body. `read` fills the arguments from the body and
// returns false for a field of the wrong type (then the answer is `bad`), or
// a Status when it also judges values.
template <class Args, class Read>
auto fromBody(Read read, std::string_view bad = kBadRequest) {
  return [read = std::move(read), bad](const Request& req, Args& args) -> Status {
    auto body = Body::decode(req.body);
    if (!body) return invalid(std::string(bad));
    if constexpr (std::is_same_v<std::invoke_result_t<const Read&, const Body&, Args&>, bool>) {
      if (!read(*body, args)) return invalid(std::string(bad));
      return {};
    } else {
      return read(*body, args);
    }
  };
}

// A POST-only route whose arguments come from the JSON body.
template <class Args, class Read, class Call, class Encode>
Route postRoute(std::string path, Read read, Call call, Encode encode, std::string_view bad = kBadRequest) {
  return makeRoute<Args>(std::move(path), Method::kPost, fromBody<Args>(std::move(read), bad), std::move(call),
                         std::move(encode));
}

// A read whose arguments (if any) come from the query.
template <class Args, class Decode, class Call, class Encode>
Route readRoute(std::string path, Decode decode, Call call, Encode encode) {
  return makeRoute<Args>(std::move(path), Method::kAny, std::move(decode), std::move(call), std::move(encode));
}

struct NoArgs {};
Status noQuery(const Request&, NoArgs&) { return {}; }

// A value the query must carry, with the text that says so.
auto requiredQuery(std::string key, std::string missing) {
  return [key = std::move(key), missing = std::move(missing)](const Request& req, std::string& out) -> Status {
    out = req.query(key);
    if (out.empty()) return invalid(missing);
    return {};
  };
}

json orderJSON(const Order& o) { return toJSON(o); }

// The typed arguments of the order routes, as the handheld sends them.
struct CreateArgs {
  std::string tableId;
  std::string orderType;
  // A paket order (takeaway, delivery) carries its customer and no table.
  std::optional<PaketOrderRequest> paket;
};
// Checks that follow the guests.
struct MergeArgs {
  std::string sourceOrderId;
  std::string targetOrderId;
};
struct MoveItemsArgs {
  std::string orderId;
  std::vector<LineUnits> lines;
  std::optional<std::string> targetTableId;
};
struct PaketStateArgs {
  std::string orderId;
  std::string state;
};
// The ordered body as the shared decoders take it.
nlohmann::json plain(const Body::json& j) { return nlohmann::json::parse(j.dump()); }
struct OrderArgs {
  std::string orderId;
};
struct QuantityArgs {
  std::string itemId;
  int64_t quantity = 0;
};
struct NoteArgs {
  std::string itemId;
  std::string note;
};
struct StatusArgs {
  std::string itemId;
  std::string status;
};
struct MoveArgs {
  std::string orderId;
  std::string tableId;
};
struct RemoveArgs {
  std::string itemId;
  std::string approverPin;  // needed when a waiter removes another's line
};
struct CancelArgs {
  std::string id;  // the order or the line
  std::string reason;
  std::string approverPin;  // a manager's PIN given on the spot, for what was sent
};

struct AvailabilityArgs {
  std::string menuItemId;
  bool available = true;
  std::optional<int64_t> remaining;  // absent or null: not counted
};
struct DiscountArgs {
  std::string orderId;
  DiscountRequest req;
  std::string discountId;
  std::string approverPin;
};
struct ComplimentaryArgs {
  std::string itemId;
  int64_t quantity = 0;
  std::string reason;
  std::string approverPin;
};

// Publishes approval.requested for a refused void. Best effort: the refusal
// itself already reached the phone, so a line that cannot be read only
// leaves the desk's bell without the entry.
void announceApprovalWait(Hub& hub, const WaiterAPI::Services& svc, const Actor& who, const CancelArgs& a) {
  if (!svc.orders) return;
  auto order = svc.orders->findOrderByItem(a.id);
  if (!order) return;
  const auto line = std::find_if(order->items.begin(), order->items.end(),
                                 [&](const OrderItem& it) { return it.id == a.id; });
  if (line == order->items.end()) return;
  std::string tableName = order->table ? order->table->name : "";
  if (tableName.empty() && order->tableId && svc.tables) {
    if (auto t = svc.tables->GetTableByID(*order->tableId)) tableName = t->name;
  }
  nlohmann::ordered_json payload;
  payload["order_id"] = order->id;
  payload["item_id"] = line->id;
  payload["table_name"] = tableName;
  payload["item_name"] = line->name;
  payload["quantity"] = line->quantity;
  payload["reason"] = a.reason;
  payload["waiter_name"] = who.name;
  hub.BroadcastEvent(Event{std::string(events::kApprovalRequested), std::move(payload)});
}

// The handheld's rule is "nothing given → one"; a negative count is a client
// fault, not a request for one.
Status countGiven(int64_t quantity) {
  if (quantity < 0) return invalid("geçersiz adet");
  return {};
}

// Answers OPTIONS, authenticates, checks the role, then runs the entry for the
// method, once per Idempotency-Key. Every failure on the way is written by
// writeFailure.
net::Handler protectedRoute(std::vector<Route> entries, std::shared_ptr<AuthService> auth,
                            std::shared_ptr<IdempotencyStore> store) {
  return [entries = std::move(entries), auth = std::move(auth), store = std::move(store)](const Request& req,
                                                                                         Response& res) {
    setCORS(res, kAllMethods);
    if (req.method == "OPTIONS") {
      res.status = 200;
      return;
    }
    const std::string host = clientHost(req.remoteAddress);
    auto failure = [&](const Error& e) { writeFailure(res, e, *auth, host); };
    auto claims = bearerClaims(req, *auth);
    if (!claims) return failure(claims.error());
    // A path missing from the permission table is closed to everyone but admin.
    auto need = perm::forRoute(req.method, req.path);
    if (!need) logf("Yetki tablosunda olmayan yol: {}", req.path);
    if (auto st = perm::check(claims->role, need.value_or(perm::Capability::kSettings)); !st) {
      return failure(st.error());
    }
    runIdempotent(*store, claims->userId, req, res, failure, [&] {
      const Route* route = nullptr;
      for (const auto& e : entries) {
        if (e.method == Method::kPost && req.method == "POST") {
          route = &e;
          break;
        }
        if (e.method == Method::kAny && !route) route = &e;
      }
      if (!route) return writeMethodNotAllowed(res);
      auto body = route->run(req, actorOf(*claims, host));
      if (!body) return failure(body.error());
      res.setJSON(200, std::move(*body));
    });
  };
}

// The same answer from the I/O thread, for a GET whose token checks out
// against the users in memory and whose body is already in memory. Anything
// else (a refusal, a cache miss, OPTIONS) is left to the full route, so every
// answer but the plain hit is written in one place. The headers are the full
// route's, in its order: both forms give the same bytes.
net::QuickHandler quickHandler(std::function<std::shared_ptr<const std::string>(const Request&)> peek,
                               std::shared_ptr<AuthService> auth) {
  return [peek = std::move(peek), auth = std::move(auth)](const Request& req, Response& res) {
    if (req.method != "GET") return false;
    std::string header = req.headers.get("Authorization");
    if (!header.starts_with("Bearer ") || header.size() == 7) return false;
    auto claims = auth->AuthenticateInMemory(header.substr(7));
    if (!claims || !*claims) return false;
    auto need = perm::forRoute(req.method, req.path);
    if (!need || !perm::allows((*claims)->role, *need)) return false;
    auto text = peek(req);
    if (!text) return false;
    setCORS(res, kAllMethods);
    res.setJSON(200, *text);
    return true;
  };
}

// The app folder on disk when there is one (an installation may replace the
// app), else the copy compiled into the program.
std::function<void(const Request&, Response&, std::string_view)> appFiles(const std::filesystem::path& root) {
  std::error_code ec;
  if (std::filesystem::is_directory(root, ec)) {
    auto dir = std::make_shared<net::DirectoryServer>(root);
    return [dir](const Request& req, Response& res, std::string_view path) { dir->serve(req, res, path); };
  }
  auto mem = std::make_shared<net::MemoryFiles>();
  for (const auto& f : waiter_app::embeddedFiles()) mem->add(std::string(f.path), f.bytes);
  return [mem](const Request& req, Response& res, std::string_view path) {
    if (!mem->serve(req, res, path)) res.setText(404, "404 page not found\n");
  };
}

}  // namespace

std::filesystem::path findWaiterAppDir() {
  for (const char* candidate : {"waiter-app/dist", "../waiter-app/dist", "../../waiter-app/dist"}) {
    std::error_code ec;
    if (std::filesystem::is_directory(candidate, ec)) return candidate;
  }
  return "waiter-app/dist";
}

WaiterAPI::WaiterAPI(Services services, std::shared_ptr<Hub> hub, std::filesystem::path staticRoot)
    : services_(std::move(services)),
      hub_(std::move(hub)),
      staticRoot_(std::move(staticRoot)),
      idempotency_(std::make_shared<IdempotencyStore>(IdempotencyStore::Limits{}, nullptr,
                                                      services_.idempotencyKeys)),
      cache_(std::make_unique<ResponseCache>(services_.dataVersion)) {
  // Without them every order route or every login would fail at its first
  // request; refuse the wiring instead.
  if (!services_.commands) throw std::invalid_argument("WaiterAPI: order commands missing");
  if (!services_.auth) throw std::invalid_argument("WaiterAPI: auth service missing");
  // A deleted or changed user, or an ended login, keeps no open socket.
  sessionListener_ = services_.auth->addSessionListener([hub = std::weak_ptr<Hub>(hub_)](const SessionEnd& end) {
    if (auto h = hub.lock()) h->EndSessions(end.userId, end.family, Client::kSessionEndedCode, end.reason);
  });
}

void WaiterAPI::setIdempotencyLimits(const IdempotencyStore::Limits& limits) {
  idempotency_ = std::make_shared<IdempotencyStore>(limits, nullptr, services_.idempotencyKeys);
}

WaiterAPI::~WaiterAPI() {
  services_.auth->removeSessionListener(sessionListener_);
  Stop();
}

net::Router WaiterAPI::routes() {
  net::Router router;
  auto& svc = services_;
  Hub* hub = hub_.get();
  AuthService& auth = *svc.auth;
  OrderCommands* c = svc.commands.get();
  ResponseCache* cache = cache_.get();

  router.handle("/api/health", [hub](const Request& req, Response& res) {
    setCORS(res, "");
    if (req.method == "OPTIONS") {
      res.status = 200;
      return;
    }
    json body;
    body["status"] = "ok";
    body["version"] = kVersion;
    body["clients"] = hub->ClientCount();
    writeJSON(res, 200, body);
  });

  router.handle("/api/auth/login", [&auth](const Request& req, Response& res) {
    if (!postOnly(req, res)) return;
    const std::string host = clientHost(req.remoteAddress);
    // The PIN comes only from a JSON body: never from the URL, where proxies
    // and browser history would keep it.
    std::string pin;
    auto body = Body::decode(req.body);
    if (!body || !body->str("pin", pin) || pin.empty()) {
      return writeFailure(res, Error(ErrorKind::kInvalidInput, "PIN gerekli"), auth, host);
    }
    auto login = auth.LoginWithPIN(pin, LoginContext{"waiter", host});
    if (!login) {
      // Which part was wrong stays out of the answer.
      Error e = login.error().kind() == ErrorKind::kTooManyRequests
                    ? login.error()
                    : Error(ErrorKind::kUnauthenticated, "Geçersiz PIN");
      return writeFailure(res, e, auth, host);
    }
    writeLogin(res, *login);
  });

  // A refresh token (only that kind) buys a new pair, so a handheld stays
  // logged in through a shift; it dies with its user like an access token.
  router.handle("/api/auth/refresh", [&auth](const Request& req, Response& res) {
    if (!postOnly(req, res)) return;
    const std::string host = clientHost(req.remoteAddress);
    std::string refreshToken;
    auto body = Body::decode(req.body);
    if (!body || !body->str("refresh_token", refreshToken) || refreshToken.empty()) {
      return writeFailure(res, Error(ErrorKind::kInvalidInput, std::string(kBadRequest)), auth, host);
    }
    auto fresh = auth.Refresh(refreshToken);
    if (!fresh) return writeFailure(res, tokenRefusal(fresh.error()), auth, host);
    writeLogin(res, *fresh);
  });

  // Ends the login of the bearer token: its tokens are refused from now on
  // and its WebSockets close. The phone forgets its tokens either way.
  router.handle("/api/auth/logout", [&auth](const Request& req, Response& res) {
    if (!postOnly(req, res)) return;
    const std::string host = clientHost(req.remoteAddress);
    std::string header = req.headers.get("Authorization");
    if (!header.starts_with("Bearer ") || header.size() == 7) {
      return writeFailure(res, Error(ErrorKind::kUnauthenticated, "Yetkilendirme gerekli"), auth, host);
    }
    if (auto st = auth.Logout(header.substr(7), LoginContext{"waiter", host}); !st) {
      return writeFailure(res, tokenRefusal(st.error()), auth, host);
    }
    json out;
    out["status"] = "logged_out";
    writeJSON(res, 200, out);
  });

  // Read-only lists: encoded once and served from the cache until the
  // database changes (see ResponseCache); an error is never cached.
  auto cachedList = [cache](std::string path, std::function<std::string(const Request&)> key,
                            std::function<Result<json>(const Request&)> load) {
    Route r;
    r.path = std::move(path);
    r.method = Method::kAny;
    r.run = [cache, key, load = std::move(load)](const Request& req, const Actor&) -> Result<std::string> {
      std::optional<Error> error;
      auto body = cache->get(key(req), [&]() -> std::optional<std::string> {
        auto value = load(req);
        if (!value) {
          error = value.error();
          return std::nullopt;
        }
        return jsonText(*value);
      });
      if (!body) return std::unexpected(error.value_or(Error(ErrorKind::kInternal, "yanıt oluşturulamadı")));
      return **body;
    };
    r.peek = [cache, key](const Request& req) { return cache->peek(key(req)); };
    return r;
  };
  auto fixedKey = [](std::string key) { return [key = std::move(key)](const Request&) { return key; }; };
  auto list = [](auto result) -> Result<json> {
    if (!result) return std::unexpected(result.error());
    return listJSON(*result);
  };

  // The flag lives in memory (an atomic), so the quick form always answers.
  auto taxBody = [&svc](const Request&) {
    json out;
    out["price_includes_tax"] = svc.orders->PriceIncludesTax();
    return std::make_shared<const std::string>(jsonText(out));
  };
  Route tax;
  tax.path = "/api/settings/tax";
  tax.run = [taxBody](const Request& req, const Actor&) -> Result<std::string> { return *taxBody(req); };
  tax.peek = taxBody;

  const std::vector<Route> table = {
      cachedList("/api/categories", fixedKey("categories"),
                 [&svc, list](const Request&) { return list(svc.menu->GetAllCategories()); }),
      cachedList(
          "/api/menu-items", [](const Request& req) { return "menu-items?" + req.query("category_id"); },
          [&svc, list](const Request& req) {
            std::string categoryId = req.query("category_id");
            return list(categoryId.empty() ? svc.menu->GetAllMenuItems()
                                           : svc.menu->GetMenuItemsByCategory(categoryId));
          }),
      cachedList("/api/tables", fixedKey("tables"),
                 [&svc, list](const Request&) { return list(svc.tables->GetAllTables()); }),
      cachedList("/api/tables/sections", fixedKey("sections"),
                 [&svc](const Request&) -> Result<json> {
                   auto names = svc.tables->GetSections();
                   if (!names) return std::unexpected(names.error());
                   return json(*names);
                 }),
      tax,
      cachedList("/api/payment-types", fixedKey("payment-types"),
                 [&svc, list](const Request&) { return list(svc.commands->payments().types().GetPaymentTypes()); }),

      // Handhelds show who added each line; only ids and names leave the server.
      readRoute<NoArgs>("/api/users/names", noQuery,
                   [&auth](const Actor&, const NoArgs&) { return auth.GetAllUsers(); },
                   [](const std::vector<User>& users) {
                     json out = json::array();
                     for (const auto& u : users) out.push_back(json{{"id", u.id}, {"name", u.name}});
                     return out;
                   }),

      // Orders: reads.
      readRoute<std::string>("/api/orders", requiredQuery("id", "id gerekli"),
                        [&svc](const Actor&, const std::string& id) { return svc.orders->GetOrderByID(id); },
                        orderJSON),
      readRoute<NoArgs>("/api/orders/open", noQuery,
                   [&svc](const Actor&, const NoArgs&) { return svc.orders->GetOpenOrders(); },
                   [](const std::vector<Order>& l) { return listJSON(l); }),
      readRoute<std::string>("/api/orders/by-table", requiredQuery("table_id", "table_id gerekli"),
                        [&svc](const Actor&, const std::string& tableId) -> Result<Order> {
                          auto order = svc.orders->GetOrderByTable(tableId);
                          // A free table is the usual case; the cause means nothing to a waiter.
                          if (!order && order.error().isNotFound()) {
                            return fail(ErrorKind::kNotFound, "Sipariş bulunamadı");
                          }
                          return order;
                        },
                        orderJSON),
      readRoute<NoArgs>("/api/orders/my", noQuery,
                   [&svc](const Actor& who, const NoArgs&) { return svc.orders->GetOrdersByWaiter(who.userId); },
                   [](const std::vector<Order>& l) { return listJSON(l); }),

      // Orders: changes, each one order command.
      postRoute<CreateArgs>(
          "/api/orders",
          [](const Body& b, CreateArgs& a) -> Status {
            if (!b.str("table_id", a.tableId) || !b.str("order_type", a.orderType)) {
              return invalid(std::string(kBadRequest));
            }
            if (isPaketOrderType(a.orderType)) {
              nlohmann::json req = {{"order_type", a.orderType}, {"customer", plain(b.raw("customer"))}};
              auto paket = parsePaketOrderRequest(req);
              if (!paket) return std::unexpected(paket.error());
              a.paket = std::move(*paket);
            }
            return {};
          },
          [c](const Actor& who, const CreateArgs& a) {
            if (a.paket) return c->CreatePaketOrder(who, *a.paket);
            return c->CreateOrder(who, a.tableId, who.userId, a.orderType.empty() ? "dine_in" : a.orderType);
          },
          orderJSON),
      postRoute<AddItemRequest>(
          "/api/orders/add-item",
          [](const Body& b, AddItemRequest& a) -> Status {
            std::string portion;
            if (!b.str("order_id", a.orderId) || !b.str("menu_item_id", a.menuItemId) ||
                !b.integer("quantity", a.quantity) || !b.str("note", a.note) || !b.str("user_id", a.userId) ||
                !b.str("portion_id", portion) || !b.strList("option_ids", a.optionIds)) {
              return invalid(std::string(kBadRequest));
            }
            if (!portion.empty()) a.portionId = portion;
            return countGiven(a.quantity);
          },
          [c](const Actor& who, const AddItemRequest& a) {
            AddItemRequest add = a;
            add.userId = who.userId;  // the line's author is the caller, whatever the body says
            return c->AddItem(who, add);
          },
          orderJSON),
      postRoute<QuantityArgs>(
          "/api/orders/update-qty",
          [](const Body& b, QuantityArgs& a) -> Status {
            if (!b.str("order_item_id", a.itemId) || !b.integer("quantity", a.quantity)) {
              return invalid(std::string(kBadRequest));
            }
            return countGiven(a.quantity);
          },
          [c](const Actor& who, const QuantityArgs& a) { return c->UpdateItemQuantity(who, a.itemId, a.quantity); },
          orderJSON),
      postRoute<RemoveArgs>(
          "/api/orders/remove-item",
          [](const Body& b, RemoveArgs& a) { return b.str("order_item_id", a.itemId) && b.str("approver_pin", a.approverPin); },
          [c](const Actor& who, const RemoveArgs& a) { return c->RemoveItem(who, a.itemId, a.approverPin); }, orderJSON),
      postRoute<NoteArgs>(
          "/api/orders/update-note",
          [](const Body& b, NoteArgs& a) { return b.str("order_item_id", a.itemId) && b.str("note", a.note); },
          [c](const Actor& who, const NoteArgs& a) { return c->UpdateItemNote(who, a.itemId, a.note); }, orderJSON),
      postRoute<OrderArgs>(
          "/api/orders/send-to-kitchen", [](const Body& b, OrderArgs& a) { return b.str("order_id", a.orderId); },
          [c](const Actor& who, const OrderArgs& a) -> Result<json> {
            // The order, plus "print_warning" when the lines sent print nowhere.
            std::string warning;
            auto o = c->SendToKitchen(who, a.orderId, &warning);
            if (!o) return std::unexpected(o.error());
            json out = toJSON(*o);
            if (!warning.empty()) out["print_warning"] = warning;
            return out;
          },
          [](const json& j) { return j; }),
      postRoute<StatusArgs>(
          "/api/orders/item-status",
          [](const Body& b, StatusArgs& a) { return b.str("order_item_id", a.itemId) && b.str("status", a.status); },
          [c](const Actor& who, const StatusArgs& a) -> Result<Order> {
            // The route lets order takers in; which state they may set is
            // the line-status rule's.
            if (!perm::allowsLineStatus(who.role, a.status)) return std::unexpected(perm::deniedError());
            return c->UpdateItemStatus(who, a.itemId, a.status);
          },
          orderJSON),
      postRoute<MoveArgs>(
          "/api/orders/move-table",
          [](const Body& b, MoveArgs& a) { return b.str("order_id", a.orderId) && b.str("new_table_id", a.tableId); },
          [c](const Actor& who, const MoveArgs& a) { return c->MoveOrder(who, a.orderId, a.tableId); }, orderJSON,
          "geçersiz istek"),
      postRoute<CancelArgs>(
          "/api/orders/cancel-item",
          [](const Body& b, CancelArgs& a) {
            return b.str("order_item_id", a.id) && b.str("reason", a.reason) && b.str("approver_pin", a.approverPin);
          },
          [c, hub, &svc](const Actor& who, const CancelArgs& a) -> Result<Order> {
            auto out = c->CancelItem(who, a.id, a.reason, a.approverPin);
            // Asked without a manager's PIN: the desk learns of it, so a
            // manager there can approve instead of walking to the phone.
            if (!out && out.error().code() == kManagerApprovalCode && a.approverPin.empty()) {
              announceApprovalWait(*hub, svc, who, a);
            }
            return out;
          },
          orderJSON),
      postRoute<CancelArgs>(
          "/api/orders/cancel",
          [](const Body& b, CancelArgs& a) {
            return b.str("order_id", a.id) && b.str("reason", a.reason) && b.str("approver_pin", a.approverPin);
          },
          [c](const Actor& who, const CancelArgs& a) { return c->CancelOrder(who, a.id, a.reason, a.approverPin); },
          [](const Order&) { return json{{"status", "cancelled"}}; }),
      postRoute<OrderArgs>(
          "/api/orders/release-empty", [](const Body& b, OrderArgs& a) { return b.str("order_id", a.orderId); },
          [c](const Actor& who, const OrderArgs& a) { return c->ReleaseEmptyOrder(who, a.orderId); },
          [](const std::optional<Order>& released) { return json{{"released", released.has_value()}}; }),

      // Menu: "tükendi" and counts, from the kitchen screen or the desk's roles.
      postRoute<AvailabilityArgs>(
          "/api/menu-items/availability",
          [](const Body& b, AvailabilityArgs& a) -> Status {
            int64_t remaining = 0;
            if (!b.str("menu_item_id", a.menuItemId) || !b.boolean("available", a.available) ||
                !b.integer("remaining", remaining)) {
              return invalid(std::string(kBadRequest));
            }
            if (a.menuItemId.empty()) return invalid("menu_item_id gerekli");
            if (b.has("remaining")) a.remaining = remaining;
            return {};
          },
          [&svc](const Actor& who, const AvailabilityArgs& a) -> Result<MenuItem> {
            if (!svc.menuCommands) return fail(ErrorKind::kNotFound, "bulunamadı");
            return svc.menuCommands->SetMenuItemAvailability(
                AuditActor{who.userId, who.name, who.role, who.terminal, who.address}, a.menuItemId, a.available,
                a.remaining);
          },
          [](const MenuItem& m) { return json(toJSON(m)); }),
      // Discounts and ikram (bodies as the desk's operations; a waiter sends
      // a manager's approver_pin).
      readRoute<NoArgs>("/api/settings/discount-reasons", noQuery,
                        [d = svc.discounts](const Actor&, const NoArgs&) -> Result<std::vector<std::string>> {
                          if (!d) return fail(ErrorKind::kNotFound, "bulunamadı");
                          return d->GetDiscountReasons();
                        },
                        [](const std::vector<std::string>& reasons) { return json(reasons); }),
      postRoute<DiscountArgs>(
          "/api/orders/discount",
          [](const Body& b, DiscountArgs& a) {
            return b.str("order_id", a.orderId) && b.str("scope", a.req.scope) && b.str("item_id", a.req.itemId) &&
                   b.str("kind", a.req.kind) && b.integer("value", a.req.value) && b.str("reason", a.req.reason) &&
                   b.str("approver_pin", a.approverPin);
          },
          [d = svc.discounts](const Actor& who, const DiscountArgs& a) -> Result<Order> {
            if (!d) return fail(ErrorKind::kNotFound, "bulunamadı");
            return d->ApplyDiscount(who, a.orderId, a.req, a.approverPin);
          },
          orderJSON),
      postRoute<DiscountArgs>(
          "/api/orders/remove-discount",
          [](const Body& b, DiscountArgs& a) {
            return b.str("order_id", a.orderId) && b.str("discount_id", a.discountId) &&
                   b.str("approver_pin", a.approverPin);
          },
          [d = svc.discounts](const Actor& who, const DiscountArgs& a) -> Result<Order> {
            if (!d) return fail(ErrorKind::kNotFound, "bulunamadı");
            return d->RemoveDiscount(who, a.orderId, a.discountId, a.approverPin);
          },
          orderJSON),
      postRoute<ComplimentaryArgs>(
          "/api/orders/complimentary",
          [](const Body& b, ComplimentaryArgs& a) {
            return b.str("order_item_id", a.itemId) && b.str("item_id", a.itemId) && b.integer("quantity", a.quantity) &&
                   b.str("reason", a.reason) && b.str("approver_pin", a.approverPin);
          },
          [d = svc.discounts](const Actor& who, const ComplimentaryArgs& a) -> Result<Order> {
            if (!d) return fail(ErrorKind::kNotFound, "bulunamadı");
            return d->MarkItemComplimentary(who, a.itemId, a.quantity, a.reason, a.approverPin);
          },
          orderJSON),
      // Checks that follow the guests: merge, move lines, paket orders.
      postRoute<MergeArgs>(
          "/api/orders/merge",
          [](const Body& b, MergeArgs& a) {
            return b.str("source_order_id", a.sourceOrderId) && b.str("target_order_id", a.targetOrderId);
          },
          [c](const Actor& who, const MergeArgs& a) { return c->MergeOrders(who, a.sourceOrderId, a.targetOrderId); },
          orderJSON),
      postRoute<MoveItemsArgs>(
          "/api/orders/move-items",
          [](const Body& b, MoveItemsArgs& a) -> Status {
            std::string table;
            if (!b.str("order_id", a.orderId) || !b.str("target_table_id", table)) {
              return invalid(std::string(kBadRequest));
            }
            if (!table.empty()) a.targetTableId = table;
            auto lines = parseLineUnits(plain(b.raw("items")));
            if (!lines) return std::unexpected(lines.error());
            a.lines = std::move(*lines);
            return {};
          },
          [c](const Actor& who, const MoveItemsArgs& a) {
            return c->MoveOrderItems(who, a.orderId, a.lines, a.targetTableId);
          },
          [](const MovedLines& m) { return toJSON(m); }),
      readRoute<NoArgs>("/api/orders/paket", noQuery,
                        [c](const Actor&, const NoArgs&) { return c->GetPaketOrders(); },
                        [c](const std::vector<Order>& l) { return paketListJSON(l, c->orders().now()); }),
      postRoute<PaketStateArgs>(
          "/api/orders/paket-state",
          [](const Body& b, PaketStateArgs& a) { return b.str("order_id", a.orderId) && b.str("state", a.state); },
          [c](const Actor& who, const PaketStateArgs& a) { return c->SetPaketState(who, a.orderId, a.state); },
          orderJSON),
      readRoute<std::string>("/api/customers", requiredQuery("phone", "phone gerekli"),
                             [c](const Actor&, const std::string& phone) { return c->FindCustomers(phone); },
                             [](const std::vector<Customer>& l) { return listJSON(l); }),

      readRoute<NoArgs>("/api/kitchen/orders", noQuery,
                   [this](const Actor&, const NoArgs&) -> Result<json> {
                     if (!kitchenBoard) return fail(ErrorKind::kNotFound, "bulunamadı");
                     return kitchenBoard();
                   },
                   [](const json& board) { return board; }),
  };

  // One handler per path; a path may have a POST entry and a read entry.
  std::vector<std::string> paths;
  for (const auto& r : table) {
    if (std::find(paths.begin(), paths.end(), r.path) == paths.end()) paths.push_back(r.path);
  }
  for (const auto& path : paths) {
    std::vector<Route> entries;
    net::QuickHandler quick;
    for (const auto& r : table) {
      if (r.path != path) continue;
      entries.push_back(r);
      if (r.peek) quick = quickHandler(r.peek, svc.auth);
    }
    router.handle(path, protectedRoute(std::move(entries), svc.auth, idempotency_), std::move(quick));
  }

  router.handle("/ws", [this, &svc](const Request& req, Response& res) {
    std::string token = req.query("token");
    if (token.empty()) return res.setText(401, "token gerekli\n");
    auto claims = svc.auth->Authenticate(token);
    if (!claims) {
      return res.setText(401, claims.error().message() == kSessionExpiredText ? "oturum süresi doldu\n"
                                                                               : "geçersiz token\n");
    }
    res.onWebSocket = [hub = hub_, auth = svc.auth, token, timing = timing_, userId = claims->userId,
                       role = claims->role, family = claims->family](std::shared_ptr<net::WebSocketConnection> conn) {
      auto client = std::make_shared<Client>(hub.get(), std::move(conn), userId, role,
                                             Client::kSendBufferSize, timing, family);
      hub->Register(client);
      // The user may have been deleted (or the login ended) between the
      // check above and the registration, when there was no socket to close.
      if (!auth->Authenticate(token)) client->endSession(Client::kSessionEndedCode, std::string(kLoggedOutReason));
      client->WritePump();
      client->ReadPump();
    };
    res.onWebSocketFailure = [](const std::string& error) { logf("WebSocket upgrade hatası: {}", error); };
  });

  // The waiter web application: a single-page app, so paths without a file
  // extension get its start page, which must never be cached (new releases
  // would otherwise keep loading old asset names).
  auto files = appFiles(staticRoot_);
  router.setFallback([files, &auth](const Request& req, Response& res) {
    if (req.path == "/ws") return;
    if (req.path.starts_with("/api/")) {
      // No such route. Without a valid token that is all anyone learns (the
      // same 401 as any route); with one, a plain 404.
      const std::string host = clientHost(req.remoteAddress);
      auto claims = bearerClaims(req, auth);
      if (!claims) return writeFailure(res, claims.error(), auth, host);
      return writeFailure(res, Error(ErrorKind::kNotFound, "bulunamadı"), auth, host);
    }
    std::string decoded;
    if (!net::percentDecode(req.path, decoded, false)) return res.setText(400, "invalid URL path\n");
    std::string path = req.path;
    if (decoded != "/" && decoded.find('.') == std::string::npos) {
      path = "/";
      decoded = "/";
    }
    if (decoded == "/" || decoded.ends_with(".html")) {
      res.headers.set("Cache-Control", "no-cache, no-store, must-revalidate");
    }
    files(req, res, path);
  });

  return router;
}

Status WaiterAPI::ListenAndServe(int port, const std::string& address) {
  net::ServerOptions options;
  options.address = address;
  options.port = static_cast<uint16_t>(port);
  // A request carrying a valid token takes its connection out of the
  // strangers' pool and counts it for its user (the socket a kitchen token
  // opens too: the hub's /ws takes it from the query).
  options.identify = [auth = services_.auth](const Request& req) -> net::Identity {
    std::string header = req.headers.get("Authorization");
    std::string token = header.starts_with("Bearer ") ? header.substr(7) : std::string();
    if (token.empty() && req.path == "/ws") token = req.query("token");
    if (token.empty()) return {};
    // From memory when it can; else the signature alone (no database on
    // the I/O thread), which is enough to count a connection for its user.
    auto claims = auth->AuthenticateInMemory(token);
    if (!claims) claims = auth->ValidateToken(token);
    if (!*claims) return {};
    return {.user = (*claims)->userId};
  };
  auto server = std::make_unique<net::Server>(options, routes());
  if (auto st = server->listen(); !st) {
    logf("Garson API hatası: {}", st.error().message());
    return st;
  }
  server->start();
  // The bound port, so that port 0 (any free port) shows what was chosen.
  logf("Garson API başlatıldı: http://0.0.0.0{}", fmt::format(":{}", server->port()));
  server_ = std::move(server);
  return {};
}

int WaiterAPI::port() const { return server_ ? server_->port() : 0; }

void WaiterAPI::Stop() {
  if (server_) server_->stop();
}

}  // namespace brivex
