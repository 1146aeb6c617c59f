/*
 * Turns audit entries into event-log rows and back into readable history. Record checks the kind,
 * drops saves that changed nothing, removes secret keys at any depth, and stores the actor and
 * approver inside the payload under "by" and "approver". List parses each payload, lifts those two
 * objects into row fields, and hands the rest on as details. auditActionLabel and auditSummary
 * turn the action and details into Turkish text for toJSON and ExportCSV. journalChange runs a
 * change and its audit record in one database transaction.
 */
#include "service/audit_log.hpp"

#include <fmt/format.h>

#include "core/csv_cell.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

#include "core/log.hpp"

namespace brivex {
namespace {

using ojson = nlohmann::ordered_json;

// Keys whose value is a secret of some sort: never journalled, whatever a
// writer passes by mistake.
bool isSecretKey(std::string_view key) {
  // Matching is exact and case-sensitive: "PIN" or "user_pin" is not removed.
  static constexpr std::array<std::string_view, 9> kSecret = {
      "pin", "approver_pin", "new_pin", "token", "access_token", "refresh_token", "secret", "api_key", "password"};
  return std::find(kSecret.begin(), kSecret.end(), key) != kSecret.end();
}

// Removes secret keys inside nested objects and inside objects held in arrays. Example:
// {"user":{"pin":"x","name":"A"}} becomes {"user":{"name":"A"}}. Scalars come back as they are,
// and ordered_json keeps the remaining key order.
ojson scrub(const ojson& v) {
  if (v.is_object()) {
    ojson out = ojson::object();
    for (auto it = v.begin(); it != v.end(); ++it) {
      if (isSecretKey(it.key())) continue;
      out[it.key()] = scrub(it.value());
    }
    return out;
  }
  if (v.is_array()) {
    ojson out = ojson::array();
    for (const auto& e : v) out.push_back(scrub(e));
    return out;
  }
  return v;
}

// Checks only the shape (four digits, dash, two, dash, two), so a month of 13 passes.
bool isDate(std::string_view s) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (s[i] < '0' || s[i] > '9') return false;
  }
  return true;
}

