/*
 * Exercises PrinterService against a capture spooler and a fixed clock. It covers the station
 * table's defaults, queries and JSON export and import, and each transport (file, USB device path,
 * network socket, spooler) with its Turkish error text and error kind. Loopback listeners, some
 * that accept but never read, test write deadlines, retry after a refused connection, no retry
 * once bytes went out, and that one stalled station blocks no other. Each test gets a fresh
 * service, its own scratch directory and a log capture drained through takeLog.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "core/clock.hpp"
#include "core/log.hpp"
#include "core/timestamp.hpp"
#include "platform/loopback_listener.hpp"
#include "printing/capture_spooler.hpp"
#include "printing/escpos_encoder.hpp"
#include "printing/printer_service.hpp"
#include "printing/printing_fixtures.hpp"
#include "printing/receipt_service.hpp"

namespace brivex {
namespace {

namespace fs = std::filesystem;
using testing::CaptureSpooler;
using testing::LoopbackListener;
using Bytes = std::vector<uint8_t>;

// A literal turned into a string_view ends at its first NUL byte, so every literal passed here is
// NUL-free.
Bytes bytesOf(std::string_view s) { return Bytes(s.begin(), s.end()); }

// A file that cannot be opened reads as an empty string rather than failing.
std::string readFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

class PrinterServiceTest : public ::testing::Test {
 protected:
  // Test pages carry the time: a fixed one keeps their bytes predictable.
  PrinterServiceTest()
      : spooler_(std::make_shared<CaptureSpooler>()),
        svc_(spooler_, std::make_shared<FixedClock>(testing::fixedNow())) {
    // The pid and the test name keep concurrent runs and tests apart; remove_all clears whatever
    // an aborted earlier run left behind.
    dir_ = fs::temp_directory_path() / ("brivex-printer-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // The sink may be called from the std::async thread in SlowStationBlocksNoOtherStation while
    // the main thread drains the log, hence the mutex.
    setLogSinkForTesting([this](std::string_view line) {
      std::lock_guard lock(logMu_);
      log_.emplace_back(line);
    });
  }
  // The sink captures this, so it is detached before log_ and logMu_ are destroyed with the
  // fixture.
  ~PrinterServiceTest() override {
    setLogSinkForTesting({});
    fs::remove_all(dir_);
  }
  // Returns the lines logged since the last call and empties the store; tests call it after setup
  // so ConfigureStation's own messages do not count against a print.
  std::vector<std::string> takeLog() {
    std::lock_guard lock(logMu_);
    return std::exchange(log_, {});
  }

  // spooler_ must stay declared before svc_: members initialise in declaration order and svc_'s
  // initialiser reads spooler_.
  std::shared_ptr<CaptureSpooler> spooler_;
  PrinterService svc_;
  fs::path dir_;
  std::mutex logMu_;
  std::vector<std::string> log_;
};

// A fresh service exports the three known stations in this fixed order, each type "none", no
// address, disabled, auto_print true.
const std::string kDefaultExport =
    R"([{"station":"receipt","type":"none","address":"","enabled":false,"auto_print":true},)"
    R"({"station":"kitchen","type":"none","address":"","enabled":false,"auto_print":true},)"
    R"({"station":"bar","type":"none","address":"","enabled":false,"auto_print":true}])";

// IsAutoPrint answers false for receipt although its auto_print flag is true, so automatic
// printing also needs the station enabled.
TEST_F(PrinterServiceTest, StartsWithThreeDisabledNoneStations) {
  EXPECT_EQ(svc_.ExportConfigJSON(), kDefaultExport);
  auto all = svc_.GetAllStationConfigs();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0], (StationConfig{"receipt", "none", "", false, true}));
  EXPECT_EQ(all[2].station, "bar");
  EXPECT_FALSE(svc_.IsAutoPrint("receipt"));
}

TEST_F(PrinterServiceTest, StationQueriesOnKnownAndUnknownNames) {
  svc_.ConfigureStation({"kitchen", "network", "10.0.0.5:9100", true, false});
  svc_.ConfigureStation({"bar", "file", "/tmp/bar", true, true});
  EXPECT_EQ(takeLog(), (std::vector<std::string>{
                           "Yazıcı station ayarlandı: kitchen type=network address=10.0.0.5:9100 "
                           "enabled=true auto=false",
                           "Yazıcı station ayarlandı: bar type=file address=/tmp/bar enabled=true auto=true"}));
  struct Case {
    std::string name;
    bool enabled, autoPrint;
  } cases[] = {{"kitchen", true, false}, {"bar", true, true}, {"receipt", false, false}, {"terrace", false, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(svc_.IsStationEnabled(c.name), c.enabled) << c.name;
    EXPECT_EQ(svc_.IsAutoPrint(c.name), c.autoPrint) << c.name;
  }
  // An unknown name yields a default config carrying that name with auto_print false, unlike the
  // built-in defaults, which start true.
  EXPECT_EQ(svc_.GetStationConfig("terrace"), (StationConfig{"terrace", "none", "", false, false}));
  EXPECT_EQ(svc_.GetStationConfig("kitchen").address, "10.0.0.5:9100");
}

TEST_F(PrinterServiceTest, ExportEscapesHTMLCharactersAndSkipsOtherStations) {
  svc_.ConfigureStation({"receipt", "windows", "Kasa <EPSON> & Co", true, false});
  svc_.ConfigureStation({"terrace", "file", "/tmp/t", true, true});
  const std::string json = svc_.ExportConfigJSON();
  EXPECT_EQ(json.substr(0, json.find('}') + 1),
            R"([{"station":"receipt","type":"windows","address":"Kasa \u003cEPSON\u003e \u0026 Co","enabled":true,"auto_print":false})");
  // terrace was configured above, yet only the three known stations are exported.
  EXPECT_EQ(json.find("terrace"), std::string::npos);

  // Read back by a fresh service, the table is the same.
  PrinterService other(spooler_);
  other.ImportConfigJSON(json);
  EXPECT_EQ(other.GetAllStationConfigs(), svc_.GetAllStationConfigs());
}

TEST_F(PrinterServiceTest, ImportCases) {
  const StationConfig kitchenBefore{"kitchen", "none", "", false, true};
  // Empty text, "[]" and null import nothing and log nothing. A non-array, text that is not JSON,
  // a wrongly typed value or any non-object element logs one import error and changes no station,
  // not even for a valid element before the bad one. Keys match in any case, a missing enabled or
  // auto_print becomes false, a null address becomes empty, unknown keys are skipped, and each
  // accepted element logs one configured line, the last duplicate winning.
  struct Case {
    std::string name, text;
    StationConfig kitchen;
    size_t configuredLines;
    bool importError;
  } cases[] = {
      {"empty text", "", kitchenBefore, 0, false},
      {"empty array", "[]", kitchenBefore, 0, false},
      {"null", "null", kitchenBefore, 0, false},
      {"object, not array", R"({"station":"kitchen","type":"usb"})", kitchenBefore, 0, true},
      {"not JSON", "[{station:", kitchenBefore, 0, true},
      {"wrong value type", R"([{"station":"kitchen","type":"file","enabled":"yes"}])", kitchenBefore, 0, true},
      {"one bad element spoils all", R"([{"station":"kitchen","type":"usb"},5])", kitchenBefore, 0, true},
      {"keys in any case, auto_print missing",
       R"([{"Station":"kitchen","TYPE":"network","Address":"10.0.0.5:9100","ENABLED":true}])",
       {"kitchen", "network", "10.0.0.5:9100", true, false}, 1, false},
      {"later duplicate wins",
       R"([{"station":"kitchen","type":"usb","address":"/dev/usb/lp0"},{"station":"kitchen","type":"file","address":"/tmp/k","auto_print":true}])",
       {"kitchen", "file", "/tmp/k", false, true}, 2, false},
      {"unknown keys ignored, null leaves empty",
       R"([{"station":"kitchen","type":"network","address":null,"model":"TM-T20","copies":2}])",
       {"kitchen", "network", "", false, false}, 1, false},
  };
  for (const auto& c : cases) {
    // A fresh service per case keeps one import from leaking into the next; takeLog drops anything
    // logged before the import.
    PrinterService svc(spooler_);
    takeLog();
    svc.ImportConfigJSON(c.text);
    EXPECT_EQ(svc.GetStationConfig("kitchen"), c.kitchen) << c.name;
    EXPECT_EQ(svc.GetStationConfig("receipt"), (StationConfig{"receipt", "none", "", false, true})) << c.name;
    auto log = takeLog();
    size_t configured = 0, errors = 0;
    for (const auto& l : log) {
      configured += l.starts_with("Yazıcı station ayarlandı: ");
      errors += l.starts_with("Yazıcı config import hatası: ");
    }
    EXPECT_EQ(configured, c.configuredLines) << c.name;
    EXPECT_EQ(errors, c.importError ? 1u : 0u) << c.name;
    EXPECT_EQ(log.size(), configured + errors) << c.name;
  }
}

TEST_F(PrinterServiceTest, PrintToStationMissingDisabledAndNoneStations) {
  auto st = svc_.PrintToStation("terrace", bytesOf("x"));
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "tanımsız yazıcı noktası: terrace");

  const fs::path file = dir_ / "disabled.bin";
  // A disabled station returns success, logs the skip and touches nothing: the file is never
  // created.
  svc_.ConfigureStation({"kitchen", "file", file.string(), false, true});
  takeLog();
  EXPECT_TRUE(svc_.PrintToStation("kitchen", bytesOf("x")));
  EXPECT_EQ(takeLog(), std::vector<std::string>{"Yazıcı (kitchen) devre dışı — yazdırma atlandı"});
  EXPECT_FALSE(fs::exists(file));

  // An enabled station whose type is "none", empty or unrecognised ("laser") also succeeds,
  // silently: no log line, no file, no spooler job.
  for (std::string type : {"none", "laser", ""}) {
    svc_.ConfigureStation({"bar", type, file.string(), true, true});
    takeLog();
    EXPECT_TRUE(svc_.PrintToStation("bar", bytesOf("x"))) << type;
    EXPECT_TRUE(takeLog().empty()) << type;
  }
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(spooler_->jobs.empty());
}

TEST_F(PrinterServiceTest, FileTransportAppendsJobsWithMode0644) {
  // The file is created 0644 minus the umask, so an inherited 077 would leave 0600; pinning 022
  // makes the mode predictable, and the old mask returns once both jobs are written.
  const mode_t old = ::umask(022);
  const fs::path file = dir_ / "receipts.bin";
  svc_.ConfigureStation({"receipt", "file", file.string(), true, true});
  ASSERT_TRUE(svc_.PrintToStation("receipt", bytesOf("first\n")));
  ASSERT_TRUE(svc_.PrintToStation("receipt", bytesOf("second\n")));
  ::umask(old);
  EXPECT_EQ(readFile(file), "first\nsecond\n");
  EXPECT_EQ(fs::status(file).permissions(), fs::perms(0644));

  const std::string missingDir = (dir_ / "no-such-dir" / "x.bin").string();
  // A missing parent directory is reported with the path and a Turkish hint instead of the
  // system's text.
  auto st = printFile(missingDir, bytesOf("x"));
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "dosya açılamadı (" + missingDir + "): bulunamadı (yol doğru mu?)");
}

TEST_F(PrinterServiceTest, DevicePathIsWrittenNeverCreatedOrTruncated) {
  const fs::path device = dir_ / "lp0";
  // A device path that does not exist fails and is not created as a regular file.
  auto st = printUSB(device.string(), bytesOf("x"));
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().message().starts_with("USB yazıcı açılamadı (" + device.string() + "): "))
      << st.error().message();
  EXPECT_FALSE(fs::exists(device));

  // With a file already at the path, the write starts at offset zero without truncating: "xy" over
  // "ABCDEFGH" leaves "xyCDEFGH".
  std::ofstream(device) << "ABCDEFGH";
  svc_.ConfigureStation({"bar", "usb", device.string(), true, true});
  ASSERT_TRUE(svc_.PrintToStation("bar", bytesOf("xy")));
  EXPECT_EQ(readFile(device), "xyCDEFGH");
}

TEST_F(PrinterServiceTest, NetworkTransportDeliversTheExactBytes) {
  LoopbackListener printer;
  svc_.ConfigureStation({"kitchen", "network", printer.address(), true, true});
  Bytes job;
  // i * 7 wraps modulo 256 and 7 is odd, so each 256 bytes hold every byte value, NUL included;
  // any dropped, reordered or altered byte breaks the equality.
  for (int i = 0; i < 200000; ++i) job.push_back(static_cast<uint8_t>(i * 7));
  ASSERT_TRUE(svc_.PrintToStation("kitchen", job));
  ASSERT_TRUE(svc_.PrintToStation("kitchen", bytesOf("\x1B@second")));
  auto jobs = printer.waitForJobs(2);
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0], job);
  EXPECT_EQ(jobs[1], bytesOf("\x1B@second"));
}

TEST_F(PrinterServiceTest, NetworkConnectFailures) {
  // Missing or empty port, port zero or above 65535, a bare IPv6 address, a bracket with no colon
  // after it and an unclosed bracket all get this one message and kInvalidInput.
  const std::string kAddr = "Adres 'IP:port' biçiminde olmalı, örn. 192.168.1.50:9100";
  struct Case {
    std::string address, want;
  } cases[] = {
      {"127.0.0.1", kAddr},  {"", kAddr},           {"127.0.0.1:", kAddr},     {"127.0.0.1:abc", kAddr},
      {"127.0.0.1:0", kAddr}, {"127.0.0.1:65536", kAddr}, {"::1:9100", kAddr},     {"[::1]9100", kAddr},
      {"[::1", kAddr},
  };
  for (const auto& c : cases) {
    auto st = printNetwork(c.address, bytesOf("x"));
    ASSERT_FALSE(st) << c.address;
    EXPECT_EQ(st.error().message(), c.want) << c.address;
    EXPECT_EQ(st.error().kind(), ErrorKind::kInvalidInput) << c.address;
  }
  // A port nobody listens on: refused, reported with the address.
  uint16_t port;
  {
    LoopbackListener closed;
    port = closed.port();
  }
  const std::string addr = "127.0.0.1:" + std::to_string(port);
  auto st = printNetwork(addr, bytesOf("x"));
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(),
            "yazıcıya bağlanılamadı (" + addr + "): bağlantı reddedildi (yazıcı açık mı, port doğru mu?)");
}

// What the staff type into the printer settings decides the text they read
// back: it names the field or says the cause in Turkish, never the system's
// English ("No such file or directory", "missing port in address").
TEST_F(PrinterServiceTest, TransportRefusalsNameTheFieldInTurkish) {
  const std::string dir = dir_.string();
  const std::string missing = (dir_ / "yok" / "lp0").string();
  // Empty fields are kInvalidInput with a hint naming that field; a path that is a directory or
  // does not exist is kUnavailable with the path in the message.
  struct Case {
    std::string type, address, want;
    ErrorKind kind;
  } cases[] = {
      {"network", "192.168.1.50", "Adres 'IP:port' biçiminde olmalı, örn. 192.168.1.50:9100", ErrorKind::kInvalidInput},
      {"network", "", "Adres 'IP:port' biçiminde olmalı, örn. 192.168.1.50:9100", ErrorKind::kInvalidInput},
      {"file", "", "Dosya yolu boş", ErrorKind::kInvalidInput},
      {"file", dir, "dosya açılamadı (" + dir + "): bu bir klasör, dosya adı girin", ErrorKind::kUnavailable},
      {"file", missing, "dosya açılamadı (" + missing + "): bulunamadı (yol doğru mu?)", ErrorKind::kUnavailable},
      {"usb", "", "Aygıt yolu boş, örn. /dev/usb/lp0", ErrorKind::kInvalidInput},
      {"usb", missing, "USB yazıcı açılamadı (" + missing + "): bulunamadı (yol doğru mu?)", ErrorKind::kUnavailable},
      {"windows", "", "Yazıcı seçilmedi", ErrorKind::kInvalidInput},
  };
  for (const auto& c : cases) {
    svc_.ConfigureStation({"kitchen", c.type, c.address, true, true});
    // The Delivery out-parameter reports how many connection tries were made.
    Delivery d;
    auto st = svc_.PrintToStation("kitchen", bytesOf("x"), &d);
    ASSERT_FALSE(st) << c.type << " '" << c.address << "'";
    EXPECT_EQ(st.error().message(), c.want) << c.type << " '" << c.address << "'";
    EXPECT_EQ(st.error().kind(), c.kind) << c.type << " '" << c.address << "'";
    if (c.type == "network") {
      EXPECT_EQ(d.attempts, 1) << "a malformed address is not tried again: " << c.address;
    }
  }
  EXPECT_TRUE(spooler_->jobs.empty()) << "no queue chosen: nothing goes to the spooler";
}

TEST_F(PrinterServiceTest, PrinterThatNeverReadsFailsAtTheWriteDeadline) {
  // The listener accepts but never reads, so once socket buffers fill, the 32 MiB job cannot
  // advance and the write has to time out.
  LoopbackListener jammed(/*neverRead=*/true);
  svc_.setNetworkTimeoutsForTesting({std::chrono::milliseconds(2000), std::chrono::milliseconds(300)});
  svc_.ConfigureStation({"kitchen", "network", jammed.address(), true, true});
  const Bytes big(32 << 20, 'x');
  const auto start = std::chrono::steady_clock::now();
  auto st = svc_.PrintToStation("kitchen", big);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "yazıcıya gönderilemedi: zaman aşımı (yazıcı yanıt vermiyor)");
  // The bounds check the job ends at the 300 ms deadline rather than hanging.
  EXPECT_GE(elapsed, std::chrono::milliseconds(300));
  EXPECT_LT(elapsed, std::chrono::seconds(5));
}

