/*
 * Talks to the cloud document store's REST API for three jobs: it PATCHes this device's presence
 * document under registrations/<device id>, it lists the announcements collection and turns it
 * into Announcement values, and it derives a stable device identifier from the host name. Every
 * URL starts from baseURL(), which an environment variable can override, and each request is sent
 * through HttpClient::send with the access key in the query string. Each error text that gets
 * logged passes through scrub() first, so the key is removed from it. The injected clock dates
 * last_seen and is the "now" that announcement expiry is judged against.
 */
#include "service/firebase_service.hpp"

#include <openssl/sha.h>

#include <cstdlib>
#include <regex>

#include "core/log.hpp"
#include "core/timestamp.hpp"
#include "platform/host_name.hpp"
#include "platform/http_client.hpp"

namespace brivex {

namespace {

constexpr std::string_view kDefaultBaseURL = "https://firestore.googleapis.com/v1";
constexpr std::string_view kPlatform = "windows-amd64";
constexpr std::chrono::seconds kTimeout{10};

// An unset variable and one set to the empty string both give the fallback, so an empty variable
// can never blank out the base URL.
std::string envOr(const char* name, std::string_view fallback) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return std::string(fallback);
  return v;
}

// Local time, whole seconds, offset as +hh:mm or Z.
std::string wholeSecondsRFC3339(const Timestamp& now) {
  return Timestamp::fromUnixWithOffset(now.unixSeconds(), 0, now.offsetSeconds()).toJSON();
}

// Store fields are typed wrappers such as {"title": {"stringValue": "…"}}. A missing field, a
// non-object, or a value of another type (an integerValue, say) all give the empty string.
std::string stringField(const nlohmann::json& fields, const char* name) {
  auto f = fields.find(name);
  if (f == fields.end() || !f->is_object()) return {};
  auto v = f->find("stringValue");
  if (v == f->end() || !v->is_string()) return {};
  return v->get<std::string>();
}

// Works the same way as stringField for {"booleanValue": …}, except that anything missing or
// mistyped gives the caller's fallback instead of false.
bool boolField(const nlohmann::json& fields, const char* name, bool fallback) {
  auto f = fields.find(name);
  if (f == fields.end() || !f->is_object()) return fallback;
  auto v = f->find("booleanValue");
  if (v == f->end() || !v->is_boolean()) return fallback;
  return v->get<bool>();
}

// Only the RFC 3339 form counts; anything else never hides an announcement.
bool parseRFC3339(const std::string& text, Timestamp& out) {
  // The regex runs first, so a bare date, a time with no offset, or a space instead of 'T' is
  // refused before Timestamp::parse sees it. The function-local static is compiled once, on first
  // use.
  static const std::regex form(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d+)?(Z|[+-]\d{2}:\d{2})$)");
  if (!std::regex_match(text, form)) return false;
  auto parsed = Timestamp::parse(text);
  if (!parsed) return false;
  out = *parsed;
  return true;
}

}  // namespace

// ordered_json keeps the keys in insertion order. When expires_at is empty the key is left out
// rather than written as "".
nlohmann::ordered_json toJSON(const Announcement& a) {
  nlohmann::ordered_json j;
  j["id"] = a.id;
  j["title"] = a.title;
  j["message"] = a.message;
  j["type"] = a.type;
  j["created_at"] = a.created_at;
  if (!a.expires_at.empty()) j["expires_at"] = a.expires_at;
  j["active"] = a.active;
  return j;
}

FirebaseService::FirebaseService(std::string projectID, std::string apiKey, std::string deviceID,
                                 std::shared_ptr<const Clock> clock)
    : projectID_(std::move(projectID)),
      apiKey_(std::move(apiKey)),
      deviceID_(std::move(deviceID)),
      clock_(std::move(clock)) {}

bool FirebaseService::IsConfigured() const { return !projectID_.empty() && !apiKey_.empty(); }

std::string FirebaseService::baseURL() { return envOr("BRIVEX_FIRESTORE_URL", kDefaultBaseURL); }
std::string FirebaseService::installationProjectID() { return envOr("BRIVEX_FIREBASE_PROJECT_ID", ""); }
std::string FirebaseService::installationAPIKey() { return envOr("BRIVEX_FIREBASE_API_KEY", ""); }