// An absent key or a value that is not a string gives "".
std::string textOf(const ojson& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A save whose "before" equals its "after" and says nothing else (flags
// such as pin_changed are false) changed nothing: not worth a row.
bool changedNothing(const ojson& d) {
  // Details that are not an object, or lack either side, always count as a change.
  if (!d.is_object()) return false;
  auto b = d.find("before");
  auto a = d.find("after");
  if (b == d.end() || a == d.end() || *b != *a) return false;
  for (auto it = d.begin(); it != d.end(); ++it) {
    const std::string& k = it.key();
    // These keys describe the subject, not the change, so they never make a save worth a row.
    if (k == "before" || k == "after" || k == "key" || k == "name" || k == "operation") continue;
    // Any other key makes it a change unless it is a false boolean. {"pin_changed":false} is
    // skipped, but {"pin_changed":true} or a number counts.
    if (it->is_boolean() && !it->get<bool>()) continue;
    return false;
  }
  return true;
}

// ---- readable texts: the history view and the CSV show these ----

struct Label {
  std::string_view key, text;
};

// A linear scan. An absent key gives an empty view, so callers treat an empty text as "no label".
std::string_view lookup(std::span<const Label> table, std::string_view key) {
  for (const auto& l : table) {
    if (l.key == key) return l.text;
  }
  return {};
}

// auditActionLabel falls back to the raw action for any action not listed.
constexpr Label kActionLabels[] = {
    {"order.item_cancelled", "Kalem iptali"},
    {"order.void_refused", "Reddedilen iptal"},
    {"order.cancelled", "Sipariş iptali"},
    {"order.moved", "Masa taşıma"},
    {"order.merged", "Masa birleştirme"},
    {"order.items_moved", "Kalem taşıma"},
    {"order.refunded", "İade"},
    {"order.reopened", "Hesap yeniden açıldı"},
    {"order.closed", "Hesap kapatıldı"},
    {"payment.taken", "Ödeme"},
    {"menu.price_changed", "Fiyat değişikliği"},
    {"menu.item_created", "Ürün eklendi"},
    {"menu.item_updated", "Ürün güncellendi"},
    {"menu.item_deleted", "Ürün silindi"},
    {"menu.category_created", "Kategori eklendi"},
    {"menu.category_updated", "Kategori güncellendi"},
    {"menu.category_deleted", "Kategori silindi"},
    {"menu.imported", "Fiyat listesi içe aktarıldı"},
    {"menu.tax_departments_changed", "KDV bölümleri değişti"},
    {"menu.default_tax_changed", "Varsayılan KDV değişti"},
    // Choices and availability
    {"menu.portions_changed", "Porsiyonlar değişti"},
    {"menu.option_group_saved", "Seçenek grubu kaydedildi"},
    {"menu.option_group_deleted", "Seçenek grubu silindi"},
    {"menu.item_option_groups_changed", "Ürün seçenekleri değişti"},
    {"menu.availability_changed", "Tükendi / kalan adet değişti"},
    {"user.created", "Kullanıcı eklendi"},
    {"user.updated", "Kullanıcı güncellendi"},
    {"user.deleted", "Kullanıcı silindi"},
    {"user.login", "Giriş"},
    {"user.login_refused", "Hatalı giriş denemesi"},
    {"user.login_throttled", "Bekletilen giriş denemesi"},
    {"user.logout", "Çıkış"},
    {"settings.changed", "Ayar değişti"},
    {"settings.business_changed", "İşletme bilgileri değişti"},
    {"settings.printer_changed", "Yazıcı ayarı değişti"},
    {"settings.session_changed", "Oturum ayarları değişti"},
    {"settings.cloud_changed", "Bulut ayarı değişti"},
    {"settings.tables_changed", "Masa düzeni değişti"},
    // Discounts and ikram
    {"order.discount_applied", "İndirim"},
    {"order.discount_removed", "İndirim kaldırıldı"},
    {"order.complimentary", "İkram"},
    // The business day and the drawer
    {"workperiod.opened", "Gün başlatıldı"},
    {"workperiod.closed", "Gün kapatıldı (Z)"},
    {"cash.movement", "Kasa hareketi"},
};

// Used only in ExportCSV's terminal column; other terminal ids are shown raw.
constexpr Label kTerminalLabels[] = {{"desktop", "Kasa"}, {"waiter", "El terminali"}};

constexpr Label kKindLabels[] = {
    {"order", "Sipariş"}, {"payment", "Ödeme"}, {"menu", "Menü"}, {"user", "Kullanıcı"}, {"settings", "Ayarlar"},
    {"drawer", "Kasa"},
};

// Setting keys and the fields of grouped settings, by the name the settings
// screen gives them.
constexpr Label kFieldLabels[] = {
    {"price_includes_tax", "Fiyatlara KDV dahil"},
    {"SetPrinterCharMode", "Yazdırma modu"},
    {"SetGdiFontScale", "Yazı boyutu"},
    {"SetGdiBold", "Koyu yazı"},
    {"SetWaiterPort", "El terminali portu"},
    {"station_char_mode", "Yazıcı modu"},
    {"default_tax_rate", "Varsayılan KDV"},
    {"idle_minutes", "Otomatik çıkış (dk)"},
    {"logout_after_payment", "Ödemeden sonra çıkış"},
    {"waiters_take_payments", "Garsonlar ödeme alabilir"},
    {"name", "Ad"},
    {"phone", "Telefon"},
    {"address", "Adres"},
    {"footer", "Alt bilgi"},
    {"type", "Bağlantı"},
    {"enabled", "Açık"},
    {"auto_print", "Otomatik yazdır"},
    {"char_mode", "Yazıcı modu"},
    {"project_id", "Proje kimliği"},
    {"price", "Fiyat"},
    {"tax_rate", "KDV"},
    {"category_id", "Kategori"},
    {"sort_order", "Sıra"},
    {"role", "Rol"},
    {"section", "Bölüm"},
    {"capacity", "Kişi"},
    {"color", "Renk"},
    {"station", "Yazıcı"},
};

// valueText applies these to the text of any field except name and address. For example, a role of
// "admin" is shown as "Yönetici".
constexpr Label kValueLabels[] = {
    {"gdi", "Windows Yazıcı Sürücüsü"}, {"utf8", "UTF-8 ESC/POS"}, {"utf8v2", "UTF-8 ESC/POS v2"},
    {"utf8v3", "UTF-8 Sade"}, {"win1254", "Windows-1254 ESC/POS"}, {"none", "Kapalı"},
    {"windows", "Windows Yazıcı"}, {"network", "Ağ (TCP/IP)"}, {"usb", "USB / COM Port"},
    {"file", "Dosyaya Yaz"}, {"receipt", "Kasa Yazıcısı"}, {"kitchen", "Mutfak Yazıcısı"},
    {"bar", "Bar Yazıcısı"}, {"admin", "Yönetici"}, {"cashier", "Kasiyer"}, {"waiter", "Garson"},
    {"cash", "Nakit"}, {"card", "Kredi Kartı"}, {"other", "Diğer"},
};

// Fields whose "1"/"0" text is a yes/no.
bool isSwitch(std::string_view key) {
  // Only these keys turn "1"/"0" into Evet/Hayır; other fields show the digit itself.
  return key == "logout_after_payment" || key == "waiters_take_payments" || key == "price_includes_tax" ||
         key == "SetGdiBold";
}

// Unknown keys are shown under their own name.
std::string fieldLabel(std::string_view key) {
  auto l = lookup(kFieldLabels, key);
  return std::string(l.empty() ? key : l);
}

// "1.250,00 ₺", as the desk shows amounts.
std::string lira(int64_t kurus) {
  // The magnitude is taken in unsigned arithmetic so that negating the lowest int64 cannot
  // overflow. Example: 125000 gives whole "1250", a dot is inserted at position 1 giving "1.250",
  // and the result is "1.250,00 ₺". -5 gives "-0,05 ₺".
  uint64_t a = kurus < 0 ? 0 - static_cast<uint64_t>(kurus) : static_cast<uint64_t>(kurus);
  std::string whole = std::to_string(a / 100);
  for (int i = static_cast<int>(whole.size()) - 3; i > 0; i -= 3) whole.insert(static_cast<size_t>(i), ".");
  return fmt::format("{}{},{:02d} ₺", kurus < 0 ? "-" : "", whole, a % 100);
}

// Amounts are integer kuruş. A missing, null or fractional value shows "—".
std::string money(const ojson& v) { return v.is_number_integer() ? lira(v.get<int64_t>()) : std::string("—"); }

// The checks run in this order: null, boolean, price as money, integer tax_rate as "%18", then
// text (switch, value label, or "—" when empty), then plain integer, and finally the raw JSON of
// anything else.
std::string valueText(std::string_view key, const ojson& v) {
  if (v.is_null()) return "—";
  if (v.is_boolean()) return v.get<bool>() ? "Evet" : "Hayır";
  if (key == "price") return money(v);
  if (key == "tax_rate" && v.is_number_integer()) return "%" + std::to_string(v.get<int64_t>());
  if (v.is_string()) {
    const auto& t = v.get_ref<const std::string&>();
    if (isSwitch(key) && (t == "1" || t == "0")) return t == "1" ? "Evet" : "Hayır";
    if (auto l = lookup(kValueLabels, t); !l.empty() && key != "name" && key != "address") return std::string(l);
    return t.empty() ? "—" : t;
  }
  if (v.is_number_integer()) return std::to_string(v.get<int64_t>());
  return v.dump();
}

// "Label: before → after" for each field that differs; a scalar pair under
// the setting's own key.
std::string changeText(std::string_view key, const ojson& before, const ojson& after) {
  // When either side is an object, the walk follows the keys of after, or of before when after is
  // not an object. Keys found only in before are therefore not listed while after is an object.
  if (before.is_object() || after.is_object()) {
    std::vector<std::string> parts;
    const ojson& shape = after.is_object() ? after : before;
    for (auto it = shape.begin(); it != shape.end(); ++it) {
      const ojson b = before.is_object() && before.contains(it.key()) ? before[it.key()] : ojson();
      const ojson a = after.is_object() && after.contains(it.key()) ? after[it.key()] : ojson();
      // Equal fields are skipped only when both sides are objects; a one-sided object lists every
      // field.
      if (before.is_object() && after.is_object() && a == b) continue;
      if (!before.is_object()) {
        parts.push_back(fieldLabel(it.key()) + ": " + valueText(it.key(), a));
      } else if (!after.is_object()) {
        parts.push_back(fieldLabel(it.key()) + ": " + valueText(it.key(), b));
      } else {
        // Example: before {"price":1000} and after {"price":1250} give "Fiyat: 10,00 ₺ → 12,50 ₺".
        parts.push_back(fieldLabel(it.key()) + ": " + valueText(it.key(), b) + " → " + valueText(it.key(), a));
      }
    }
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : ", ") + p;
    return out;
  }
  std::string label = fieldLabel(key);
  // A scalar with no before value reads as a first setting: "Label: after".
  if (before.is_null()) return label + ": " + valueText(key, after);
  return label + ": " + valueText(key, before) + " → " + valueText(key, after);
}

// Empty parts are skipped, so a missing field leaves no stray separator.
std::string joined(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (const auto& p : parts) {
    if (p.empty()) continue;
    if (!out.empty()) out += sep;
    out += p;
  }
  return out;
}

std::string tablesText(const ojson& d) {
  const std::string op = textOf(d, "operation");
  const std::string name = textOf(d, "name");
  if (op == "CreateTable") return "Masa eklendi: " + name;
  if (op == "UpdateTable") return "Masa düzenlendi: " + name;
  if (op == "DeleteTable") return "Masa silindi: " + name;
  if (op == "AddTableSection") return "Bölüm eklendi: " + name;
  if (op == "RenameTableSection") return "Bölüm adı: " + textOf(d, "old_name") + " → " + textOf(d, "new_name");
  if (op == "DeleteTableSection") return "Bölüm silindi: " + name;
  // An operation not listed shows only the name.
  return name;
}

// The payment type's own name wins; without it, the method is labelled (cash gives "Nakit").
// Example: table "Masa 3", cash, amount 5000, received 10000 and change 5000 give "Masa 3 · Nakit
// 50,00 ₺ · Alınan 100,00 ₺ · Para üstü 50,00 ₺".
std::string paymentText(const ojson& d) {
  std::string type = textOf(d, "payment_type");
  if (type.empty()) {
    auto l = lookup(kValueLabels, textOf(d, "method"));
    type = std::string(l);
  }
  std::vector<std::string> parts;
  std::string table = textOf(d, "table_name");
  if (!table.empty()) parts.push_back(table);
  std::string amount = d.contains("amount") ? money(d["amount"]) : std::string();
  parts.push_back(joined({type, amount}, " "));
  // received, change and remaining appear only as positive integers; zero or absent values are
  // left out.
  if (auto it = d.find("received"); it != d.end() && it->is_number_integer() && it->get<int64_t>() > 0) {
    parts.push_back("Alınan " + money(*it));
  }
  if (auto it = d.find("change"); it != d.end() && it->is_number_integer() && it->get<int64_t>() > 0) {
    parts.push_back("Para üstü " + money(*it));
  }
  if (auto it = d.find("remaining"); it != d.end() && it->is_number_integer() && it->get<int64_t>() > 0) {
    parts.push_back("Kalan " + money(*it));
  }
  return joined(parts, " · ");
}

std::string quantityText(const ojson& d) {
  auto q = d.find("quantity");
  // Gives " × 2" for quantity 2 and "" without an integer quantity.
  return q != d.end() && q->is_number_integer() ? " × " + std::to_string(q->get<int64_t>()) : std::string();
}

}  // namespace