// A jammed kitchen printer holds no lock: configuring and printing to other
// stations goes on meanwhile.
TEST_F(PrinterServiceTest, SlowStationBlocksNoOtherStation) {
  LoopbackListener jammed(/*neverRead=*/true);
  // Both deadlines are 2000 ms here, so the kitchen job stays blocked while the other calls run.
  svc_.setNetworkTimeoutsForTesting({std::chrono::milliseconds(2000), std::chrono::milliseconds(2000)});
  svc_.ConfigureStation({"kitchen", "network", jammed.address(), true, true});
  const fs::path file = dir_ / "receipt.bin";
  svc_.ConfigureStation({"receipt", "file", file.string(), true, true});

  const Bytes big(32 << 20, 'x');
  auto slow = std::async(std::launch::async, [&] { return svc_.PrintToStation("kitchen", big); });
  // The pause lets the kitchen job reach its stalled write before the other calls are timed.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const auto start = std::chrono::steady_clock::now();
  svc_.ConfigureStation({"bar", "none", "", true, true});
  EXPECT_TRUE(svc_.PrintToStation("receipt", bytesOf("fiş")));
  EXPECT_EQ(svc_.GetStationConfig("bar").enabled, true);
  // Configuring bar and printing the receipt must finish within a second while the kitchen call is
  // still pending, which holds only if the blocked write keeps no lock they need.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
  EXPECT_EQ(slow.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
      << "the kitchen job should still be stuck";
  EXPECT_EQ(readFile(file), "fiş");
  auto st = slow.get();
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "yazıcıya gönderilemedi: zaman aşımı (yazıcı yanıt vermiyor)");
}

