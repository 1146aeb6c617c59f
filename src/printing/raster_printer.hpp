#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "platform/spooler.hpp"

namespace brivex {

inline constexpr int kRasterWidth = 576;       // dots per row
inline constexpr int kRasterRowBytes = 72;     // kRasterWidth / 8
inline constexpr int kRasterCellWidth = 13;    // dots per character
inline constexpr int kRasterBottomRows = 160;  // blank paper after the last line
inline constexpr int kRasterJobOverhead = 17;  // header (10) + feeds and cut (7)
inline constexpr std::string_view kRasterFontFamily = "Courier New";

// Character height in dots for a font scale 0–5 (26 × percent / 100); any
// other scale counts as 2. Never below 10.
int gdiCharHeight(int fontScale);

// The drawn page: 576 × height BGRA pixels (fourth byte unused), top-down.
struct RasterImage {
  int height = 0;
  int lineHeight = 0;
  std::vector<uint8_t> bgra;
};

// Draws the lines top to bottom, lineHeight dots apart, on a white page of
// lineHeight × lines + 160 rows. NUL characters are left out of a line; a
// line marked large (kLargeLineMark) is drawn at twice the size over two.
// Errors: "memory DC oluşturulamadı", "font oluşturulamadı",
// "bitmap oluşturulamadı" (also for a page taller than the job's 16-bit row
// count can describe).
[[nodiscard]] Result<RasterImage> renderRasterImage(const std::vector<std::string>& lines,
                                                    int fontScale, bool bold);

// ESC @, GS v 0 with 72 bytes per row and the row count, one bit per dot
// (set when the pixel's mean brightness is below 128, bit 7 leftmost), four
// LF, partial cut: 72 × height + 17 bytes.
std::vector<uint8_t> buildRasterJob(const RasterImage& image);

// Renders the lines, logs the job size and sends it raw through the spooler
// to the named printer. No lines: success without a job.
[[nodiscard]] Status GDIPrintToWindows(Spooler& spooler, std::string_view printer,
                                       const std::vector<std::string>& lines, int fontScale,
                                       bool bold);
// The same through the system's spooler.
[[nodiscard]] Status GDIPrintToWindows(std::string_view printer,
                                       const std::vector<std::string>& lines, int fontScale,
                                       bool bold);

}  // namespace brivex
