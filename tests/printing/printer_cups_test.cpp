/*
 * A "windows" receipt station is driven end to end on Linux. A loopback listener plays the
 * printer's socket, a private CUPS scheduler owns the queue "kasa" pointed at it, and the printer
 * service submits one raw ESC/POS job, then one raster job, through the system spooler. The
 * listener must receive, in that order, exactly what the encoder and the raster builder produce
 * directly.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/loopback_listener.hpp"
#include "platform/private_cupsd.hpp"
#include "printing/escpos_encoder.hpp"
#include "printing/printer_service.hpp"
#include "printing/raster_printer.hpp"
#include "printing/receipt_service.hpp"

namespace brivex {
namespace {

// The whole path of a "windows" station on Linux: printer service → CUPS →
// the printer's socket, against a private scheduler.
TEST(PrinterServiceThroughCups, RawAndRasterJobsReachThePrinterUnchanged) {
  testing::LoopbackListener printer;
  testing::PrivateCupsd cupsd("kasa", printer.port());
  ASSERT_TRUE(cupsd.started()) << "private cupsd did not start; see " << cupsd.outputPath();

  PrinterService svc;  // the system spooler
  svc.ConfigureStation({"receipt", "windows", "kasa", true, true});

  ReceiptService receipt;
  receipt.SetCharMode("win1254");
  const std::vector<std::string> lines = {"*** MUTFAK ***", "2x Şiş Kebap", "   NOT: acısız", ""};
  ASSERT_TRUE(svc.PrintToStation("receipt", receipt.toESCPOS(lines)));
  ASSERT_TRUE(svc.GDIPrintToStation("receipt", lines, {2, true}));

  auto jobs = printer.waitForJobs(2, std::chrono::seconds(60));
  // Scheduler logs are kept only when the job count came out wrong; stopping before the listing is
  // what makes GetWindowsPrinters fail below.
  cupsd.stop(/*keepLogs=*/jobs.size() != 2);
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0], encodeESCPOS(lines, "win1254", 35));
  auto image = renderRasterImage(lines, 2, true);
  ASSERT_TRUE(image);
  EXPECT_EQ(jobs[1], buildRasterJob(*image));

  auto list = svc.GetWindowsPrinters();
  ASSERT_FALSE(list) << "the scheduler has stopped, listing must fail";
  EXPECT_TRUE(list.error().message().starts_with("yazıcı listesi alınamadı: ")) << list.error().message();
}

}  // namespace
}  // namespace brivex
