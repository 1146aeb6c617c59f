/*
 * Finds a monospaced font through fontconfig by family and weight, reads the file once per
 * process, and opens it as a FreeType memory face sized so that glyphs fill a fixed cell of the
 * requested height and width. Each rasterizer owns its own FreeType library and face and shares
 * only the font bytes. Glyphs are rendered on first use into 8-bit coverage masks cached per
 * rasterizer. drawText blends those masks as black onto a 4-byte-per-pixel image, one cell per
 * character. open must succeed before glyph or drawText is used.
 */
#include "platform/font_rasterizer.hpp"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_ADVANCES_H

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <fmt/format.h>

namespace brivex {
namespace {

// Font files are read once and shared read-only by every rasterizer (a
// memory face must outlive nothing but its bytes).
struct FontFile {
  std::vector<FT_Byte> bytes;
  int index = 0;
};

// The mutex is held through the lookup and the file read, so concurrent callers for the same key
// read the file only once. Failures are not cached and are retried on the next call. Substitution
// fills in defaults, so FcFontMatch returns the closest installed font, which may belong to
// another family.
Result<std::shared_ptr<const FontFile>> findFont(std::string_view family, bool bold) {
  static std::mutex mu;
  static std::map<std::pair<std::string, bool>, std::shared_ptr<const FontFile>> cache;
  std::lock_guard lock(mu);
  auto key = std::make_pair(std::string(family), bold);
  if (auto it = cache.find(key); it != cache.end()) return it->second;

  if (!FcInit()) return fail("fontconfig başlatılamadı");
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(key.first.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
  FcPatternAddInteger(pattern, FC_SPACING, FC_MONO);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (match == nullptr) return fail(fmt::format("font bulunamadı: {}", family));

  FcChar8* file = nullptr;
  int index = 0;
  std::string path;
  if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) path = reinterpret_cast<char*>(file);
  // Selects the face within a collection file; 0 when fontconfig gives none.
  if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
  FcPatternDestroy(match);
  if (path.empty()) return fail(fmt::format("font bulunamadı: {}", family));

  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(fmt::format("font okunamadı: {}", path));
  auto font = std::make_shared<FontFile>();
  font->bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  font->index = index;
  if (font->bytes.empty()) return fail(fmt::format("font okunamadı: {}", path));
  cache.emplace(key, font);
  return std::shared_ptr<const FontFile>(font);
}

// Rounds 26.6 fixed point to whole pixels: 96 (1.5 px) → 2, 95 → 1.
int roundedPixels(FT_Pos v26_6) { return static_cast<int>((v26_6 + 32) >> 6); }

}  // namespace

// The face is freed before its library. file keeps the bytes the memory face reads from alive for
// as long as the face exists.
struct FontRasterizer::FreeTypeState {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  std::shared_ptr<const FontFile> file;
  ~FreeTypeState() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

FontRasterizer::~FontRasterizer() = default;

Result<std::unique_ptr<FontRasterizer>> FontRasterizer::open(std::string_view family,
                                                             int cellHeight, int cellWidth,
                                                             bool bold) {
  // Rejects a cell height or width of zero or less before any font lookup is done.
  if (cellHeight <= 0 || cellWidth <= 0) return fail("geçersiz font boyutu");
  auto file = findFont(family, bold);
  if (!file) return std::unexpected(file.error());

  std::unique_ptr<FontRasterizer> r(new FontRasterizer());
  r->ft_ = std::make_unique<FreeTypeState>();
  auto& ft = *r->ft_;
  ft.file = *file;
  if (FT_Error e = FT_Init_FreeType(&ft.library)) return fail(fmt::format("FreeType hatası {}", e));
  if (FT_Error e = FT_New_Memory_Face(ft.library, ft.file->bytes.data(),
                                      static_cast<FT_Long>(ft.file->bytes.size()), ft.file->index,
                                      &ft.face)) {
    return fail(fmt::format("FreeType hatası {}", e));
  }
  FT_Face face = ft.face;
  if (!FT_IS_SCALABLE(face)) return fail("font ölçeklenemiyor");

  // The Windows cell: ascent and descent from the OS/2 table, which cover
  // every glyph of the font including accents on capitals.
  double ascent = face->ascender, descent = -face->descender;
  // The OS/2 values replace the face's own ascender and descender only when the table exists and
  // their sum is positive.
  if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
      os2 && os2->usWinAscent + os2->usWinDescent > 0) {
    ascent = os2->usWinAscent;
    descent = os2->usWinDescent;
  }
  FT_Fixed advance = 0;
  // The advance of 'X' in font units stands for the cell width; max_advance_width is used when 'X'
  // is absent or its advance cannot be read.
  FT_UInt x = FT_Get_Char_Index(face, 'X');
  if (x == 0 || FT_Get_Advance(face, x, FT_LOAD_NO_SCALE, &advance) != 0 || advance <= 0) {
    advance = face->max_advance_width;
  }
  if (ascent + descent <= 0 || advance <= 0) return fail("font ölçüleri okunamadı");