std::string auditActionLabel(std::string_view action) {
  auto l = lookup(kActionLabels, action);
  return std::string(l.empty() ? action : l);
}

// Non-object details give an empty summary. get gives null JSON for an absent key, so the helpers
// below see null rather than a missing key.
std::string auditSummary(std::string_view action, const nlohmann::ordered_json& d) {
  if (!d.is_object()) return {};
  const std::string name = textOf(d, "name");
  const std::string reason = textOf(d, "reason");
  auto get = [&](const char* k) { return d.contains(k) ? d[k] : ojson(); };
  if (action == "order.item_cancelled") {
    return joined({name + quantityText(d), textOf(d, "table_name"), reason.empty() ? "" : "Neden: " + reason}, " — ");
  }
  if (action == "order.void_refused") {
    std::string what = name.empty() ? "Sipariş " + textOf(d, "order_number") : name + quantityText(d);
    return joined({what, reason.empty() ? "" : "Neden: " + reason, textOf(d, "refusal")}, " — ");
  }
  if (action == "order.cancelled") {
    return joined({textOf(d, "table_name"), reason.empty() ? "" : "Neden: " + reason}, " — ");
  }
  if (action == "order.moved") {
    std::string from = textOf(d, "from_table_name"), to = textOf(d, "to_table_name");
    if (from.empty() && to.empty()) return {};
    return (from.empty() ? "—" : from) + " → " + (to.empty() ? "—" : to);
  }
  if (action == "payment.taken") return paymentText(d);
  if (action == "order.discount_applied" || action == "order.discount_removed") {
    std::string what;
    // Percent values are in tenths: 100 gives "%10" and 125 gives "%12,5".
    if (textOf(d, "kind") == "percent" && d.contains("value") && d["value"].is_number_integer()) {
      const int64_t v = d["value"].get<int64_t>();
      what = v % 10 == 0 ? fmt::format("%{}", v / 10) : fmt::format("%{},{}", v / 10, v % 10);
    }
    std::string amount = d.contains("amount") ? money(d["amount"]) : std::string();
    return joined({joined({what, name.empty() ? "" : name, amount}, " "), textOf(d, "table_name"),
                   reason.empty() ? "" : "Neden: " + reason},
                  " — ");
  }
  if (action == "order.complimentary") {
    return joined({name + quantityText(d), d.contains("amount") ? money(d["amount"]) : std::string(),
                   textOf(d, "table_name"), reason.empty() ? "" : "Neden: " + reason},
                  " — ");
  }
  if (action == "menu.price_changed") {
    const ojson b = get("before"), af = get("after");
    auto field = [](const ojson& o, const char* k) { return o.is_object() && o.contains(k) ? o[k] : ojson(); };
    // A side without a price shows "—".
    std::string text = name + ": " + money(field(b, "price")) + " → " + money(field(af, "price"));
    const ojson bt = field(b, "tax_rate"), at = field(af, "tax_rate");
    // The KDV part appears only when both rates are present and differ.
    if (!bt.is_null() && !at.is_null() && bt != at) {
      text += " (KDV " + valueText("tax_rate", bt) + " → " + valueText("tax_rate", at) + ")";
    }
    return text;
  }
  if (action == "menu.imported") {
    auto n = get("updated");
    // An absent or non-integer count shows "0 ürün".
    return (n.is_number_integer() ? std::to_string(n.get<int64_t>()) : "0") + " ürün";
  }
  if (action == "menu.tax_departments_changed") return "KDV bölümleri";
  if (action == "menu.default_tax_changed") return changeText("tax_rate", get("before"), get("after"));
  if (action == "settings.tables_changed") return tablesText(d);
  // These two actions get no summary text.
  if (action == "user.login_refused" || action == "user.login_throttled") return {};
  if (action == "settings.printer_changed" || action == "settings.changed" || action == "settings.session_changed" ||
      action == "settings.business_changed" || action == "settings.cloud_changed") {
    std::string subject = textOf(d, "key");
    std::string text = changeText(subject, get("before"), get("after"));
    if (action == "settings.cloud_changed" && get("key_changed") == ojson(true)) {
      text = joined({text, "API anahtarı değişti"}, ", ");
    }
    if (action == "settings.printer_changed") {
      // The subject key of a printer setting is a station value such as "kitchen", labelled
      // "Mutfak Yazıcısı" when known.
      auto station = lookup(kValueLabels, subject);
      return joined({std::string(station.empty() ? std::string_view(subject) : station), text}, " — ");
    }
    return text;
  }
  // Any other action with both sides is treated as an edit. When details carry no name, the name
  // is taken from after.
  if (d.contains("before") && d.contains("after")) {
    // menu and user edits: the thing's name, then what moved
    std::string changes = changeText("", get("before"), get("after"));
    if (action == "user.updated" && get("pin_changed") == ojson(true)) changes = joined({changes, "PIN değişti"}, ", ");
    std::string who = name.empty() && get("after").is_object() ? textOf(get("after"), "name") : name;
    return changes.empty() ? who : joined({who, changes}, ": ");
  }
  // Only after means a creation: every field of after is listed. Only before means a deletion,
  // listing before's fields.
  if (d.contains("after") && d["after"].is_object()) return joined({name, changeText("", ojson(), d["after"])}, ": ");
  if (d.contains("before") && d["before"].is_object()) return joined({name, changeText("", d["before"], ojson())}, ": ");
  return name;
}