// A printer that was off comes up while the job waits: the retry prints the
// ticket, once, and the delivery tells how many tries it took.
TEST_F(PrinterServiceTest, RefusedConnectionIsRetriedUntilThePrinterListens) {
  uint16_t port;
  {
    LoopbackListener probe;
    port = probe.port();
  }
  std::unique_ptr<LoopbackListener> printer;
  std::vector<int> retried;
  NetworkRetry retry;
  retry.attempts = 4;
  retry.firstDelay = std::chrono::milliseconds(20);
  // onRetry runs after each failed try with that try's number and cause; opening the listener at
  // the second refusal lets the third try connect.
  retry.onRetry = [&](int attempt, const Error& cause) {
    retried.push_back(attempt);
    EXPECT_NE(cause.message().find("bağlantı reddedildi"), std::string::npos) << cause.message();
    // The printer comes up after the second refusal.
    if (attempt == 2) printer = std::make_unique<LoopbackListener>(false, port);
  };
  svc_.setNetworkRetryForTesting(retry);
  const std::string address = "127.0.0.1:" + std::to_string(port);
  svc_.ConfigureStation({"kitchen", "network", address, true, true});
  takeLog();

  Delivery d;
  // Expected outcome: retried is {1, 2} and three attempts, one under the four allowed, with the
  // type and address used.
  ASSERT_TRUE(svc_.PrintToStation("kitchen", bytesOf("\x1B@2x K\xF6" "fte"), &d));
  EXPECT_EQ(retried, (std::vector<int>{1, 2}));
  EXPECT_EQ(d.attempts, 3);
  EXPECT_EQ(d.type, "network");
  EXPECT_EQ(d.address, address);
  ASSERT_TRUE(printer);
  auto jobs = printer->waitForJobs(1);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // a duplicate would show up by now
  // A single accepted connection shows the ticket was not sent twice.
  EXPECT_EQ(printer->accepted(), 1u);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0], bytesOf("\x1B@2x K\xF6" "fte"));
  auto log = takeLog();
  ASSERT_EQ(log.size(), 2u);
  // One log line per retry; after try 1 it announces try 2 of 4, after the refusal text.
  EXPECT_EQ(log[0], "[PRINT] kitchen: yazıcıya bağlanılamadı (" + address + "): bağlantı reddedildi (yazıcı açık mı, port doğru mu?) — yeniden denenecek (2/4)");
}

