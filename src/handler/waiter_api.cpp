#include "handler/waiter_api.hpp"

#include <strings.h>

#include <optional>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/json_body.hpp"
#include "core/log.hpp"
#include "domain/enums.hpp"
#include "domain/json.hpp"
#include "handler/idempotency_store.hpp"
#include "handler/request_body.hpp"
#include "handler/waiter_app_assets.hpp"
#include "net/server.hpp"
#include "net/static_files.hpp"
#include "net/websocket_connection.hpp"
#include "service/auth_service.hpp"
#include "service/menu_service.hpp"
#include "service/permissions.hpp"
#include "service/order_commands.hpp"
#include "service/order_service.hpp"
#include "service/table_service.hpp"
#include "ws/event.hpp"
#include "handler/response_cache.hpp"
#include "ws/hub.hpp"

namespace brivex {

namespace {

using json = nlohmann::ordered_json;
using net::Request;
using net::Response;

constexpr const char* kVersion = "0.3.0-mvp";

void writeJSON(Response& res, int status, const json& value) { res.setJSON(status, encodeJSON(value) + "\n"); }

void writeError(Response& res, int status, const std::string& message) {
  json body;
  body["error"] = message;
  writeJSON(res, status, body);
}

// A refused or failed operation: the status its kind calls for, its message.
void writeFailure(Response& res, const Error& e) { writeError(res, httpStatus(e.kind()), e.message()); }

template <class T>
json listJSON(const std::vector<T>& items) {
  json out = json::array();
  for (const auto& item : items) out.push_back(toJSON(item));
  return out;
}

void setCORS(Response& res, std::string_view methods) {
  res.headers.set("Access-Control-Allow-Origin", "*");
  res.headers.set("Access-Control-Allow-Headers", "Content-Type, Authorization");
  if (!methods.empty()) res.headers.set("Access-Control-Allow-Methods", methods);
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

// 401 for a refused token: an expired one says so, anything else is just
// "Geçersiz token" (the cause stays out of the answer).
void writeTokenRefusal(Response& res, const Error& e) {
  writeError(res, 401, e.message() == kSessionExpiredText ? std::string(kSessionExpiredText) : "Geçersiz token");
}

bool requirePost(const Request& req, Response& res) {
  if (req.method == "POST") return true;
  writeError(res, 405, "method not allowed");
  return false;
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

// A cancel from a handheld: the guard decides whether a manager's PIN
// (`approver_pin` in the body) is needed and whose it is; the change and its
// audit row then commit together.
void guardedCancel(const WaiterAPI::Services& svc, const Claims& claims, bool line, Request& req, Response& res,
                   const net::Handler& next) {
  std::string target;
  std::string approverPin;
  std::string reason;
  if (auto body = Body::decode(req.body)) {
    (void)body->str(line ? "order_item_id" : "order_id", target);
    (void)body->str("approver_pin", approverPin);
    (void)body->str("reason", reason);
  }
  const std::string host = clientHost(req.remoteAddress);
  const AuditActor actor{claims.userId, claims.name, claims.role, "waiter", host};
  const LoginContext ctx{"waiter", host};
  auto approver = line ? svc.voids->CheckLineCancel(actor, target, approverPin, ctx)
                       : svc.voids->CheckOrderCancel(actor, target, approverPin, ctx);
  if (!approver) {
    const Error& e = approver.error();
    if (e.kind() == ErrorKind::kTooManyRequests) {
      res.headers.set("Retry-After", std::to_string(svc.auth->retryAfter(ctx)));
      return writeError(res, 429, e.message());
    }
    // A wrong manager PIN is not the caller's session failing: 403, not 401.
    if (e.kind() == ErrorKind::kUnauthenticated) return writeError(res, 403, "Yönetici PIN'i geçersiz");
    return writeError(res, httpStatus(e.kind()), e.message());
  }
  if (*approver) {
    req.headers.set("X-Approver-ID", (*approver)->userId);
    req.headers.set("X-Approver-Name", (*approver)->userName);
  }
  if (!svc.db || !svc.audit) return next(req, res);
  auto st = svc.db->Transaction([&]() -> Status {
    next(req, res);
    if (res.status != 200) return fail("değişiklik yok");
    AuditEntry e;
    e.kind = "order";
    e.action = line ? "order.item_cancelled" : "order.cancelled";
    e.actor = actor;
    e.approver = *approver;
    if (line) {
      e.details["item_id"] = target;
      auto order = nlohmann::json::parse(res.body, nullptr, false);
      if (order.is_object()) {
        e.subjectId = order.value("id", "");
        for (const auto& item : order.value("items", nlohmann::json::array())) {
          if (item.value("id", "") != target) continue;
          e.details["name"] = item.value("name", "");
          e.details["quantity"] = item.value("quantity", 0);
          e.details["total"] = item.value("total_price", 0);
        }
      }
    } else {
      e.subjectId = target;
      e.details["reason"] = reason;
    }
    return svc.audit->Record(e);
  });
  if (!st && res.status == 200) writeError(res, 500, st.error().message());
}

// A POST carrying an Idempotency-Key runs once per user and key: a repeat gets
// the stored answer and the handler (with its broadcast and printing) does not
// run again. Server failures (5xx) are not kept, so a retry may succeed.
void runIdempotent(IdempotencyStore& store, const std::string& userId, const Request& req, Response& res,
                   const net::Handler& next) {
  std::string key = req.headers.get("Idempotency-Key");
  if (req.method != "POST" || !req.headers.has("Idempotency-Key")) {
    next(req, res);
    return;
  }
  if (!validIdempotencyKey(key)) {
    writeError(res, 400, "Geçersiz Idempotency-Key: 1–255 görünür ASCII karakter olmalı");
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
      writeError(res, 422, "Bu Idempotency-Key başka bir istekte kullanıldı; her işlem için yeni bir anahtar gönderin");
      return;
    case IdempotencyStore::Outcome::kInProgress:
      // 409 is also what a refused order action answers; Retry-After tells
      // the client that this one is worth sending again.
      writeError(res, 409, "Aynı Idempotency-Key ile gönderilen istek hâlâ işleniyor");
      res.headers.set("Retry-After", "1");
      return;
    case IdempotencyStore::Outcome::kProceed:
      break;
  }
  try {
    next(req, res);
  } catch (...) {
    store.Abandon(userId, key);
    throw;
  }
  if (res.status >= 500) {
    store.Abandon(userId, key);
  } else {
    store.Complete(userId, key, {res.status, res.body, res.headers.get("Content-Type")});
  }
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
      idempotency_(std::make_shared<IdempotencyStore>()),
      cache_(std::make_unique<ResponseCache>(services_.dataVersion)) {
  commands_ = services_.commands;
  if (!commands_) {
    // Stand-alone use (tests, tools): events go to this API's hub and the
    // printing hooks below, set before the server starts.
    OrderCommandHooks hooks;
    hooks.publish = [hub = hub_.get()](std::string_view type, json payload) {
      hub->BroadcastEvent(Event{std::string(type), std::move(payload)});
    };
    // Called in line: a detached task could outlive whoever set the hook.
    hooks.printSent = [this](const Order& order, const LineIDs& lines, const Actor&) {
      if (onSendToKitchen) onSendToKitchen(order.id, lines, order);
    };
    hooks.printVoid = [this](const Order& order, const LineIDs& lines, const Actor&) {
      if (!onCancelItem) return;
      for (const auto& id : lines) onCancelItem(order, id);
    };
    commands_ = std::make_shared<OrderCommands>(services_.orders ? services_.orders->db() : nullptr, services_.orders,
                                                services_.payments, std::move(hooks));
  }
}

WaiterAPI::~WaiterAPI() { Stop(); }

net::Router WaiterAPI::routes() {
  net::Router router;
  auto& svc = services_;
  Hub* hub = hub_.get();

  // Every protected route: CORS, OPTIONS answered without a token, then the
  // bearer token whose claims replace any X-User-* the client sent.
  auto auth = [&svc, store = idempotency_](net::Handler next) -> net::Handler {
    return [&svc, store, next = std::move(next)](const Request& req, Response& res) {
      setCORS(res, "GET, POST, PUT, DELETE, OPTIONS");
      if (req.method == "OPTIONS") {
        res.status = 200;
        return;
      }
      std::string header = req.headers.get("Authorization");
      if (!header.starts_with("Bearer ") || header.size() == 7) {
        writeError(res, 401, "Yetkilendirme gerekli");
        return;
      }
      auto claims = svc.auth->Authenticate(header.substr(7));
      if (!claims) {
        writeTokenRefusal(res, claims.error());
        return;
      }
      // One table decides what each role may reach; a path missing from it
      // is closed to everyone but admin.
      auto need = perm::forRoute(req.method, req.path);
      if (!need) logf("Yetki tablosunda olmayan yol: {}", req.path);
      bool allowed = perm::allows(claims->role, need.value_or(perm::Capability::kSettings));
      if (allowed && req.path == "/api/orders/item-status") {
        std::string status;
        if (auto body = Body::decode(req.body)) (void)body->str("status", status);
        allowed = perm::allowsLineStatus(claims->role, status);
      }
      if (!allowed) {
        writeError(res, httpStatus(ErrorKind::kPermissionDenied), std::string(perm::kDeniedText));
        return;
      }
      Request authed = req;
      authed.headers.set("X-User-ID", claims->userId);
      authed.headers.set("X-User-Role", claims->role);
      authed.headers.set("X-User-Name", claims->name);
      const bool lineCancel = req.path == "/api/orders/cancel-item";
      if (req.method == "POST" && (lineCancel || req.path == "/api/orders/cancel") && svc.voids) {
        net::Handler guarded = [&svc, c = *claims, lineCancel, next](const Request& r, Response& rs) {
          Request copy = r;
          guardedCancel(svc, c, lineCancel, copy, rs, next);
        };
        return runIdempotent(*store, claims->userId, authed, res, guarded);
      }
      runIdempotent(*store, claims->userId, authed, res, next);
    };
  };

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

  router.handle("/api/auth/login", [&svc](const Request& req, Response& res) {
    setCORS(res, "POST, OPTIONS");
    if (req.method == "OPTIONS") {
      res.status = 200;
      return;
    }
    if (!requirePost(req, res)) return;
    // The PIN comes only from a JSON body: never from the URL, where proxies
    // and browser history would keep it.
    std::string pin;
    auto body = Body::decode(req.body);
    if (!body || !body->str("pin", pin) || pin.empty()) {
      writeError(res, 400, "PIN gerekli");
      return;
    }
    auto login = svc.auth->LoginWithPIN(pin, LoginContext{"waiter", clientHost(req.remoteAddress)});
    if (!login) {
      if (login.error().kind() == ErrorKind::kTooManyRequests) {
        res.headers.set("Retry-After", std::to_string(svc.auth->retryAfter(LoginContext{"waiter", clientHost(req.remoteAddress)})));
        writeError(res, 429, login.error().message());
        return;
      }
      writeError(res, 401, "Geçersiz PIN");
      return;
    }
    writeLogin(res, *login);
  });

  // A refresh token (only that kind) buys a new pair, so a handheld stays
  // logged in through a shift; it dies with its user like an access token.
  router.handle("/api/auth/refresh", [&svc](const Request& req, Response& res) {
    setCORS(res, "POST, OPTIONS");
    if (req.method == "OPTIONS") {
      res.status = 200;
      return;
    }
    if (!requirePost(req, res)) return;
    std::string refreshToken;
    auto body = Body::decode(req.body);
    if (!body || !body->str("refresh_token", refreshToken) || refreshToken.empty()) {
      writeError(res, 400, "Geçersiz istek");
      return;
    }
    auto fresh = svc.auth->Refresh(refreshToken);
    if (!fresh) return writeTokenRefusal(res, fresh.error());
    writeLogin(res, *fresh);
  });

  // Read-only lists: encoded once and served from the cache until the
  // database changes (see ResponseCache); an error is never cached.
  ResponseCache* cache = cache_.get();
  auto cached = [cache](Response& res, const std::string& key, const std::function<Result<json>()>& load) {
    std::string error;
    auto body = cache->get(key, [&]() -> std::optional<std::string> {
      auto value = load();
      if (!value) {
        error = value.error().message();
        return std::nullopt;
      }
      return encodeJSON(*value) + "\n";
    });
    if (!body) return writeError(res, 500, error);
    res.setJSON(200, **body);
  };

  // The same answer from the I/O thread, for a GET whose token checks out
  // against the users in memory and whose body is already in memory. Anything
  // else (a refusal, a cache miss, OPTIONS) is left to the full route, so
  // every answer but the plain hit is written in one place. The headers are
  // the full route's, in its order: both forms give the same bytes.
  auto quick = [&svc](std::function<std::shared_ptr<const std::string>(const Request&)> body) -> net::QuickHandler {
    return [&svc, body = std::move(body)](const Request& req, Response& res) {
      if (req.method != "GET") return false;
      std::string header = req.headers.get("Authorization");
      if (!header.starts_with("Bearer ") || header.size() == 7) return false;
      auto claims = svc.auth->AuthenticateInMemory(header.substr(7));
      if (!claims || !*claims) return false;
      auto need = perm::forRoute(req.method, req.path);
      if (!need || !perm::allows((*claims)->role, *need)) return false;
      auto text = body(req);
      if (!text) return false;
      setCORS(res, "GET, POST, PUT, DELETE, OPTIONS");
      res.setJSON(200, *text);
      return true;
    };
  };
  auto peek = [cache](std::string key) {
    return [cache, key = std::move(key)](const Request&) { return cache->peek(key); };
  };

  router.handle("/api/categories", auth([&svc, cached](const Request&, Response& res) {
    cached(res, "categories", [&]() -> Result<json> {
      auto list = svc.menu->GetAllCategories();
      if (!list) return std::unexpected(list.error());
      return listJSON(*list);
    });
  }), quick(peek("categories")));

  router.handle("/api/menu-items", auth([&svc, cached](const Request& req, Response& res) {
    std::string categoryId = req.query("category_id");
    cached(res, "menu-items?" + categoryId, [&]() -> Result<json> {
      auto list = categoryId.empty() ? svc.menu->GetAllMenuItems() : svc.menu->GetMenuItemsByCategory(categoryId);
      if (!list) return std::unexpected(list.error());
      return listJSON(*list);
    });
  }), quick([cache](const Request& req) { return cache->peek("menu-items?" + req.query("category_id")); }));

  router.handle("/api/tables", auth([&svc, cached](const Request&, Response& res) {
    cached(res, "tables", [&]() -> Result<json> {
      auto list = svc.tables->GetAllTables();
      if (!list) return std::unexpected(list.error());
      return listJSON(*list);
    });
  }), quick(peek("tables")));

  router.handle("/api/tables/sections", auth([&svc, cached](const Request&, Response& res) {
    cached(res, "sections", [&]() -> Result<json> {
      auto list = svc.tables->GetSections();
      if (!list) return std::unexpected(list.error());
      json out = json::array();
      for (const auto& name : *list) out.push_back(name);
      return out;
    });
  }), quick(peek("sections")));

  // Order routes: decode, call the order command (service, audit, event and
  // printing in one place, shared with the desktop), encode.
  auto actor = [](const Request& req) {
    Actor a;
    a.userId = req.headers.get("X-User-ID");
    a.role = req.headers.get("X-User-Role");
    a.terminal = "waiter";
    a.address = req.remoteAddress;
    return a;
  };
  auto commands = commands_.get();

  router.handle("/api/orders", auth([&svc, commands, actor](const Request& req, Response& res) {
    if (req.method == "POST") {
      std::string tableId;
      std::string orderType;
      auto body = Body::decode(req.body);
      if (!body || !body->str("table_id", tableId) || !body->str("order_type", orderType)) {
        return writeError(res, 400, "Geçersiz istek");
      }
      if (orderType.empty()) orderType = "dine_in";
      auto order = commands->CreateOrder(actor(req), tableId, req.headers.get("X-User-ID"), orderType);
      if (!order) return writeFailure(res, order.error());
      return writeJSON(res, 200, toJSON(*order));
    }
    std::string id = req.query("id");
    if (id.empty()) return writeError(res, 400, "id gerekli");
    auto order = svc.orders->GetOrderByID(id);
    if (!order) return writeError(res, 404, order.error().message());
    writeJSON(res, 200, toJSON(*order));
  }));

  router.handle("/api/orders/open", auth([&svc](const Request&, Response& res) {
    auto list = svc.orders->GetOpenOrders();
    if (!list) return writeFailure(res, list.error());
    writeJSON(res, 200, listJSON(*list));
  }));

  router.handle("/api/orders/by-table", auth([&svc](const Request& req, Response& res) {
    std::string tableId = req.query("table_id");
    if (tableId.empty()) return writeError(res, 400, "table_id gerekli");
    auto order = svc.orders->GetOrderByTable(tableId);
    if (!order) return writeError(res, 404, "Sipariş bulunamadı");
    writeJSON(res, 200, toJSON(*order));
  }));

  router.handle("/api/orders/add-item", auth([commands, actor](const Request& req, Response& res) {
    if (!requirePost(req, res)) return;
    AddItemRequest add;
    auto body = Body::decode(req.body);
    if (!body || !body->str("order_id", add.orderId) || !body->str("menu_item_id", add.menuItemId) ||
        !body->integer("quantity", add.quantity) || !body->str("note", add.note) ||
        !body->str("user_id", add.userId)) {
      return writeError(res, 400, "Geçersiz istek");
    }
    // The handheld's rule is "nothing given → one"; a negative count is a
    // client fault, not a request for one.
    if (add.quantity < 0) return writeError(res, 400, "geçersiz adet");
    add.userId = req.headers.get("X-User-ID");
    auto order = commands->AddItem(actor(req), add);
    if (!order) return writeFailure(res, order.error());
    writeJSON(res, 200, toJSON(*order));
  }));

  router.handle("/api/orders/update-qty", auth([commands, actor](const Request& req, Response& res) {
    if (!requirePost(req, res)) return;
    std::string itemId;
    int64_t quantity = 0;
    auto body = Body::decode(req.body);
    if (!body || !body->str("order_item_id", itemId) || !body->integer("quantity", quantity)) {
      return writeError(res, 400, "Geçersiz istek");
    }
    if (quantity < 0) return writeError(res, 400, "geçersiz adet");
    auto order = commands->UpdateItemQuantity(actor(req), itemId, quantity);
    if (!order) return writeFailure(res, order.error());
    writeJSON(res, 200, toJSON(*order));
  }));

  router.handle("/api/orders/remove-item", auth([commands, actor](const Request& req, Response& res) {
    if (!requirePost(req, res)) return;
    std::string itemId;
    auto body = Body::decode(req.body);
    if (!body || !body->str("order_item_id", itemId)) return writeError(res, 400, "Geçersiz istek");
    auto order = commands->RemoveItem(actor(req), itemId);
    if (!order) return writeFailure(res, order.error());
    writeJSON(res, 200, toJSON(*order));
  }));

  router.handle("/api/orders/update-note", auth([commands, actor](const Request& req, Response& res) {
    if (!requirePost(req, res)) return;
    std::string itemId;
    std::string note;
    auto body = Body::decode(req.body);
    if (!body || !body->str("order_item_id", itemId) || !body->str("note", note)) {
      return writeError(res, 400, "Geçersiz istek");
    }
    auto order = commands->UpdateItemNote(actor(req), itemId, note);
    if (!order) return writeFailure(res, order.error());
    writeJSON(res, 200, toJSON(*order));
  }));

  router.handle("/api/orders/send-to-kitchen", auth([commands, actor](const Request& req, Response& res) {
    if (!requirePost(req, res)) return;
    std::string orderId;
    auto body = Body::decode(req.body);
    if (!body || !body->str("order_id", orderId)) return writeError(res, 400, "Geçersiz istek");
    auto order = commands->SendToKitchen(actor(req), orderId);
    if (!order) return writeFailure(res, order.error());
    writeJSON(res, 200, toJSON(*order));
  }));

  router.handle("/api/orders/cancel", auth([commands, actor](const Request& req, Response& res) {
    if (!requirePost(req, res)) return;
    std::string orderId;
    std::string reason;
    auto body = Body::decode(req.body);
    if (!body || !body->str("order_id", orderId) || !body->str("reason", reason)) {
      return writeError(res, 400, "Geçersiz istek");
    }
    auto order = commands->CancelOrder(actor(req), orderId, reason);
    if (!order) return writeFailure(res, order.error());
    json out;
    out["status"] = "cancelled";
    writeJSON(res, 200, out);
  }));

  router.handle("/api/orders/release-empty", auth([commands, actor](const Request& req, Response& res) {
    if (!requirePost(req, res)) return;
    std::string orderId;
    auto body = Body::decode(req.body);
    if (!body || !body->str("order_id", orderId)) return writeError(res, 400, "Geçersiz istek");
    auto released = commands->ReleaseEmptyOrder(actor(req), orderId);
    if (!released) return writeFailure(res, released.error());
    json out;
    out["released"] = released->has_value();
    writeJSON(res, 200, out);
  }));

  router.handle("/api/orders/my", auth([&svc](const Request& req, Response& res) {
    auto list = svc.orders->GetOrdersByWaiter(req.headers.get("X-User-ID"));
    if (!list) return writeFailure(res, list.error());
    writeJSON(res, 200, listJSON(*list));
  }));

  router.handle("/api/orders/item-status", auth([commands, actor](const Request& req, Response& res) {
    if (!requirePost(req, res)) return;
    std::string itemId;
    std::string status;
    auto body = Body::decode(req.body);
    if (!body || !body->str("order_item_id", itemId) || !body->str("status", status)) {
      return writeError(res, 400, "Geçersiz istek");
    }
    auto order = commands->UpdateItemStatus(actor(req), itemId, status);
    if (!order) return writeFailure(res, order.error());
    writeJSON(res, 200, toJSON(*order));
  }));

  router.handle("/api/orders/cancel-item", auth([commands, actor](const Request& req, Response& res) {
    if (!requirePost(req, res)) return;
    std::string itemId;
    std::string reason;
    auto body = Body::decode(req.body);
    if (!body || !body->str("order_item_id", itemId) || !body->str("reason", reason)) {
      return writeError(res, 400, "Geçersiz istek");
    }
    auto order = commands->CancelItem(actor(req), itemId, reason);
    if (!order) return writeFailure(res, order.error());
    writeJSON(res, 200, toJSON(*order));
  }));

  router.handle("/api/orders/move-table", auth([commands, actor](const Request& req, Response& res) {
    if (!requirePost(req, res)) return;
    std::string orderId;
    std::string tableId;
    auto body = Body::decode(req.body);
    if (!body || !body->str("order_id", orderId) || !body->str("new_table_id", tableId)) {
      return writeError(res, 400, "geçersiz istek");
    }
    auto order = commands->MoveOrder(actor(req), orderId, tableId);
    if (!order) return writeFailure(res, order.error());
    writeJSON(res, 200, toJSON(*order));
  }));

  // Handhelds show who added each line; only ids and names leave the server.
  router.handle("/api/users/names", auth([&svc](const Request&, Response& res) {
    auto list = svc.auth->GetAllUsers();
    if (!list) return writeError(res, 500, list.error().message());
    json out = json::array();
    for (const auto& u : *list) out.push_back(json{{"id", u.id}, {"name", u.name}});
    writeJSON(res, 200, out);
  }));

  // The flag lives in memory (an atomic), so the quick form always answers.
  auto taxBody = [&svc] {
    json out;
    out["price_includes_tax"] = svc.orders->PriceIncludesTax();
    return std::make_shared<const std::string>(encodeJSON(out) + "\n");
  };
  router.handle("/api/settings/tax", auth([taxBody](const Request&, Response& res) {
    res.setJSON(200, *taxBody());
  }), quick([taxBody](const Request&) { return taxBody(); }));

  router.handle("/api/kitchen/orders", auth([this](const Request&, Response& res) {
    if (!kitchenBoard) return writeError(res, 404, "bulunamadı");
    auto board = kitchenBoard();
    if (!board) return writeError(res, httpStatus(board.error().kind()), board.error().message());
    writeJSON(res, 200, *board);
  }));

  router.handle("/ws", [this, &svc](const Request& req, Response& res) {
    std::string token = req.query("token");
    if (token.empty()) return res.setText(401, "token gerekli\n");
    auto claims = svc.auth->Authenticate(token);
    if (!claims) {
      return res.setText(401, claims.error().message() == kSessionExpiredText ? "oturum süresi doldu\n"
                                                                               : "geçersiz token\n");
    }
    res.onWebSocket = [hub = hub_, timing = timing_, userId = claims->userId,
                       role = claims->role](std::shared_ptr<net::WebSocketConnection> conn) {
      auto client = std::make_shared<Client>(hub.get(), std::move(conn), userId, role,
                                             Client::kSendBufferSize, timing);
      hub->Register(client);
      client->WritePump();
      client->ReadPump();
    };
    res.onWebSocketFailure = [](const std::string& error) { logf("WebSocket upgrade hatası: {}", error); };
  });

  // The waiter web application: a single-page app, so paths without a file
  // extension get its start page, which must never be cached (new releases
  // would otherwise keep loading old asset names).
  auto files = appFiles(staticRoot_);
  router.setFallback([files](const Request& req, Response& res) {
    res.headers.set("Access-Control-Allow-Origin", "*");
    if (req.path.starts_with("/api/") || req.path == "/ws") return;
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
