#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "core/error.hpp"

namespace brivex {

// Draws text in a fixed-pitch font into a 32-bit BGRA pixel buffer, the way
// a text-out call on a memory bitmap would: black, transparent background,
// every character in a cell of cellWidth × cellHeight dots.
//
// The face comes from fontconfig (so "Courier New" resolves to the metric-
// compatible Liberation Mono on Debian). Its size is derived from the font's
// own metrics: ascent + descent equals the requested cell height and the
// advance equals the cell width, so accents and descenders stay inside the
// cell. One instance per thread; instances are independent.
class FontRasterizer {
 public:
  ~FontRasterizer();
  FontRasterizer(const FontRasterizer&) = delete;
  FontRasterizer& operator=(const FontRasterizer&) = delete;

  // Errors name the failing step ("font bulunamadı: Courier New", FreeType's
  // error code).
  [[nodiscard]] static Result<std::unique_ptr<FontRasterizer>> open(std::string_view family,
                                                                    int cellHeight, int cellWidth,
                                                                    bool bold);

  // Height of a text line in dots as the font reports it (ascent + descent).
  int lineHeight() const { return lineHeight_; }
  int cellWidth() const { return cellWidth_; }

  // Draws the code points from (x, y) = top-left of the first cell, advancing
  // one cell per code point; what falls outside the buffer is dropped.
  // `stride` is the byte length of one row.
  void drawText(uint8_t* pixels, int width, int height, int stride, int x, int y,
                std::u32string_view text);

 private:
  struct Glyph {
    int left = 0;  // from the pen position
    int top = 0;   // from the baseline, upwards
    int width = 0;
    int rows = 0;
    std::unique_ptr<uint8_t[]> coverage;  // rows × width, 0..255
  };
  struct FreeTypeState;

  FontRasterizer() = default;
  const Glyph& glyph(char32_t cp);

  std::unique_ptr<FreeTypeState> ft_;
  int cellWidth_ = 0;
  int lineHeight_ = 0;
  int ascent_ = 0;
  std::unordered_map<char32_t, Glyph> glyphs_;
};

}  // namespace brivex