// With three attempts and no listener, onRetry runs between tries, twice, and the final error is
// the last refusal without the retry note.
TEST_F(PrinterServiceTest, RetriesEndWithTheLastErrorWhenNobodyListens) {
  uint16_t port;
  {
    LoopbackListener probe;
    port = probe.port();
  }
  int retries = 0;
  NetworkRetry retry;
  retry.attempts = 3;
  retry.firstDelay = std::chrono::milliseconds(10);
  retry.onRetry = [&](int, const Error&) { ++retries; };
  svc_.setNetworkRetryForTesting(retry);
  const std::string address = "127.0.0.1:" + std::to_string(port);
  svc_.ConfigureStation({"kitchen", "network", address, true, true});
  Delivery d;
  auto st = svc_.PrintToStation("kitchen", bytesOf("x"), &d);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(),
            "yazıcıya bağlanılamadı (" + address + "): bağlantı reddedildi (yazıcı açık mı, port doğru mu?)");
  EXPECT_EQ(retries, 2);
  EXPECT_EQ(d.attempts, 3);
}

// Bytes already went out: the printer may be printing them, so a new try
// would print the ticket twice. The failure stands after one connection.
TEST_F(PrinterServiceTest, FailureAfterAPartialWriteIsNotRetried) {
  // Five attempts are allowed, yet only one connection is made.
  LoopbackListener jammed(/*neverRead=*/true);
  svc_.setNetworkTimeoutsForTesting({std::chrono::milliseconds(2000), std::chrono::milliseconds(300)});
  NetworkRetry retry;
  retry.attempts = 5;
  retry.firstDelay = std::chrono::milliseconds(10);
  svc_.setNetworkRetryForTesting(retry);
  svc_.ConfigureStation({"kitchen", "network", jammed.address(), true, true});
  Delivery d;
  auto st = svc_.PrintToStation("kitchen", Bytes(32 << 20, 'x'), &d);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "yazıcıya gönderilemedi: zaman aşımı (yazıcı yanıt vermiyor)");
  EXPECT_EQ(d.attempts, 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(jammed.accepted(), 1u);
}

