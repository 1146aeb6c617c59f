// The receipt the screen previews is the receipt the printer gets: one
// document for both, after any mix of payments.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/duration.hpp"
#include "printing/escpos_encoder.hpp"
#include "printing/print_triggers.hpp"
#include "printing_fixtures.hpp"
#include "repository/event_log_repo.hpp"
#include "service/auth_service.hpp"
#include "service/menu_service.hpp"
#include "service/order_service.hpp"
#include "service/payment_service.hpp"
#include "service/table_service.hpp"
#include "support/database_fixture.hpp"
#include "support/temp_dir.hpp"

namespace brivex {
namespace {

// Reads the whole file in binary mode, so its bytes compare one to one with the encoder's output.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A receipt row: the label, then the amount flush right on the 42 columns.
std::string lr(const std::string& left, const std::string& right) {
  return ReceiptService::leftRight(left, right);
}

// Unlike the joiners in the other files, this one puts no newline after the last line, so the text
// can be searched for inside the printed bytes below.
std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
  return out;
}

// Builds real services on the fixture's database: a menu with a 170.00 TL kebap and a 45.00 TL
// ayran, one table, and a PrintTriggers that joins the receipt service, the printer and the order
// and payment services. The receipt service runs on a fixed clock, so separate prints of one order
// can match byte for byte.
class ReceiptPreviewTest : public testing::DatabaseFixture {
 protected:
  void SetUp() override {
    DatabaseFixture::SetUp();
    menu = std::make_shared<MenuService>(categories, menuItems, settings);
    orderService = std::make_shared<OrderService>(db, orders, tables, menuItems);
    paymentService = std::make_shared<PaymentService>(db, payments, orders, tables);
    auth = std::make_shared<AuthService>(users, config::JWTConfig{"receipt-preview-test-secret-0123456789",
                                                                  8 * kNanosPerHour, 24 * kNanosPerHour});
    printer = std::make_shared<PrinterService>();
    receipt = std::make_shared<ReceiptService>(ReceiptSettings{}, std::make_shared<FixedClock>(testing::fixedNow()));
    receipt->SetBusinessInfo("Lezzet Durağı", "", "", "Afiyet olsun!");
    receipt->SetCharMode("utf8");  // the bytes carry the text as it is
    triggers = std::make_shared<PrintTriggers>(PrintTriggers::Deps{
        receipt, printer, std::make_shared<PrintJournal>(std::make_shared<EventLogRepository>(db)), orderService,
        paymentService, menu, auth, settings, nullptr, nullptr});
    auto c = menu->CreateCategory("Ana", "", "none", 1);
    kebap = menu->CreateMenuItem(c->id, "Adana Kebap", 17000, 10, 1)->id;
    ayran = menu->CreateMenuItem(c->id, "Ayran", 4500, 10, 2)->id;
    TableService tableService(tables, settings);
    table = tableService.CreateTable("Masa 5", "Salon", 4, 1)->id;
  }

  // Opens an order on the single table as "w" and adds one of each given item. It keeps the order
  // returned by the last AddItem, the most recent state.
  Order orderWith(const std::vector<std::string>& items) {
    Order o = *orderService->CreateOrder(table, "w", "");
    for (const auto& m : items) o = *orderService->AddItem({o.id, m, 1, "", "w"});
    return o;
  }

  // What the receipt station got for this print, on a file of its own.
  std::string printed(const std::function<void()>& print) {
    const std::string file = out.file("receipt-" + std::to_string(++prints) + ".out");
    printer->ConfigureStation({"receipt", "file", file, true, true});
    print();
    return readFile(file);
  }

