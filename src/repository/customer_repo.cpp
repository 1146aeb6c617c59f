/*
 * Keeps one customer record per phone number, with its addresses stored as a JSON array of strings
 * in one column. Remember looks up the phone, then updates the stored row or inserts a new one,
 * and always moves the given address to the front of a list capped at kMaxAddresses.
 * FindByPhonePrefix turns a prefix into a half-open text range for the phone index.
 */
#include "repository/customer_repo.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>

#include "core/uuid.hpp"

namespace brivex {
namespace {

constexpr const char* kSelect =
    "SELECT `id`,`name`,`phone`,`addresses`,`note`,`last_order_at`,`created_at`,`updated_at` FROM `customers` ";

// Parses without throwing, so text that is not a JSON array, invalid JSON included, gives an empty
// list; entries that are not strings are skipped.
std::vector<std::string> addressList(const std::string& text) {
  std::vector<std::string> out;
  auto j = nlohmann::json::parse(text, nullptr, false);
  if (!j.is_array()) return out;
  for (const auto& a : j) {
    if (a.is_string()) out.push_back(a.get<std::string>());
  }
  return out;
}

Customer scan(const Row& r) {
  Customer c;
  c.id = r.text(0);
  c.name = r.text(1);
  c.phone = r.text(2);
  c.addresses = addressList(r.text(3));
  c.note = r.text(4);
  c.lastOrderAt = r.optTime(5);
  c.createdAt = r.time(6);
  c.updatedAt = r.time(7);
  return c;
}

// Kept short: the few places a customer is usually sent.
constexpr size_t kMaxAddresses = 5;

}  // namespace

Result<Customer> CustomerRepository::Remember(const std::string& name, const std::string& phone,
                                              const std::string& address, const std::string& note) {
  const Timestamp now = clock_->now();
  std::optional<Customer> found;
  // If several rows share the phone, the one with the lowest rowid is used.
  auto st = db_->Query(std::string(kSelect) + "WHERE `phone` = ? ORDER BY rowid LIMIT 1", {phone},
                       [&](const Row& r) { found = scan(r); });
  if (!st) return std::unexpected(st.error());
  Customer c = found.value_or(Customer{});
  if (!found) {
    c.id = newUUID();
    c.phone = phone;
    c.createdAt = now;
  }
  if (!name.empty()) c.name = name;
  if (!note.empty()) c.note = note;
  // Moves the address to the front without duplicating it: [A,B,C,D,E] with C gives [C,A,B,D,E],
  // and a new F gives six entries, which are cut to [F,A,B,C,D].
  if (!address.empty()) {
    std::erase(c.addresses, address);
    c.addresses.insert(c.addresses.begin(), address);
    if (c.addresses.size() > kMaxAddresses) c.addresses.resize(kMaxAddresses);
  }
  c.lastOrderAt = now;
  c.updatedAt = now;
  const std::string addresses = nlohmann::json(c.addresses).dump();
  // An existing row keeps its phone and created_at, and only name, addresses, note and the two
  // times are written.
  Result<int64_t> r = found ? db_->Exec(
                                  "UPDATE `customers` SET `name`=?,`addresses`=?,`note`=?,`last_order_at`=?,"
                                  "`updated_at`=? WHERE `id`=?",
                                  {c.name, addresses, c.note, now, now, c.id})
                            : db_->Exec(
                                  "INSERT INTO `customers` (`id`,`name`,`phone`,`addresses`,`note`,`last_order_at`,"
                                  "`created_at`,`updated_at`) VALUES (?,?,?,?,?,?,?,?)",
                                  {c.id, c.name, c.phone, addresses, c.note, now, now, now});
  if (!r) return std::unexpected(r.error());
  return c;
}

Result<std::vector<Customer>> CustomerRepository::FindByPhonePrefix(const std::string& prefix, int limit) {
  std::vector<Customer> out;
  if (prefix.empty()) return out;
  // [prefix, prefix with its last byte one higher): exactly the phones that
  // start with it, as a range the phone index answers.
  std::string upper = prefix;
  // For "0532" the range is ["0532", "0533").
  upper.back() = static_cast<char>(upper.back() + 1);
  auto st = db_->Query(std::string(kSelect) +
                           "WHERE `phone` >= ? AND `phone` < ? ORDER BY `last_order_at` DESC, `phone` LIMIT ?",
                       {prefix, upper, static_cast<int64_t>(std::clamp(limit, 1, 50))},
                       [&](const Row& r) { out.push_back(scan(r)); });
  if (!st) return std::unexpected(st.error());
  return out;
}

}  // namespace brivex