TEST_F(PrinterServiceTest, DeliveryTellsWhatHappenedToTheJob) {
  const fs::path file = dir_ / "bar.bin";
  // Disabled: success, skipped set, and zero attempts since nothing was tried.
  svc_.ConfigureStation({"bar", "file", file.string(), false, true});
  Delivery d;
  ASSERT_TRUE(svc_.PrintToStation("bar", bytesOf("x"), &d));
  EXPECT_TRUE(d.skipped);
  EXPECT_EQ(d.attempts, 0);

  svc_.ConfigureStation({"bar", "file", file.string(), true, true});
  // The same Delivery is reused: this call clears skipped and records one attempt with the
  // station's type and address.
  ASSERT_TRUE(svc_.PrintToStation("bar", bytesOf("x"), &d));
  EXPECT_FALSE(d.skipped);
  EXPECT_EQ(d.attempts, 1);
  EXPECT_EQ(d.type, "file");
  EXPECT_EQ(d.address, file.string());

  EXPECT_FALSE(svc_.PrintToStation("terrace", bytesOf("x"), &d));
  EXPECT_FALSE(d.skipped);  // unknown is a failure, not a skip
}

TEST_F(PrinterServiceTest, RasterPrintingNeedsAnEnabledWindowsStation) {
  // Raster printing is refused for any type but "windows", with a message naming the transport,
  // even on an enabled station.
  svc_.ConfigureStation({"kitchen", "network", "10.0.0.5:9100", true, true});
  auto st = svc_.GDIPrintToStation("kitchen", {"Çay"}, {});
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "Bu yazıcı görüntü modunda (GDI) yazdıramaz: bu mod yalnızca sistem yazıcılarında çalışır (bağlantı: network). Yazıcı ayarlarından bu yazıcı için bir ESC/POS modu seçin.");

  st = svc_.GDIPrintToStation("terrace", {"Çay"}, {});
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "tanımsız yazıcı noktası: terrace");

  svc_.ConfigureStation({"bar", "windows", "Bar Yazıcısı", false, true});
  takeLog();
  // A disabled "windows" station succeeds without spooling and logs a skip line naming GDI.
  EXPECT_TRUE(svc_.GDIPrintToStation("bar", {"Çay"}, {}));
  EXPECT_EQ(takeLog(), std::vector<std::string>{"Yazıcı (bar) devre dışı — GDI yazdırma atlandı"});
  EXPECT_TRUE(spooler_->jobs.empty());

  svc_.ConfigureStation({"bar", "windows", "Bar Yazıcısı", true, true});
  // One spooler job goes out, addressed by the station's address as printer name.
  ASSERT_TRUE(svc_.GDIPrintToStation("bar", {"Çay", "Su"}, {5, false}));
  ASSERT_EQ(spooler_->jobs.size(), 1u);
  EXPECT_EQ(spooler_->jobs[0].printer, "Bar Yazıcısı");
  const auto& job = spooler_->jobs[0].bytes;
  // Bytes 8 and 9 read as the image height in rows, low byte first.
  const int rows = job[8] | (job[9] << 8);
  EXPECT_EQ(rows, 44 * 2 + 160) << "scale 5 draws 44-dot lines";

  // Raw bytes to a "windows" station go to the spooler unchanged.
  ASSERT_TRUE(svc_.PrintToStation("bar", bytesOf("\x1B@raw")));
  ASSERT_EQ(spooler_->jobs.size(), 2u);
  EXPECT_EQ(spooler_->jobs[1].bytes, bytesOf("\x1B@raw"));
}