// Turns stored "YYYY-MM-DD hh:mm…" into "DD.MM.YYYY hh:mm". A zero time or text shorter than 16
// characters is returned as stored.
std::string auditTime(const Timestamp& t) {
  // Stored times are the restaurant's local wall clock: keep it, as the
  // reports do.
  const std::string s = t.toStored();
  if (t.isZero() || s.size() < 16) return s;
  return s.substr(8, 2) + "." + s.substr(5, 2) + "." + s.substr(0, 4) + " " + s.substr(11, 5);
}

namespace {

}  // namespace

// details goes out raw as well as rendered into summary, so a client can show either.
nlohmann::ordered_json toJSON(const AuditRow& r) {
  ojson j;
  j["id"] = r.id;
  j["kind"] = r.kind;
  j["subject_id"] = r.subjectId;
  j["action"] = r.action;
  j["details"] = r.details;
  j["action_label"] = auditActionLabel(r.action);
  j["summary"] = auditSummary(r.action, r.details);
  j["user_id"] = r.userId;
  j["user_name"] = r.userName;
  j["terminal"] = r.terminal;
  j["address"] = r.address;
  j["approver_id"] = r.approverId;
  j["approver_name"] = r.approverName;
  j["created_at"] = r.createdAt.toJSON();
  return j;
}