  testing::TempDir out{"brivex-receipt-preview"};
  std::shared_ptr<MenuService> menu;
  std::shared_ptr<OrderService> orderService;
  std::shared_ptr<PaymentService> paymentService;
  std::shared_ptr<AuthService> auth;
  std::shared_ptr<PrinterService> printer;
  std::shared_ptr<ReceiptService> receipt;
  std::shared_ptr<PrintTriggers> triggers;
  std::string kebap, ayran, table;
  int prints = 0;
};

// One payment share in kuruş: amount is what it pays toward the bill, and received is the cash
// handed over, left at 0 when not given.
struct Pay {
  std::string method;
  int64_t amount;
  int64_t received = 0;
};

struct ReceiptCase {
  const char* what;
  std::vector<std::string> items;  // 170,00 a kebap, 45,00 an ayran
  std::vector<Pay> pays;
  std::vector<std::string> present;  // whole lines the receipt must have
  std::vector<std::string> absent;   // line starts it must not have
};

// Every case pays, then asks the triggers for the preview, and the printer must receive exactly
// the preview's lines encoded as ESC/POS. The amounts follow from the menu: kebap plus ayran is
// 21500, so 25000 in cash leaves 35.00 TL change. With two cash shares of 10000 and 11500, paid
// with 100 and 200 TL, only the second shows Alınan and its 85.00 TL change.
TEST_F(ReceiptPreviewTest, PreviewIsThePrintedReceipt) {
  const ReceiptCase cases[] = {
      {"one-shot cash with change",
       {"kebap", "ayran"},
       {{"Nakit", 25000}},
       {lr("Nakit", "215.00 TL"), lr("  Alınan", "250.00 TL"),
        lr("  Para Üstü", "35.00 TL")},
       {"** KISMİ", "Kalan"}},
      {"one-shot card",
       {"kebap", "ayran"},
       {{"Kredi Kartı", 21500}},
       {lr("Kredi Kartı", "215.00 TL")},
       {"** KISMİ", "  Alınan", "  Para Üstü"}},
      {"half of an equal split leaves a balance",
       {"kebap"},
       {{"Nakit", 8500, 10000}},
       {ReceiptService::center("** KISMİ ÖDEME **"), lr("Nakit", "85.00 TL"),
        lr("  Alınan", "100.00 TL"), lr("  Para Üstü", "15.00 TL"),
        lr("Ödenen", "85.00 TL"), lr("Kalan", "85.00 TL")},
       {}},
      {"meal card then cash for the rest",
       {"kebap", "ayran"},
       {{"Multinet", 15000}, {"Nakit", 6500, 10000}},
       {lr("Multinet", "150.00 TL"), lr("Nakit", "65.00 TL"),
        lr("  Alınan", "100.00 TL"), lr("  Para Üstü", "35.00 TL")},
       {"** KISMİ", "Kalan", "Ödenen"}},
      {"two cash shares show only their own change",
       {"kebap", "ayran"},
       {{"Nakit", 10000, 10000}, {"Nakit", 11500, 20000}},
       {lr("Nakit", "100.00 TL"), lr("Nakit", "115.00 TL"), lr("  Alınan", "200.00 TL"),
        lr("  Para Üstü", "85.00 TL")},
       {lr("  Alınan", "300.00 TL"), lr("  Alınan", "100.00 TL"), "** KISMİ"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> ids;
    // Item names in the cases map to the ids created in SetUp.
    for (const auto& i : c.items) ids.push_back(i == "kebap" ? kebap : ayran);
    Order o = orderWith(ids);
    std::optional<PaymentResult> last;
    for (const auto& p : c.pays) {
      // Each share is a separate payment. The last result tells whether the order closed and how
      // much remains.
      auto r = paymentService->ProcessPayment({o.id, p.method, p.amount, "c", p.received});
      ASSERT_TRUE(r.has_value()) << c.what << ": " << r.error().message();
      last = *r;
    }
    // The print after the payment, as the payment itself triggers it, and a
    // later print from the desk: both are the preview.
    auto preview = triggers->GenerateReceipt(o.id);
    ASSERT_TRUE(preview.has_value()) << c.what;
    const std::string text = joined(preview->lines);
    // The expected bytes come from encoding the preview lines directly in utf8 mode, the mode
    // SetUp chose.
    const std::vector<uint8_t> want = encodeESCPOS(preview->lines, "utf8", 35);
    const std::string wantBytes(want.begin(), want.end());
    // Only a payment that closes the order is printed through afterPayment; a partial one is
    // checked through the desk print alone.
    if (last->isClosed) {
      std::string afterPay = printed([&] { triggers->afterPayment(*last, {}, PrintOrigin{"c", "desktop"}); });
      EXPECT_EQ(afterPay, wantBytes) << c.what;
    }
    std::string again = printed([&] { ASSERT_TRUE(triggers->PrintReceipt(o.id).has_value()) << c.what; });
    EXPECT_EQ(again, wantBytes) << c.what;
    // Because utf8 mode carries the text as it is, the newline-joined preview must appear
    // unchanged inside the printed bytes.
    EXPECT_NE(again.find(text), std::string::npos) << c.what;

    for (const auto& line : c.present) {
      EXPECT_NE(std::find(preview->lines.begin(), preview->lines.end(), line), preview->lines.end())
          << c.what << ": no line \"" << line << "\" in\n" << text;
    }
    // absent holds line starts, so a prefix such as "** KISMİ" rules out the partial-payment
    // heading in any form.
    for (const auto& start : c.absent) {
      for (const auto& l : preview->lines) EXPECT_FALSE(l.starts_with(start)) << c.what << ": " << l;
    }
    if (!last->isClosed) {
      // Settle the rest so the table is free for the next case.
      ASSERT_TRUE(paymentService->ProcessPayment({o.id, "Kredi Kartı", last->remaining, "c"}).has_value());
    }
  }
}

}  // namespace
}  // namespace brivex
