/*
 * Tests PaymentTypeService on the fixture database. A new database offers eight default types in a
 * fixed order. Create, update, reorder and delete are then checked for their validation, ordering
 * and error kinds. The helper names() flattens the listing to name:kind strings so whole lists can
 * be compared. A file-backed database is reopened to show that a deleted default stays deleted.
 */
#include <gtest/gtest.h>

#include "service/payment_types.hpp"
#include "support/database_fixture.hpp"
#include "support/temp_dir.hpp"

namespace brivex {
namespace {

class PaymentTypesTest : public testing::DatabaseFixture {
 protected:
  void SetUp() override {
    DatabaseFixture::SetUp();
    service = std::make_unique<PaymentTypeService>(db, nullptr);
  }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    auto list = service->GetPaymentTypes();
    for (const auto& t : *list) out.push_back(t.name + ":" + t.kind);
    return out;
  }
  // Returns -1 when no listed type carries the name.
  int64_t idOf(const std::string& name) {
    auto list = service->GetPaymentTypes();
    for (const auto& t : *list) {
      if (t.name == name) return t.id;
    }
    return -1;
  }
  std::unique_ptr<PaymentTypeService> service;
};

TEST_F(PaymentTypesTest, NewDatabaseOffersTheUsualTypesInOrder) {
  EXPECT_EQ(names(), (std::vector<std::string>{"Nakit:cash", "Kredi Kartı:card", "Multinet:other",
                                               "Pluxee:other", "Edenred:other", "Setcard:other",
                                               "Metropol:other", "Havale/EFT:other"}));
}

TEST_F(PaymentTypesTest, EditsAreValidatedAndKeptInOrder) {
  // Surrounding spaces are trimmed before storing, and the new type is listed after the existing
  // ones.
  auto ticket = service->CreatePaymentType("  Ticket Restaurant ", "other");
  ASSERT_TRUE(ticket.has_value()) << ticket.error().message();
  EXPECT_EQ(ticket->name, "Ticket Restaurant");
  EXPECT_EQ(names().back(), "Ticket Restaurant:other");

  // Each of these creates is refused as invalid input with a fixed message: an empty name, a kind
  // other than cash, card or other, a name already in use, and a name one character over the 100
  // limit.
  struct Refusal {
    std::string name, kind, message;
  } refusals[] = {
      {"", "cash", "ödeme türü adı boş olamaz"},
      {"Kupon", "voucher", "ödeme türünün şekli nakit (cash), kart (card) veya diğer (other) olmalı"},
      {"Multinet", "other", "bu adla bir ödeme türü zaten var"},
      {std::string(101, 'x'), "other", "ödeme türü adı en fazla 100 karakter olabilir"},
  };
  for (const auto& r : refusals) {
    auto made = service->CreatePaymentType(r.name, r.kind);
    ASSERT_FALSE(made.has_value()) << r.name;
    EXPECT_EQ(made.error().kind(), ErrorKind::kInvalidInput) << r.name;
    EXPECT_EQ(made.error().message(), r.message) << r.name;
  }
  // Renaming to its own name is no clash; to another's is.
  EXPECT_TRUE(service->UpdatePaymentType(idOf("Metropol"), "Metropol", "other").has_value());
  auto clash = service->UpdatePaymentType(idOf("Metropol"), "Setcard", "other");
  ASSERT_FALSE(clash.has_value());
  EXPECT_EQ(clash.error().message(), "bu adla bir ödeme türü zaten var");
  // An unknown id is reported as not found rather than invalid input.
  auto missing = service->UpdatePaymentType(9999, "Yeni", "other");
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(missing.error().isNotFound());

  // The listed ones first, the rest after in their old order.
  auto ordered = service->ReorderPaymentTypes({idOf("Havale/EFT"), idOf("Multinet")});
  ASSERT_TRUE(ordered.has_value());
  EXPECT_EQ(names(), (std::vector<std::string>{"Havale/EFT:other", "Multinet:other", "Nakit:cash",
                                               "Kredi Kartı:card", "Pluxee:other", "Edenred:other",
                                               "Setcard:other", "Metropol:other",
                                               "Ticket Restaurant:other"}));
  // Any unknown id makes the whole reorder fail as not found.
  EXPECT_TRUE(service->ReorderPaymentTypes({424242}).error().isNotFound());

  // A renamed type is what a payment may name; the old name no longer is.
  ASSERT_TRUE(service->UpdatePaymentType(idOf("Pluxee"), "Pluxee (Sodexo)", "other").has_value());
  // Resolve matches the current name, so the name used before the rename is refused.
  EXPECT_EQ(service->Resolve("Pluxee (Sodexo)")->kind, "other");
  EXPECT_EQ(service->Resolve("Pluxee").error().message(), "bilinmeyen ödeme türü: Pluxee");
}

TEST_F(PaymentTypesTest, DeletingKeepsAtLeastOneType) {
  // Removes every type but one, so the final delete hits the rule that at least one type must
  // remain. That rule fails as a failed precondition, not invalid input.
  auto all = service->GetPaymentTypes();
  for (const auto& t : *all) {
    if (t.name == "Nakit") continue;
    ASSERT_TRUE(service->DeletePaymentType(t.id).has_value()) << t.name;
  }
  auto last = service->DeletePaymentType(idOf("Nakit"));
  ASSERT_FALSE(last.has_value());
  EXPECT_EQ(last.error().kind(), ErrorKind::kFailedPrecondition);
  EXPECT_EQ(last.error().message(), "en az bir ödeme türü kalmalı");
  // No type has this id, so the delete reports not found.
  EXPECT_TRUE(service->DeletePaymentType(idOf("Nakit") + 1000).error().isNotFound());
  // Deleted defaults stay deleted when the file is opened again.
  testing::TempDir dir("brivex-types");
  {
    // A file database in a temporary directory. Its handle goes out of scope before the same file
    // is opened again.
    auto first = Database::New(dir.file("t.db"));
    ASSERT_TRUE(first.has_value());
    PaymentTypeService types(*first, nullptr);
    // Deletes the third type in list order.
    ASSERT_TRUE(types.DeletePaymentType(types.GetPaymentTypes()->at(2).id).has_value());
  }
  auto reopened = Database::New(dir.file("t.db"));
  ASSERT_TRUE(reopened.has_value());
  PaymentTypeService again(*reopened, nullptr);
  // Seven of the eight remain after reopening, so a deleted default is not added back.
  EXPECT_EQ(again.GetPaymentTypes()->size(), 7u);
  EXPECT_FALSE(again.Resolve("Multinet").has_value());
}

}  // namespace
}  // namespace brivex