// db_ keeps one handle to the database and repo_ receives the other.
AuditLog::AuditLog(DB db, std::shared_ptr<const Clock> clock) : db_(db), repo_(std::move(db), std::move(clock)) {}

// Built once; Record and List both validate against this list, and it is the order of the
// unfiltered list in List.
const std::vector<std::string>& AuditLog::kinds() {
  // "drawer": the business day and the cash drawer (opened, closed, cash in/out).
  static const std::vector<std::string> k = {"order", "payment", "menu", "user", "settings", "drawer"};
  return k;
}

Status AuditLog::Record(const AuditEntry& e) {
  const auto& k = kinds();
  // Nothing is written for an empty action or an unknown kind.
  if (e.action.empty() || std::find(k.begin(), k.end(), e.kind) == k.end()) {
    return invalid("geçersiz denetim kaydı");
  }
  // Checked on the details as given, before secrets are removed.
  if (changedNothing(e.details)) return {};
  // Non-object details are journalled as an empty object. A "by" key the writer passed is replaced
  // by the actor below.
  ojson payload = scrub(e.details.is_object() ? e.details : ojson::object());
  ojson who;
  who["name"] = e.actor.userName;
  who["role"] = e.actor.role;
  // Stored only when known, so List reads it back as "".
  if (!e.actor.address.empty()) who["address"] = e.actor.address;
  payload["by"] = who;
  if (e.approver) {
    ojson a;
    a["id"] = e.approver->userId;
    a["name"] = e.approver->userName;
    payload["approver"] = a;
  }
  EventLogEntry row;
  row.aggregateType = e.kind;
  row.aggregateId = e.subjectId;
  row.eventType = e.action;
  row.payload = payload.dump();
  row.userId = e.actor.userId;
  row.terminalId = e.actor.terminal;
  // The new row's id is not needed; only failure matters.
  auto id = repo_.Append(row);
  if (!id) return std::unexpected(id.error());
  return {};
}

