/*
 * Turns text lines into a 576-dot-wide bitmap, then into a raster print job sent raw through a
 * spooler. renderRasterImage sizes the page from the line count and font height, fills it white,
 * and draws each line. It opens a double-size rasterizer only when the first line marked large
 * appears. buildRasterJob thresholds each pixel into one bit and wraps the rows in the header and
 * trailer. GDIPrintToWindows runs the two steps in order and passes the bytes to the spooler.
 */
#include "printing/raster_printer.hpp"

#include <new>

#include "core/log.hpp"
#include "core/utf8.hpp"
#include "platform/cups_spooler.hpp"
#include "platform/font_rasterizer.hpp"
#include "printing/escpos_encoder.hpp"

namespace brivex {
namespace {

constexpr int kBaseHeight = 26;
// A page taller than this is refused rather than letting the two-byte count wrap around.
constexpr int kMaxRows = 0xFFFF;  // the job's row count is two bytes

std::u32string drawableText(std::string_view line) {
  std::u32string out;
  out.reserve(line.size());
  for (size_t pos = 0; pos < line.size();) {
    char32_t c = utf8::decode(line, pos);
    // decode advances pos itself; only code points that decode to 0 are left out.
    if (c != 0) out.push_back(c);
  }
  return out;
}

}  // namespace

int gdiCharHeight(int fontScale) {
  int percent;
  switch (fontScale) {
    // Scale 0 returns the base height directly, without the percentage step.
    case 0: return kBaseHeight;
    case 1: percent = 80; break;
    case 3: percent = 120; break;
    case 4: percent = 140; break;
    case 5: percent = 170; break;
    default: percent = 100; break;
  }
  // Integer division, so for example scale 1 gives 80 × 26 / 100 = 20 dots and scale 5 gives 170 ×
  // 26 / 100 = 44.
  int h = percent * kBaseHeight / 100;
  return h < 10 ? 10 : h;
}

Result<RasterImage> renderRasterImage(const std::vector<std::string>& lines, int fontScale,
                                      bool bold) {
  const int h = gdiCharHeight(fontScale);
  auto font = FontRasterizer::open(kRasterFontFamily, h, kRasterCellWidth, bold);
  if (!font) return fail("font oluşturulamadı");
  FontRasterizer& f = **font;

  RasterImage image;
  // Falls back to h + 2 when the rasterizer reports no line height.
  image.lineHeight = f.lineHeight() > 0 ? f.lineHeight() : h + 2;
  int64_t textLines = 0;
  // A large line takes two lines' worth of rows. For example, a lineHeight of 28 and three lines,
  // one of them large, give 28 × 4 + 160 = 272 rows.
  for (const auto& line : lines) textLines += isLargeLine(line) ? 2 : 1;
  // Computed in 64 bits so a very long list cannot overflow before the kMaxRows check.
  const int64_t rows = static_cast<int64_t>(image.lineHeight) * textLines + kRasterBottomRows;
  if (rows > kMaxRows) return fail("bitmap oluşturulamadı");
  image.height = static_cast<int>(rows);
  try {
    // Every byte is set to 0xFF, so the page starts white. An allocation failure returns the same
    // bitmap error as an oversized page.
    image.bgra.assign(static_cast<size_t>(kRasterWidth) * 4 * image.height, 0xFF);
  } catch (const std::bad_alloc&) {
    return fail("bitmap oluşturulamadı");
  }

  int y = 0;
  std::unique_ptr<FontRasterizer> big;
  for (const auto& line : lines) {
    if (isLargeLine(line)) {
      // Twice the cell both ways, over two text lines.
      if (!big) {
        // Opened at the first large line and reused for the later ones.
        auto opened = FontRasterizer::open(kRasterFontFamily, h * 2, kRasterCellWidth * 2, bold);
        if (!opened) return fail("font oluşturulamadı");
        big = std::move(*opened);
      }
      big->drawText(image.bgra.data(), kRasterWidth, image.height, kRasterWidth * 4, 0, y,
                    drawableText(std::string_view(line).substr(1)));
      y += image.lineHeight * 2;
      continue;
    }
    // An empty line draws nothing but still moves y down by one line.
    if (!line.empty()) {
      f.drawText(image.bgra.data(), kRasterWidth, image.height, kRasterWidth * 4, 0, y,
                 drawableText(line));
    }
    y += image.lineHeight;
  }
  return image;
}

std::vector<uint8_t> buildRasterJob(const RasterImage& image) {
  const int rows = image.height;
  std::vector<uint8_t> job;
  job.reserve(static_cast<size_t>(kRasterRowBytes) * rows + kRasterJobOverhead);
  // The row count goes low byte first, so 272 rows become 0x10, 0x01.
  job.insert(job.end(), {0x1B, 0x40, 0x1D, 0x76, 0x30, 0x00, kRasterRowBytes, 0x00,
                         static_cast<uint8_t>(rows & 0xFF), static_cast<uint8_t>((rows >> 8) & 0xFF)});
  const uint8_t* px = image.bgra.data();
  for (int r = 0; r < rows; ++r) {
    for (int group = 0; group < kRasterRowBytes; ++group) {
      uint8_t byte = 0;
      for (int bit = 0; bit < 8; ++bit, px += 4) {
        // Thresholds on the mean of the first three bytes of each pixel; px steps by 4, so the
        // fourth byte is ignored. A mean of 127 or less sets the dot, so (120,130,140) has a mean
        // of 130 and stays blank.
        unsigned mean = (unsigned{px[0]} + px[1] + px[2]) / 3;
        // Bit 7 is the leftmost of each group of eight dots.
        if (mean <= 127) byte |= static_cast<uint8_t>(0x80 >> bit);
      }
      job.push_back(byte);
    }
  }
  job.insert(job.end(), {0x0A, 0x0A, 0x0A, 0x0A, 0x1D, 0x56, 0x01});
  return job;
}

Status GDIPrintToWindows(Spooler& spooler, std::string_view printer,
                         const std::vector<std::string>& lines, int fontScale, bool bold) {
  // With no lines, nothing is rendered, no font is opened and no job is sent.
  if (lines.empty()) return {};
  auto image = renderRasterImage(lines, fontScale, bold);
  if (!image) return std::unexpected(image.error());
  std::vector<uint8_t> job = buildRasterJob(*image);
  logf("[GDI-RASTER] {}x{}, raster={} bytes, total={} bytes", kRasterWidth, image->height,
       kRasterRowBytes * image->height, job.size());
  return spooler.RawPrint(printer, job);
}

Status GDIPrintToWindows(std::string_view printer, const std::vector<std::string>& lines,
                         int fontScale, bool bold) {
  // A new system spooler is created for each call.
  CupsSpooler spooler;
  return GDIPrintToWindows(spooler, printer, lines, fontScale, bold);
}

}  // namespace brivex
