/*
 * Keeps the restaurant's payment types and turns a payment's method into a kind and a type name.
 * Every edit runs in a transaction on db_, so the checks in checked, the same-name lookup and the
 * write commit or fail together. Resolve only reads: it tries an exact type name first and falls
 * back to the three kind words only when no type has that name.
 */
#include "service/payment_types.hpp"

#include <algorithm>

#include "core/text_clean.hpp"
#include "domain/enums.hpp"

namespace brivex {
namespace {

bool isKind(const std::string& s) {
  return s == payment_method::kCash || s == payment_method::kCard || s == payment_method::kOther;
}

}  // namespace

// A null repository is replaced by one built over db_. This works because db_ is declared before
// types_ and is therefore initialised first.
PaymentTypeService::PaymentTypeService(DB db, std::shared_ptr<PaymentTypeRepository> types)
    : db_(std::move(db)), types_(types ? std::move(types) : std::make_shared<PaymentTypeRepository>(db_)) {}

Result<std::vector<PaymentType>> PaymentTypeService::GetPaymentTypes() { return types_->List(); }

// The same-name check skips the row with this id, so an update may keep its own name; creation
// passes 0. The returned value is built here, not read back from the repository.
Result<PaymentType> PaymentTypeService::checked(int64_t id, const std::string& name, const std::string& kind) {
  auto clean = text::field(name, "ödeme türü adı", text::kMaxNameLength, true);
  if (!clean) return std::unexpected(clean.error());
  if (!isKind(kind)) return invalid("ödeme türünün şekli nakit (cash), kart (card) veya diğer (other) olmalı");
  auto same = types_->FindByName(*clean);
  if (!same) return std::unexpected(same.error());
  if (*same && (*same)->id != id) return invalid("bu adla bir ödeme türü zaten var");
  return PaymentType{id, *clean, kind, 0, true};
}

Result<PaymentType> PaymentTypeService::CreatePaymentType(const std::string& name, const std::string& kind) {
  // This placeholder is overwritten only when the transaction body succeeds. A failed transaction
  // returns its own error first, so the placeholder itself is never handed back.
  Result<PaymentType> out = std::unexpected(notFound());
  auto st = db_->Transaction([&]() -> Status {
    auto t = checked(0, name, kind);
    if (!t) return std::unexpected(t.error());
    if (auto s = types_->Create(*t); !s) return wrapErr(s.error(), "ödeme türü eklenemedi");
    out = *t;
    return {};
  });
  if (!st) return std::unexpected(st.error());
  return out;
}

Result<PaymentType> PaymentTypeService::UpdatePaymentType(int64_t id, const std::string& name,
                                                          const std::string& kind) {
  Result<PaymentType> out = std::unexpected(notFound());
  auto st = db_->Transaction([&]() -> Status {
    auto before = types_->GetByID(id);
    // The row is read first so that an unknown id fails as not found before the new values are
    // checked. Its stored sort order is then carried onto the result.
    if (!before) return wrapErr(before.error(), "ödeme türü bulunamadı");
    auto t = checked(id, name, kind);
    if (!t) return std::unexpected(t.error());
    if (auto s = types_->Update(*t); !s) return wrapErr(s.error(), "ödeme türü kaydedilemedi");
    t->sortOrder = before->sortOrder;
    out = *t;
    return {};
  });
  if (!st) return std::unexpected(st.error());
  return out;
}

Status PaymentTypeService::DeletePaymentType(int64_t id) {
  return db_->Transaction([&]() -> Status {
    if (auto t = types_->GetByID(id); !t) return wrapErr(t.error(), "ödeme türü bulunamadı");
    // The list is counted only after the id is known to exist. With a single type left, size is 1
    // and the deletion is refused.
    auto all = types_->List();
    if (!all) return std::unexpected(all.error());
    // The till needs something to take money with.
    if (all->size() <= 1) return refused("en az bir ödeme türü kalmalı");
    if (auto s = types_->Delete(id); !s) return wrapErr(s.error(), "ödeme türü silinemedi");
    return {};
  });
}

// Example: with types listed 1,2,3,4 and ids {3,1,3}, the repeated 3 is skipped, giving 3,1 then
// 2,4, stored as sort orders 1 to 4. An unknown id aborts the whole transaction, so no order
// changes. The list is read again after commit.
Result<std::vector<PaymentType>> PaymentTypeService::ReorderPaymentTypes(const std::vector<int64_t>& ids) {
  auto st = db_->Transaction([&]() -> Status {
    auto all = types_->List();
    if (!all) return std::unexpected(all.error());
    std::vector<int64_t> order;
    for (int64_t id : ids) {
      bool known = std::any_of(all->begin(), all->end(), [&](const PaymentType& t) { return t.id == id; });
      if (!known) return wrapErr(notFound(), "ödeme türü bulunamadı");
      if (std::find(order.begin(), order.end(), id) == order.end()) order.push_back(id);
    }
    for (const PaymentType& t : *all) {
      if (std::find(order.begin(), order.end(), t.id) == order.end()) order.push_back(t.id);
    }
    for (size_t i = 0; i < order.size(); ++i) {
      if (auto s = types_->SetSortOrder(order[i], static_cast<int64_t>(i) + 1); !s) {
        return wrapErr(s.error(), "ödeme türleri sıralanamadı");
      }
    }
    return {};
  });
  if (!st) return std::unexpected(st.error());
  return types_->List();
}

Result<PaymentMethodChoice> PaymentTypeService::Resolve(const std::string& method) {
  auto t = types_->FindByName(method);
  if (!t) return std::unexpected(t.error());
  if (*t) return PaymentMethodChoice{(*t)->kind, (*t)->name};
  // Older pages and tools send the kind itself; its name is the one older
  // rows show, so the reports group them together.
  const std::string kind = method.empty() ? std::string(payment_method::kCash) : method;
  if (isKind(kind)) {
    Payment p;
    p.method = kind;
    return PaymentMethodChoice{kind, paymentTypeName(p)};
  }
  return invalid("bilinmeyen ödeme türü: " + method);
}

}  // namespace brivex