TEST_F(PrinterServiceTest, TestPageInTextModesIsEncodedForTheStation) {
  // In text modes the test page goes out as ESC/POS through the station's transport; auto_print
  // false does not block it.
  ReceiptService receipt;
  receipt.SetCharMode("utf8");
  struct Case {
    std::string station, label;
  } cases[] = {{"receipt", "KASA YAZICISI"}, {"kitchen", "MUTFAK YAZICISI"},
               {"bar", "BAR YAZICISI"}, {"teras", "teras"}};
  for (const auto& c : cases) {
    const fs::path file = dir_ / (c.station + ".bin");
    svc_.ConfigureStation({c.station, "file", file.string(), true, false});
    ASSERT_TRUE(svc_.TestPrintStation(c.station, receipt)) << c.station;
    const std::string rule(42, '=');
    // The time line comes from the fixed clock; the Mode line echoes the receipt's character mode.
    const std::vector<std::string> lines = {
        rule, "    BRIVEX TEST: " + c.label, rule, "  15.01.2025 14:30:12", "",
        "  Türkçe Karakter Testi:", "  Ş ş Ğ ğ İ ı Ü ü Ö ö Ç ç", "  Günaydın! Siparişiniz hazır.",
        "  Çorba, Köfte, Şiş Kebap", "  Mod: utf8", "", "  Yazıcı başarılı çalışıyor!", rule};
    // Matching the encoder's own output shows the file holds the encoded page and nothing around
    // it.
    const Bytes want = encodeESCPOS(lines, "utf8", 35);
    EXPECT_EQ(readFile(file), std::string(want.begin(), want.end())) << c.station;
  }
  auto st = svc_.TestPrintStation("garden", receipt);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "tanımsız yazıcı noktası: garden");

  // In raster mode a non-Windows station reports the type error.
  receipt.SetCharMode("gdi");
  // In "gdi" mode the same page takes the raster path, which a "file" station refuses.
  st = svc_.TestPrintStation("kitchen", receipt);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "Bu yazıcı görüntü modunda (GDI) yazdıramaz: bu mod yalnızca sistem yazıcılarında çalışır (bağlantı: file). Yazıcı ayarlarından bu yazıcı için bir ESC/POS modu seçin.");
}