// Returns whether the entry was stored. After two failed tries it logs the error with the action
// and calls onWriteFailed_ when one is set, and never throws the failure to the caller.
bool AuditLog::RecordOrReport(const AuditEntry& e) {
  auto st = Record(e);
  // A busy or briefly full disk often passes; a second try costs little.
  if (!st) st = Record(e);
  if (st) return true;
  logf("{}: {} ({})", kAuditWriteFailedText, st.error().message(), e.action);
  if (onWriteFailed_) onWriteFailed_(e, st.error());
  return false;
}

// The sink captures this, so it must not be called after this AuditLog is gone.
AuditSink AuditLog::sink() {
  return [this](const AuditEntry& e) { return Record(e); };
}

Result<std::vector<AuditRow>> AuditLog::List(const AuditQuery& q) {
  // Both ends are optional, but a given end must have the date shape.
  if ((!q.from.empty() && !isDate(q.from)) || (!q.to.empty() && !isDate(q.to))) return invalid("geçersiz tarih");
  EventLogFilter f;
  // An empty kind means every known kind; a kind outside kinds() is refused rather than matched
  // against nothing.
  if (q.kind.empty()) {
    f.aggregateTypes = kinds();
  } else {
    const auto& k = kinds();
    if (std::find(k.begin(), k.end(), q.kind) == k.end()) return invalid("geçersiz işlem türü");
    f.aggregateType = q.kind;
  }
  f.userId = q.userId;
  f.aggregateId = q.subjectId;
  // Stored times are local text "YYYY-MM-DD hh:mm…": a date compares as a
  // prefix, and "~" sorts after every character a time can hold.
  f.since = q.from;
  // Example: a to of D becomes "D~"; every time on day D, up to "D 23:59:59", sorts below it and
  // is included.
  if (!q.to.empty()) f.until = q.to + "~";
  // A zero or negative limit means 1000 rows.
  f.limit = q.limit > 0 ? q.limit : 1000;
  auto rows = repo_.List(f);
  if (!rows) return std::unexpected(rows.error());
  std::vector<AuditRow> out;
  out.reserve(rows->size());
  for (auto& row : *rows) {
    AuditRow r;
    r.id = row.id;
    r.kind = row.aggregateType;
    r.subjectId = row.aggregateId;
    r.action = row.eventType;
    r.userId = row.userId;
    r.terminal = row.terminalId;
    r.createdAt = row.createdAt;
    // Parsed without exceptions: an unreadable or non-object payload yields empty details rather
    // than an error for the whole list.
    ojson payload = ojson::parse(row.payload, nullptr, false);
    if (payload.is_discarded() || !payload.is_object()) payload = ojson::object();
    // The actor's name and address move into fields and "by" leaves the details; the stored role
    // is dropped from the row.
    if (auto it = payload.find("by"); it != payload.end() && it->is_object()) {
      r.userName = textOf(*it, "name");
      r.address = textOf(*it, "address");
      payload.erase("by");
    }
    if (auto it = payload.find("approver"); it != payload.end() && it->is_object()) {
      r.approverId = textOf(*it, "id");
      r.approverName = textOf(*it, "name");
      payload.erase("approver");
    }
    r.details = std::move(payload);
    out.push_back(std::move(r));
  }
  return out;
}

