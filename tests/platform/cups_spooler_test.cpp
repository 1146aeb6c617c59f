/*
 * Tests RawPrintToWindows and ListWindowsPrinters against a real CUPS scheduler. The suite starts
 * one private cupsd with one raw queue whose device is a LoopbackListener, so the bytes of a job
 * can be compared with what the listener received. The scheduler and listener live for the whole
 * suite, and each test first asserts that the scheduler started. A final test points libcups at a
 * port where nothing listens, to check that both operations report their failure.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cups/cups.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "platform/cups_spooler.hpp"
#include "platform/loopback_listener.hpp"
#include "platform/private_cupsd.hpp"

namespace brivex {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr const char* kQueue = "brivex_test";

// A private cupsd with a raw queue whose device is a loopback listener
// standing in for the printer.
class CupsSpooler : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The listener is created first because the queue's device needs its port.
    printer_ = std::make_unique<testing::LoopbackListener>();
    cupsd_ = std::make_unique<testing::PrivateCupsd>(kQueue, printer_->port());
  }
  static void TearDownTestSuite() {
    // The scheduler's logs are kept only when a test has failed.
    cupsd_->stop(/*keepLogs=*/::testing::UnitTest::GetInstance()->Failed());
    cupsd_.reset();
    printer_.reset();
  }
  void SetUp() override {
    ASSERT_TRUE(cupsd_->started()) << "private cupsd did not start; see " << cupsd_->outputPath();
  }

  static int jobCount() {
    cups_job_t* jobs = nullptr;
    // Jobs in every state are counted, finished ones included, so comparing counts taken before
    // and after shows whether anything was submitted.
    int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, kQueue, 0, CUPS_WHICHJOBS_ALL);
    cupsFreeJobs(n, jobs);
    return n;
  }

  static inline std::unique_ptr<testing::LoopbackListener> printer_;
  static inline std::unique_ptr<testing::PrivateCupsd> cupsd_;
};

TEST_F(CupsSpooler, RawJobArrivesUnchangedTitledBrivex) {
  Bytes job = {0x1B, 0x40, 0x1B, 0x74, 0x23, 0xDE, 0x69, 0xFE, 0x0A, 0x00, 0xFF, 0x1D, 0x56, 0x01};
  // Fourteen fixed bytes are followed by 100000 patterned ones, 100014 in all. The pattern cycles
  // through the values 0 to 250, and the raw queue must pass every byte through unchanged.
  for (int i = 0; i < 100000; ++i) job.push_back(static_cast<uint8_t>(i % 251));
  ASSERT_TRUE(RawPrintToWindows(kQueue, job));

  auto received = printer_->waitForJobs(1, std::chrono::seconds(30));
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0], job);

  cups_job_t* jobs = nullptr;
  int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, kQueue, 0, CUPS_WHICHJOBS_ALL);
  ASSERT_GE(n, 1) << cupsLastErrorString();
  // The last entry of the list is taken to be the job that was just printed.
  EXPECT_STREQ(jobs[n - 1].title, "Brivex");
  EXPECT_STREQ(jobs[n - 1].format, CUPS_FORMAT_RAW);
  cupsFreeJobs(n, jobs);
}

TEST_F(CupsSpooler, EmptyJobNeverReachesTheSpooler) {
  const int before = jobCount();
  // An empty job succeeds without submitting anything, so the job count stays the same.
  EXPECT_TRUE(RawPrintToWindows(kQueue, {}));
  // Even an unknown printer: nothing is asked of the spooler.
  EXPECT_TRUE(RawPrintToWindows("no-such-printer", {}));
  EXPECT_EQ(jobCount(), before);
}

TEST_F(CupsSpooler, UnknownPrinterFailsWithCupsText) {
  auto st = RawPrintToWindows("Mutfak Yazıcısı", {0x1B, 0x40});
  ASSERT_FALSE(st);
  const std::string prefix = "yazıcı açılamadı (Mutfak Yazıcısı): ";
  ASSERT_TRUE(st.error().message().starts_with(prefix)) << st.error().message();
  // The message must be longer than the prefix, meaning that CUPS's own reason was appended.
  EXPECT_GT(st.error().message().size(), prefix.size()) << "CUPS's reason is missing";
}

TEST_F(CupsSpooler, ListsTheQueues) {
  auto list = ListWindowsPrinters();
  ASSERT_TRUE(list) << list.error().message();
  EXPECT_EQ(*list, std::vector<std::string>{kQueue});
}

// A scheduler that is not there: each operation reports it instead of
// succeeding silently.
TEST(CupsSpoolerDown, OperationsReportTheMissingScheduler) {
  // Nothing is listening on this port, so the scheduler cannot be reached there.
  const uint16_t port = testing::freeLoopbackPort();
  std::string error;
  std::thread([&] {
    // Own thread: libcups keeps the server per thread.
    ::cupsSetServer(("127.0.0.1:" + std::to_string(port)).c_str());
    auto st = RawPrintToWindows("Kasa", {0x1B, 0x40});
    error = st ? "" : st.error().message();
    auto list = ListWindowsPrinters();
    if (list) error += " | list succeeded";
    else error += " | " + list.error().message();
  }).join();
  // Both messages were joined into one string inside the thread, so the checks run on the main
  // thread after join.
  EXPECT_TRUE(error.starts_with("yazıcı açılamadı (Kasa): ")) << error;
  EXPECT_NE(error.find(" | yazıcı listesi alınamadı: "), std::string::npos) << error;
}

}  // namespace
}  // namespace brivex
