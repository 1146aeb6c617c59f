/*
 * Tests the raster print path. renderRasterImage draws lines into a 576-dot-wide BGRA page,
 * buildRasterJob thresholds that page into a one-bit job framed by header and trailer bytes, and
 * GDIPrintToWindows does both, hands the job to a spooler and logs one line. CaptureSpooler
 * records each job's printer name and bytes, and LogCapture collects log lines, so tests can
 * compare exact bytes and messages. The helpers count dark pixels in row or column bands and turn
 * a job back into a grey picture for a PNG.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/log.hpp"
#include "printing/capture_spooler.hpp"
#include "printing/png_writer.hpp"
#include "printing/printer_service.hpp"
#include "printing/raster_printer.hpp"
#include "printing/receipt_service.hpp"

namespace brivex {
namespace {

using testing::CaptureSpooler;

// The constructor installs the sink and the destructor installs an empty one again, so each
// capture only sees lines logged during its own lifetime; the sink and lines() share the mutex so
// a copy never overlaps an append.
class LogCapture {
 public:
  LogCapture() {
    setLogSinkForTesting([this](std::string_view line) {
      std::lock_guard lock(mu_);
      lines_.emplace_back(line);
    });
  }
  ~LogCapture() { setLogSinkForTesting({}); }
  std::vector<std::string> lines() {
    std::lock_guard lock(mu_);
    return lines_;
  }

 private:
  std::mutex mu_;
  std::vector<std::string> lines_;
};

// Rows of ink (dark pixels) in [from, to) of a rendered page.
int inkInRows(const RasterImage& img, int from, int to) {
  int ink = 0;
  // The row range is clamped to the page, so a band reaching past the bottom stops at the last
  // row; a pixel counts as ink when the integer mean of its blue, green and red bytes is at most
  // 127.
  for (int y = std::max(0, from); y < std::min(to, img.height); ++y) {
    for (int x = 0; x < kRasterWidth; ++x) {
      const uint8_t* p = &img.bgra[(static_cast<size_t>(y) * kRasterWidth + x) * 4];
      if ((p[0] + p[1] + p[2]) / 3 <= 127) ++ink;
    }
  }
  return ink;
}

// Unlike inkInRows, the column range is not clamped, so fromX and toX must stay within
// 0..kRasterWidth.
int inkInColumns(const RasterImage& img, int fromX, int toX) {
  int ink = 0;
  for (int y = 0; y < img.height; ++y) {
    for (int x = fromX; x < toX; ++x) {
      const uint8_t* p = &img.bgra[(static_cast<size_t>(y) * kRasterWidth + x) * 4];
      if ((p[0] + p[1] + p[2]) / 3 <= 127) ++ink;
    }
  }
  return ink;
}

// The printed dots of a job as a grey picture (black dot = 0).
std::vector<uint8_t> jobToGrey(const std::vector<uint8_t>& job, int rows) {
  std::vector<uint8_t> grey(static_cast<size_t>(kRasterWidth) * rows, 255);
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < kRasterWidth; ++x) {
      // Job bytes before offset 10 are the header; each row then takes kRasterRowBytes bytes with
      // the leftmost dot in the high bit, so x = 9 is bit 0x40 of the row's second byte.
      uint8_t byte = job[10 + static_cast<size_t>(y) * kRasterRowBytes + x / 8];
      if (byte & (0x80 >> (x % 8))) grey[static_cast<size_t>(y) * kRasterWidth + x] = 0;
    }
  }
  return grey;
}

TEST(RasterPrinter, CharHeightPerScale) {
  struct Case {
    int scale, height;
  } cases[] = {{0, 26}, {1, 20}, {2, 26}, {3, 31}, {4, 36}, {5, 44}, {6, 26}, {9, 26}, {-1, 26}};
  // Scales 1 to 5 give rising heights, while 0, 6, 9 and -1 all give 26, the same as scale 2.
  for (const auto& c : cases) EXPECT_EQ(gdiCharHeight(c.scale), c.height) << c.scale;
}

TEST(RasterPrinter, TenLineJobHasExactSizeHeaderAndLogLine) {
  CaptureSpooler spooler;
  LogCapture log;
  std::vector<std::string> lines(10, "Çorba, Köfte, Şiş Kebap");
  ASSERT_TRUE(GDIPrintToWindows(spooler, "Kasa", lines, 2, true));
  ASSERT_EQ(spooler.jobs.size(), 1u);
  const auto& job = spooler.jobs[0].bytes;
  EXPECT_EQ(spooler.jobs[0].printer, "Kasa");

  auto image = renderRasterImage(lines, 2, true);
  ASSERT_TRUE(image);
  // The page is one line cell per line plus 160 blank rows at the bottom.
  const int L = image->lineHeight;
  const int H = L * 10 + 160;
  EXPECT_EQ(image->height, H);
  EXPECT_EQ(L, 26) << "the cell of a 26-dot font is 26 dots";
  // 10 header bytes, 72 bytes per row (576 dots / 8) and 7 trailing bytes: 72 × H + 17.
  ASSERT_EQ(job.size(), static_cast<size_t>(72 * H + 17));
  // Bytes 8 and 9 carry the page height, low byte first.
  const std::vector<uint8_t> header = {0x1B, 0x40, 0x1D, 0x76, 0x30, 0x00, 0x48, 0x00,
                                       static_cast<uint8_t>(H & 0xFF), static_cast<uint8_t>(H >> 8)};
  EXPECT_EQ(std::vector<uint8_t>(job.begin(), job.begin() + 10), header);
  EXPECT_EQ(std::vector<uint8_t>(job.end() - 7, job.end()),
            (std::vector<uint8_t>{0x0A, 0x0A, 0x0A, 0x0A, 0x1D, 0x56, 0x01}));
  // The spooled bytes equal the job built from a separately rendered image, so the print path
  // draws exactly what renderRasterImage draws.
  EXPECT_EQ(job, buildRasterJob(*image));
  EXPECT_EQ(log.lines(), std::vector<std::string>{fmt::format(
                             "[GDI-RASTER] 576x{}, raster={} bytes, total={} bytes", H, 72 * H,
                             72 * H + 17)});
  // 26-dot lines: 420 rows, 30240 image bytes, 30257 in all.
  EXPECT_EQ(H, 420);
  // 420 is 0x01A4, hence 0xA4 then 0x01.
  EXPECT_EQ(header[8], 0xA4);
  EXPECT_EQ(header[9], 0x01);
}

TEST(RasterPrinter, NoLinesMeansNoJobAndNoLog) {
  CaptureSpooler spooler;
  LogCapture log;
  // An empty line list still reports success although nothing is sent or logged.
  EXPECT_TRUE(GDIPrintToWindows(spooler, "Kasa", {}, 2, true));
  EXPECT_TRUE(spooler.jobs.empty());
  EXPECT_TRUE(log.lines().empty());
}

TEST(RasterPrinter, SpoolerErrorIsReturnedAfterTheJobIsBuiltAndLogged) {
  CaptureSpooler spooler;
  spooler.failWith = "yazıcı açılamadı (Yok): The printer or class does not exist.";
  LogCapture log;
  // The error message set on the capture spooler must come back unchanged in the returned status.
  auto st = GDIPrintToWindows(spooler, "Yok", {"a"}, 2, true);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), spooler.failWith);
  // The log line is written before the spooler fails, so exactly one line is expected.
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(log.lines()[0].starts_with("[GDI-RASTER] 576x")) << log.lines()[0];
}

// Each scale's glyphs, accents of capitals and cedillas included, stay inside
// their own line band: nothing spills into the band above or below.
TEST(RasterPrinter, TurkishLettersFitTheirCellAtEveryScale) {
  // 24 code points: capitals with marks above, letters with descenders, a bar and an underscore,
  // so both the top and the bottom of the cell are exercised.
  const std::string letters = "ÇĞİÖŞÜçğıöşü Éé|gjpqy_ÂÎ";
  for (int scale = 0; scale <= 5; ++scale) {
    for (bool bold : {false, true}) {
      // The blank lines before and after give empty bands in which any overflow would show up as
      // ink.
      auto image = renderRasterImage({"", letters, ""}, scale, bold);
      ASSERT_TRUE(image) << scale;
      const int L = image->lineHeight;
      const int h = gdiCharHeight(scale);
      EXPECT_GE(L, h - 1) << "scale " << scale;
      EXPECT_LE(L, h + 1) << "scale " << scale;
      EXPECT_EQ(inkInRows(*image, 0, L), 0) << "scale " << scale << " bold " << bold;
      EXPECT_GT(inkInRows(*image, L, 2 * L), 0) << "scale " << scale;
      EXPECT_EQ(inkInRows(*image, 2 * L, image->height), 0) << "scale " << scale << " bold " << bold;
      // Each character stays within its 13-dot column, so a 24-letter line
      // ends before dot 24 × 13.
      EXPECT_EQ(inkInColumns(*image, 24 * 13 + 1, kRasterWidth), 0) << "scale " << scale;
    }
  }
}

TEST(RasterPrinter, LayoutOfLinesBlankBandsAndRightEdge) {
  // Empty middle line leaves a blank band; 160 blank rows always at the end.
  auto image = renderRasterImage({"ABC", "", "ABC"}, 2, true);
  ASSERT_TRUE(image);
  const int L = image->lineHeight;
  EXPECT_GT(inkInRows(*image, 0, L), 0);
  EXPECT_EQ(inkInRows(*image, L, 2 * L), 0);
  EXPECT_GT(inkInRows(*image, 2 * L, 3 * L), 0);
  EXPECT_EQ(inkInRows(*image, 3 * L, image->height), 0);
  // Three line cells plus the fixed 160-row tail.
  EXPECT_EQ(image->height - 3 * L, 160);

  // 45 characters need 585 dots: the last ones fall off the 576-dot page.
  auto wide = renderRasterImage({std::string(45, 'W')}, 2, false);
  ASSERT_TRUE(wide);
  // 45 × 13 = 585 dots is wider than 576; the line is still drawn up to the right edge, so ink
  // reaches the last 16 columns.
  EXPECT_GT(inkInColumns(*wide, 560, 576), 0);

  // A NUL inside a line is left out, the rest drawn.
  auto withNul = renderRasterImage({std::string("A\0B", 3)}, 2, true);
  auto without = renderRasterImage({"AB"}, 2, true);
  // The explicit length 3 keeps the embedded NUL in the string, which a plain literal would stop
  // at.
  ASSERT_TRUE(withNul && without);
  EXPECT_EQ(withNul->bgra, without->bgra);

  // Bold puts more ink on paper than regular.
  auto regular = renderRasterImage({"Şiş Kebap"}, 2, false);
  auto bold = renderRasterImage({"Şiş Kebap"}, 2, true);
  ASSERT_TRUE(regular && bold);
  EXPECT_GT(inkInRows(*bold, 0, bold->height), inkInRows(*regular, 0, regular->height));
}

// Print tasks draw at the same time; each job owns its font and bitmap.
TEST(RasterPrinter, ConcurrentJobsDrawTheSamePage) {
  const std::vector<std::string> lines = {"*** MUTFAK ***", "2x İskender", "   NOT: Soğansız",
                                          "1x Ayran", "3x Çay"};
  auto reference = renderRasterImage(lines, 3, true);
  ASSERT_TRUE(reference);
  std::vector<std::vector<uint8_t>> pages(4);
  std::vector<std::thread> threads;
  // Even threads draw scale 0 regular while odd threads draw scale 3 bold, so two fonts are in use
  // at once; only odd threads keep their last page, to compare with the reference drawn before any
  // thread started.
  for (size_t t = 0; t < pages.size(); ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 5; ++i) {
        auto img = renderRasterImage(lines, t % 2 ? 3 : 0, t % 2 == 1);
        if (img && t % 2) pages[t] = img->bgra;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(pages[1], reference->bgra);
  EXPECT_EQ(pages[3], reference->bgra);
}

TEST(RasterPrinter, ThresholdIsMeanBrightnessBelow128) {
  RasterImage img;
  img.height = 1;
  img.lineHeight = 1;
  img.bgra.assign(kRasterWidth * 4, 255);
  auto set = [&](int x, uint8_t b, uint8_t g, uint8_t r) {
    // Alpha is set to 0 here and these pixels still print, so only blue, green and red decide a
    // dot.
    img.bgra[x * 4] = b, img.bgra[x * 4 + 1] = g, img.bgra[x * 4 + 2] = r, img.bgra[x * 4 + 3] = 0;
  };
  set(0, 127, 127, 127);  // dot
  set(1, 128, 128, 128);  // no dot
  set(2, 0, 255, 126);    // mean 127: dot
  set(3, 0, 255, 129);    // mean 128: no dot
  set(7, 0, 0, 0);        // rightmost bit of the first byte
  set(8, 0, 0, 0);        // leftmost bit of the second
  set(575, 10, 10, 10);   // last dot of the row
  // Byte 0 gets dots at x = 0, 2 and 7: 0x80 | 0x20 | 0x01 = 0b10100001; byte 1 only has x = 8,
  // giving 0x80; x = 575 is the low bit of byte 71.
  auto job = buildRasterJob(img);
  ASSERT_EQ(job.size(), 72u + 17u);
  EXPECT_EQ(job[10], 0b10100001);
  EXPECT_EQ(job[11], 0b10000000);
  EXPECT_EQ(job[10 + 71], 0b00000001);
  // A one-row page writes height 1 as low byte 1, high byte 0.
  EXPECT_EQ(job[8], 1);
  EXPECT_EQ(job[9], 0);
}

TEST(RasterPrinter, FortyLinesOfTwentySixDotsGive86417Bytes) {
  std::vector<std::string> lines(40, "Mercimek Çorbası                 45.00 TL");
  auto image = renderRasterImage(lines, 2, true);
  ASSERT_TRUE(image);
  ASSERT_EQ(image->lineHeight, 26);
  // 40 × 26 + 160 = 1200 rows; 576 × 1200 × 4 = 2764800 BGRA bytes; 72 × 1200 + 17 = 86417 job
  // bytes.
  EXPECT_EQ(image->height, 1200);
  EXPECT_EQ(image->bgra.size(), 2764800u);
  EXPECT_EQ(buildRasterJob(*image).size(), 86417u);
}

TEST(RasterPrinter, PageTallerThanTheJobCanDescribeIsRefused) {
  std::vector<std::string> lines(2600, "x");  // 2600 × 26 + 160 rows > 65535
  auto image = renderRasterImage(lines, 2, true);
  // Two height bytes can describe at most 65535 rows, so rendering fails with an error instead of
  // returning a page.
  ASSERT_FALSE(image);
  EXPECT_EQ(image.error().message(), "bitmap oluşturulamadı");
}

// Writes what the printer would print for the station test page, so a
// person can check the Turkish letters: raster_test_page*.png next to the
// test program.
TEST(RasterPrinter, TestPageRendersToPNGForInspection) {
  struct Case {
    const char* file;
    int scale;
    bool bold;
  } cases[] = {{"raster_test_page.png", 2, true},
               {"raster_test_page_regular_scale1.png", 1, false},
               {"raster_test_page_scale5.png", 5, true}};
  for (const auto& c : cases) {
    auto spooler = std::make_shared<CaptureSpooler>();
    PrinterService printers(spooler);
    printers.ConfigureStation({"receipt", "windows", "Kasa", true, true});
    ReceiptService receipt;
    receipt.SetGdiFontScale(c.scale);
    receipt.SetGdiBold(c.bold);
    // The scale and bold set on the receipt service decide the page drawn; one test print must put
    // exactly one job into the capture spooler.
    ASSERT_TRUE(printers.TestPrintStation("receipt", receipt));
    ASSERT_EQ(spooler->jobs.size(), 1u);
    const auto& job = spooler->jobs[0].bytes;
    // The height is read back from header bytes 8 and 9, and the size check confirms the job
    // matches it before the dots are decoded.
    const int rows = job[8] | (job[9] << 8);
    ASSERT_EQ(job.size(), static_cast<size_t>(72 * rows + 17));
    // The path is relative to the current working directory.
    const auto path = std::filesystem::current_path() / c.file;
    ASSERT_TRUE(testing::writeGreyPNG(path, kRasterWidth, rows, jobToGrey(job, rows))) << path;
    std::printf("raster test page: %s\n", path.c_str());
  }
}

}  // namespace
}  // namespace brivex