// The same filters, checks and row limit as List apply.
Result<std::string> AuditLog::ExportCSV(const AuditQuery& q) {
  auto rows = List(q);
  if (!rows) return std::unexpected(rows.error());
  // Semicolons: a spreadsheet under a Turkish locale splits on them, and
  // amounts with a decimal comma stay in one cell.
  std::string out = "Tarih;Kullanıcı;Terminal;Tür;İşlem;Kayıt;Onaylayan;Ayrıntı\n";
  for (const auto& r : *rows) {
    // Unknown terminal ids are shown raw; the client address follows the terminal name.
    auto door = lookup(kTerminalLabels, r.terminal);
    std::string terminal = door.empty() ? r.terminal : std::string(door);
    if (!r.address.empty()) terminal += " " + r.address;
    auto kind = lookup(kKindLabels, r.kind);
    const std::array<std::string, 8> cells = {auditTime(r.createdAt), r.userName, terminal,
                                              std::string(kind.empty() ? std::string_view(r.kind) : kind),
                                              auditActionLabel(r.action), r.subjectId, r.approverName,
                                              auditSummary(r.action, r.details)};
    for (size_t i = 0; i < cells.size(); ++i) {
      if (i) out += ';';
      // Names and terminals are typed by people: neutralised against formulas.
      out += csv::quoted(cells[i], ';');
    }
    out += '\n';
  }
  return out;
}

// Runs body and its audit record inside one database transaction, so an error from either fails
// the whole change. When body returns no entry, or no AuditLog is given, only the change is made.
// The actor passed here replaces the entry's own. Record is used rather than RecordOrReport, so a
// failed journal write is not retried and fails the change.
Status journalChange(Database& db, AuditLog* audit, const AuditActor& actor,
                     const std::function<Result<std::optional<AuditEntry>>()>& body) {
  return db.Transaction([&]() -> Status {
    auto row = body();
    if (!row) return std::unexpected(row.error());
    if (!*row || !audit) return {};
    (*row)->actor = actor;
    return audit->Record(**row);
  });
}

}  // namespace brivex
