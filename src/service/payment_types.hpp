#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "db/database.hpp"
#include "domain/payment.hpp"
#include "repository/payment_type_repo.hpp"

namespace brivex {

// How a payment is booked: its kind ("cash", "card", "other") and the name
// of the type the guest paid by.
struct PaymentMethodChoice {
  std::string kind;
  std::string typeName;
};

// The restaurant's payment types: listed in their order, edited by a
// manager, and the one place that turns a payment's `method` into a kind and
// a type name. Thread-safe.
class PaymentTypeService {
 public:
  PaymentTypeService(DB db, std::shared_ptr<PaymentTypeRepository> types);

  [[nodiscard]] Result<std::vector<PaymentType>> GetPaymentTypes();
  // Errors (invalid input): "ödeme türü adı boş olamaz", "ödeme türü adı en
  // fazla 100 karakter olabilir", "ödeme türünün şekli nakit (cash), kart
  // (card) veya diğer (other) olmalı", "bu adla bir ödeme türü zaten var".
  [[nodiscard]] Result<PaymentType> CreatePaymentType(const std::string& name, const std::string& kind);
  // As Create, and "ödeme türü bulunamadı: record not found".
  [[nodiscard]] Result<PaymentType> UpdatePaymentType(int64_t id, const std::string& name, const std::string& kind);
  // Past payments keep the name they were taken under. The last type cannot
  // go: "en az bir ödeme türü kalmalı" (failed precondition).
  [[nodiscard]] Status DeletePaymentType(int64_t id);
  // The listed types take the first places in the given order; the rest
  // follow in their old order. One transaction.
  [[nodiscard]] Result<std::vector<PaymentType>> ReorderPaymentTypes(const std::vector<int64_t>& ids);

  // A type's name (exact) gives that type; the kind words "cash", "card",
  // "other" (older pages) give the kind under its Turkish name; an empty
  // method is cash. Anything else: "bilinmeyen ödeme türü: <method>"
  // (invalid input).
  [[nodiscard]] Result<PaymentMethodChoice> Resolve(const std::string& method);

 private:
  Result<PaymentType> checked(int64_t id, const std::string& name, const std::string& kind);

  DB db_;
  std::shared_ptr<PaymentTypeRepository> types_;
};

}  // namespace brivex
