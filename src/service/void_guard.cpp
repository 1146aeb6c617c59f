/*
 * Decides whether a cancel of one order line, or of a whole order, may go ahead. It reads each
 * line's status and author straight from order_items, and when the actor cannot act alone it falls
 * back to a manager PIN checked through the auth service. Both checks share the same role gates
 * and the same approval path.
 */
#include "service/void_guard.hpp"

#include "domain/enums.hpp"
#include "service/permissions.hpp"

namespace brivex {

namespace {

// Never sent to the kitchen: a line still being written, or already void.
bool unsent(const std::string& status) {
  // Only kNew and kCancelled count as unsent. Any other status, including one not listed here, is
  // treated as sent and needs approval.
  return status == item_status::kNew || status == item_status::kCancelled;
}

}  // namespace

Result<std::optional<Approver>> VoidGuard::approve(const std::string& approverPin, const LoginContext& ctx) {
  // An empty PIN is refused before VerifyPIN is reached, so no verify attempt is spent on it.
  if (approverPin.empty()) return denied(std::string(kManagerApprovalText));
  auto manager = auth_->VerifyPIN(approverPin, ctx);
  // VerifyPIN's own error passes through unchanged, so a wrong or throttled PIN reports as such
  // rather than as missing approval.
  if (!manager) return std::unexpected(manager.error());
  // A valid PIN of a user whose role may not void sent lines gets the same refusal as no PIN at
  // all.
  if (!perm::canVoidSent(manager->role)) return denied(std::string(kManagerApprovalText));
  return std::optional<Approver>(Approver{manager->id, manager->name});
}

Result<std::optional<Approver>> VoidGuard::CheckLineCancel(const AuditActor& actor, const std::string& itemId,
                                                          const std::string& approverPin, const LoginContext& ctx) {
  // Roles that may void sent lines skip the look-up entirely.
  if (perm::canVoidSent(actor.role)) return std::optional<Approver>();
  if (!perm::allows(actor.role, perm::Capability::kCancel)) return std::unexpected(perm::deniedError());
  // Read straight from the line's row: status and author are all we need.
  std::optional<std::pair<std::string, std::string>> line;
  auto st = db_->Query("SELECT `status`, `created_by` FROM `order_items` WHERE `id` = ?", {itemId},
                       [&](const Row& r) { line = std::pair{r.text(0), r.text(1)}; });
  if (!st) return std::unexpected(st.error());
  // With no row for the id the check passes, and the cancel itself then reports the unknown line.
  if (!line) return std::optional<Approver>();
  if (unsent(line->first) && line->second == actor.userId) return std::optional<Approver>();
  return approve(approverPin, ctx);
}

Result<std::optional<Approver>> VoidGuard::CheckOrderCancel(const AuditActor& actor, const std::string& orderId,
                                                           const std::string& approverPin, const LoginContext& ctx) {
  if (perm::canVoidSent(actor.role)) return std::optional<Approver>();
  if (!perm::allows(actor.role, perm::Capability::kCancel)) return std::unexpected(perm::deniedError());
  // Starts true, so an order with no lines passes alone. A single line that is sent, or written by
  // someone else, turns it false.
  bool alone = true;
  auto st = db_->Query("SELECT `status`, `created_by` FROM `order_items` WHERE `order_id` = ?", {orderId},
                       [&](const Row& r) {
                         if (!unsent(r.text(0)) || r.text(1) != actor.userId) alone = false;
                       });
  if (!st) return std::unexpected(st.error());
  if (alone) return std::optional<Approver>();
  return approve(approverPin, ctx);
}

}  // namespace brivex