std::string FirebaseService::documentURL() const {
  return baseURL() + "/projects/" + projectID_ + "/databases/(default)/documents/registrations/" + deviceID_;
}

// Erases in place. After each erase the next search starts where the removed text began, because
// the tail has shifted left: with key "K", "aKKb" becomes "aKb" and then "ab".
std::string FirebaseService::scrub(std::string text) const {
  if (apiKey_.empty()) return text;
  for (size_t at = text.find(apiKey_); at != std::string::npos; at = text.find(apiKey_, at)) {
    text.erase(at, apiKey_.size());
  }
  return text;
}

void FirebaseService::SetOnlineStatus(std::string_view status, std::chrono::milliseconds timeout) const {
  if (!IsConfigured()) return;
  // Only the exact text "online" counts as online; "Online", "" or "away" all send "offline".
  const bool online = status == "online";
  HttpRequest req;
  req.method = "PATCH";
  req.timeout = timeout;
  req.headers.emplace_back("Content-Type", "application/json");
  // nlohmann::json keeps object keys sorted, which is the body form required.
  nlohmann::json fields;
  if (online) {
    fields["last_seen"] = {{"stringValue", wholeSecondsRFC3339(clock_->now())}};
    fields["status"] = {{"stringValue", "online"}};
    // The updateMask names exactly the fields in the body, so the PATCH writes only those and
    // leaves the document's other fields as they are.
    req.url = documentURL() + "?updateMask.fieldPaths=last_seen&updateMask.fieldPaths=status&key=" + apiKey_;
  } else {
    fields["status"] = {{"stringValue", "offline"}};
    req.url = documentURL() + "?updateMask.fieldPaths=status&key=" + apiKey_;
  }
  req.body = nlohmann::json{{"fields", fields}}.dump();
  // Only a transport failure comes back as an error here. The HTTP status is not inspected, so the
  // "Status" line is logged for any response that arrives.
  auto res = HttpClient::send(req);
  if (!res) {
    logf("[FIREBASE] status güncellenemedi: {}", scrub(res.error().message()));
    return;
  }
  logf("[FIREBASE] Status: {}", online ? "online" : "offline");
}

void FirebaseService::UpdateLastSeen() const {
  if (!IsConfigured()) return;
  HttpRequest req;
  req.method = "PATCH";
  req.timeout = kTimeout;
  req.headers.emplace_back("Content-Type", "application/json");
  // The same request as SetOnlineStatus("online"), but always with the fixed 10-second timeout,
  // and no log line on success.
  req.url = documentURL() + "?updateMask.fieldPaths=last_seen&updateMask.fieldPaths=status&key=" + apiKey_;
  nlohmann::json fields;
  fields["last_seen"] = {{"stringValue", wholeSecondsRFC3339(clock_->now())}};
  fields["status"] = {{"stringValue", "online"}};
  req.body = nlohmann::json{{"fields", fields}}.dump();
  auto res = HttpClient::send(req);
  if (!res) logf("[FIREBASE] last_seen güncellenemedi: {}", scrub(res.error().message()));
}