  const double upem = face->units_per_EM;
  // Example: cell 24×12, units_per_EM 2048, ascent+descent 2400, advance 1229 → yPpem 20.48, xPpem
  // ≈ 20.0. At 72 dpi one point is one pixel, and flooring keeps the face from growing past the
  // cell.
  const double yPpem = cellHeight * upem / (ascent + descent);
  const double xPpem = cellWidth * upem / static_cast<double>(advance);
  if (FT_Error e = FT_Set_Char_Size(face, static_cast<FT_F26Dot6>(std::floor(xPpem * 64)),
                                    static_cast<FT_F26Dot6>(std::floor(yPpem * 64)), 72, 72)) {
    return fail(fmt::format("FreeType hatası {}", e));
  }
  const FT_Fixed yScale = face->size->metrics.y_scale;
  r->cellWidth_ = cellWidth;
  // The rounded scaled height comes to about cellHeight. ascent_ below uses (v+63)>>6, which
  // rounds up.
  r->lineHeight_ =
      roundedPixels(FT_MulFix(static_cast<FT_Long>(ascent), yScale) +
                    FT_MulFix(static_cast<FT_Long>(descent), yScale));
  // Hinting can lift accents on capitals a dot above the scaled ascent; put
  // the baseline where the tallest Turkish capital still fits, as long as the
  // deepest descender fits too.
  r->ascent_ = static_cast<int>((FT_MulFix(static_cast<FT_Long>(ascent), yScale) + 63) >> 6);
  int maxAbove = 0, maxBelow = 0;
  // These glyphs go through glyph(), so they also land in the cache.
  for (char32_t cp : std::u32string_view(U"ÇĞİÖŞÜÂÉçğşjgy|")) {
    const Glyph& g = r->glyph(cp);
    if (g.rows == 0) continue;
    maxAbove = std::max(maxAbove, g.top);
    maxBelow = std::max(maxBelow, g.rows - g.top);
  }
  // Example: lineHeight 24, ascent_ 19, maxAbove 20, maxBelow 4. Since 20+4 ≤ 24, the baseline
  // moves to 20.
  if (maxAbove > r->ascent_ && maxAbove + maxBelow <= r->lineHeight_) r->ascent_ = maxAbove;
  // Example: lineHeight 24, ascent_ 21, maxAbove 18, maxBelow 5. 26 > 24 and 23 ≤ 24, so ascent_
  // becomes 19.
  if (r->ascent_ + maxBelow > r->lineHeight_ && maxAbove + maxBelow <= r->lineHeight_) {
    r->ascent_ = r->lineHeight_ - maxBelow;
  }
  return r;
}

// A character the face lacks, or a bitmap that is not 8-bit gray, is cached as an empty glyph
// (rows 0). It draws nothing, but drawText still advances past it. Rows are copied one at a time
// because bitmap pitch need not equal width.
const FontRasterizer::Glyph& FontRasterizer::glyph(char32_t cp) {
  if (auto it = glyphs_.find(cp); it != glyphs_.end()) return it->second;
  Glyph g;
  FT_Face face = ft_->face;
  if (FT_Load_Char(face, cp, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) == 0 &&
      face->glyph->bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
    const FT_Bitmap& bm = face->glyph->bitmap;
    g.left = face->glyph->bitmap_left;
    g.top = face->glyph->bitmap_top;
    g.width = static_cast<int>(bm.width);
    g.rows = static_cast<int>(bm.rows);
    g.coverage = std::make_unique<uint8_t[]>(static_cast<size_t>(g.width) * g.rows);
    for (int row = 0; row < g.rows; ++row) {
      const uint8_t* src = bm.buffer + static_cast<ptrdiff_t>(row) * bm.pitch;
      std::copy(src, src + g.width, g.coverage.get() + static_cast<size_t>(row) * g.width);
    }
  }
  return glyphs_.emplace(cp, std::move(g)).first->second;
}

// y is the top of the cell and the baseline sits ascent_ below it. Pixels are clipped one by one
// against width and height. Every character advances cellWidth_, whatever the glyph's own advance.
// Blending example: coverage 128 over 200 gives 200*127/255 = 99; the fourth byte is left
// untouched.
void FontRasterizer::drawText(uint8_t* pixels, int width, int height, int stride, int x, int y,
                              std::u32string_view text) {
  const int baseline = y + ascent_;
  int pen = x;
  for (char32_t cp : text) {
    const Glyph& g = glyph(cp);
    const int left = pen + g.left;
    const int top = baseline - g.top;
    for (int row = 0; row < g.rows; ++row) {
      const int py = top + row;
      if (py < 0 || py >= height) continue;
      uint8_t* dst = pixels + static_cast<ptrdiff_t>(py) * stride;
      const uint8_t* cov = g.coverage.get() + static_cast<size_t>(row) * g.width;
      for (int col = 0; col < g.width; ++col) {
        const int px = left + col;
        const unsigned a = cov[col];
        if (a == 0 || px < 0 || px >= width) continue;
        uint8_t* p = dst + px * 4;
        // Black over what is there, by coverage.
        for (int ch = 0; ch < 3; ++ch) p[ch] = static_cast<uint8_t>(p[ch] * (255 - a) / 255);
      }
    }
    pen += cellWidth_;
  }
}

}  // namespace brivex