TEST_F(PrinterServiceTest, SinglePrinterViewIsTheReceiptStation) {
  svc_.ConfigureStation({"receipt", "none", "", false, true});
  // Configure rewrites only the receipt station, taking type, address and enabled and setting
  // auto_print false.
  svc_.Configure({"windows", "Kasa", true});
  EXPECT_EQ(svc_.GetStationConfig("receipt"), (StationConfig{"receipt", "windows", "Kasa", true, false}));
  auto cfg = svc_.GetConfig();
  EXPECT_EQ(cfg.type, "windows");
  EXPECT_EQ(cfg.address, "Kasa");
  EXPECT_TRUE(cfg.enabled);
  EXPECT_EQ(toJSON(cfg).dump(), R"({"type":"windows","address":"Kasa","enabled":true})");

  ASSERT_TRUE(svc_.Print(bytesOf("raw")));
  // The test print always takes the raster path, whatever mode is in use.
  ASSERT_TRUE(svc_.TestPrint());
  ASSERT_EQ(spooler_->jobs.size(), 2u);
  EXPECT_EQ(spooler_->jobs[0].bytes, bytesOf("raw"));
  const auto& job = spooler_->jobs[1].bytes;
  // The size follows from the page's line count and scale, so changing the test page's lines
  // changes it.
  EXPECT_EQ(Bytes(job.begin(), job.begin() + 6), (Bytes{0x1B, 0x40, 0x1D, 0x76, 0x30, 0x00}));
  EXPECT_EQ(job.size(), static_cast<size_t>(72 * (13 * 26 + 160) + 17));

  // Configured disabled, receipt no longer prints automatically.
  svc_.Configure({"file", (dir_ / "r.bin").string(), false});
  EXPECT_FALSE(svc_.IsAutoPrint("receipt"));
}

TEST_F(PrinterServiceTest, WindowsPrinterListComesFromTheSpooler) {
  // GetWindowsPrinters returns the spooler's names unchanged and in order.
  spooler_->printers = {"Kasa", "Mutfak"};
  auto list = svc_.GetWindowsPrinters();
  ASSERT_TRUE(list);
  EXPECT_EQ(*list, (std::vector<std::string>{"Kasa", "Mutfak"}));
}

}  // namespace
}  // namespace brivex