Result<std::vector<Announcement>> FirebaseService::GetAnnouncements() const {
  // An unconfigured service answers with a successful empty list, not an error, so callers simply
  // show no announcements.
  if (!IsConfigured()) {
    logLine("[FIREBASE] GetAnnouncements: Firebase yapılandırılmamış (project_id veya api_key boş)");
    return std::vector<Announcement>{};
  }
  HttpRequest req;
  req.method = "GET";
  req.timeout = kTimeout;
  req.url = baseURL() + "/projects/" + projectID_ + "/databases/(default)/documents/announcements?key=" + apiKey_;
  auto res = HttpClient::send(req);
  if (!res) {
    const std::string cause = scrub(res.error().message());
    logf("[FIREBASE] Duyuru isteği bağlantı hatası: {}", cause);
    return wrapErr(Error(ErrorKind::kUnavailable, cause), "firebase bağlantı hatası");
  }
  // Any 4xx or 5xx status becomes an unavailable error. The response body is logged after
  // scrubbing, and only the status code goes into the error text.
  if (res->status >= 400) {
    logf("[FIREBASE] Duyuru isteği hata: {} body={}", res->status, scrub(res->body));
    return unavailable(fmt::format("firebase duyuru hatası: {}", res->status));
  }

  nlohmann::json doc;
  std::vector<nlohmann::json> documents;
  // The shape checks throw inside the try block, so a malformed body and a wrong shape share one
  // error path. A missing or null "documents" is taken as an empty collection and still counts as
  // success.
  try {
    doc = nlohmann::json::parse(res->body);
    if (!doc.is_object()) throw std::runtime_error("beklenen JSON nesnesi değil");
    if (auto d = doc.find("documents"); d != doc.end() && !d->is_null()) {
      if (!d->is_array()) throw std::runtime_error("documents bir liste değil");
      for (const auto& item : *d) {
        if (!item.is_object()) throw std::runtime_error("documents öğesi nesne değil");
        // "name" and "fields" may each be absent or null, and the mapping loop below gives them
        // defaults. Any other type makes the whole response fail.
        if (auto n = item.find("name"); n != item.end() && !n->is_string() && !n->is_null()) {
          throw std::runtime_error("name metin değil");
        }
        if (auto f = item.find("fields"); f != item.end() && !f->is_object() && !f->is_null()) {
          throw std::runtime_error("fields nesne değil");
        }
        documents.push_back(item);
      }
    }
  } catch (const std::exception& e) {
    const std::string cause = scrub(e.what());
    logf("[FIREBASE] Duyuru JSON parse hatası: {}", cause);
    return wrapErr(Error(cause), "json parse hatası");
  }

  logf("[FIREBASE] Duyurular çekildi: {} doküman", documents.size());
  const Timestamp now = clock_->now();
  std::vector<Announcement> out;
  for (const auto& d : documents) {
    Announcement a;
    std::string name;
    if (auto n = d.find("name"); n != d.end() && n->is_string()) name = n->get<std::string>();
    const size_t slash = name.rfind('/');
    // The id is the last path segment of the document name, so ".../documents/announcements/abc"
    // gives "abc". A name with no slash is used whole, and a missing name gives an empty id.
    a.id = slash == std::string::npos ? name : name.substr(slash + 1);
    // A shared empty object lets a document without usable fields go through the same lookups and
    // come out with empty strings and active = true.
    static const nlohmann::json kNoFields = nlohmann::json::object();
    auto f = d.find("fields");
    const nlohmann::json& fields = (f != d.end() && f->is_object()) ? *f : kNoFields;
    a.title = stringField(fields, "title");
    a.message = stringField(fields, "message");
    a.type = stringField(fields, "type");
    a.created_at = stringField(fields, "created_at");
    a.expires_at = stringField(fields, "expires_at");
    // A missing or non-boolean "active" counts as active, so an announcement is hidden only by an
    // explicit false.
    a.active = boolField(fields, "active", true);
    if (!a.active) {
      logf("[FIREBASE] Duyuru atlandı (active=false): {}", a.id);
      continue;
    }
    Timestamp expires;
    // An announcement is dropped only when expires_at parses and lies strictly before now. One
    // that expires exactly now, or whose date cannot be parsed, is kept.
    if (!a.expires_at.empty() && parseRFC3339(a.expires_at, expires) && expires < now) {
      logf("[FIREBASE] Duyuru atlandı (süresi dolmuş): {}", a.id);
      continue;
    }
    out.push_back(std::move(a));
  }
  logf("[FIREBASE] Gösterilecek duyuru sayısı: {}", out.size());
  return out;
}

Result<std::string> FirebaseService::getHostname() { return hostName(); }

std::string FirebaseService::deviceIDForHost(const Result<std::string>& host) {
  std::string source(kPlatform);
  // A failed lookup and an empty host name both hash just the platform text. All such machines
  // therefore share one identifier.
  if (host && !host->empty()) source += "-" + *host;
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(source.data()), source.size(), digest);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  // The first 12 digest bytes give 24 hex digits, high nibble first, so a byte 0x3f is written
  // "3f".
  for (int i = 0; i < 12; ++i) {
    id += kHex[digest[i] >> 4];
    id += kHex[digest[i] & 0x0f];
  }
  return id;
}

std::string FirebaseService::generateDeviceID() { return deviceIDForHost(getHostname()); }

}  // namespace brivex
