/*
 * Builds a whole PNG in memory and writes it in one go. Each row gets a filter byte, and the rows
 * go into a zlib stream of stored (uncompressed) deflate blocks closed by an Adler-32 checksum.
 * The stream is then placed in IHDR, IDAT and IEND chunks, each ending in a CRC-32. Returns
 * whether the file stream was still good after the write.
 */
#pragma once

#include <array>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace brivex::testing {

// Writes an 8-bit grey PNG (uncompressed deflate) so a person can look at a
// rendered page; no image library needed.
inline bool writeGreyPNG(const std::string& path, int width, int height,
                         const std::vector<uint8_t>& grey) {
  static const std::array<uint32_t, 256> crcTable = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  auto be32 = [](std::string& s, uint32_t v) {
    for (int i = 3; i >= 0; --i) s.push_back(static_cast<char>((v >> (i * 8)) & 0xFF));
  };
  // The CRC covers the chunk's type and data but not its length field.
  auto chunk = [&](std::string& out, const char* type, const std::string& data) {
    be32(out, static_cast<uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : body) c = crcTable[(c ^ b) & 0xFF] ^ (c >> 8);
    out += body;
    be32(out, c ^ 0xFFFFFFFFu);
  };

  std::string raw;
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);  // filter: none
    // grey must hold at least width*height bytes, stored row by row.
    raw.append(reinterpret_cast<const char*>(grey.data()) + static_cast<size_t>(y) * width, width);
  }
  std::string z = "\x78\x01";
  // The off == 0 test makes an empty image still emit one final, empty block. Stored blocks hold
  // at most 65535 bytes, so 100000 raw bytes become blocks of 65535 and 34465.
  for (size_t off = 0; off < raw.size() || off == 0;) {
    size_t n = std::min<size_t>(65535, raw.size() - off);
    bool last = off + n == raw.size();
    z.push_back(last ? 1 : 0);
    // LEN is written low byte first, followed by its one's complement, NLEN.
    z.push_back(static_cast<char>(n & 0xFF));
    z.push_back(static_cast<char>(n >> 8));
    z.push_back(static_cast<char>(~n & 0xFF));
    z.push_back(static_cast<char>((~n >> 8) & 0xFF));
    z.append(raw, off, n);
    off += n;
    if (last) break;
  }
  uint32_t a = 1, b = 0;
  for (unsigned char ch : raw) {
    a = (a + ch) % 65521;
    b = (b + a) % 65521;
  }
  be32(z, (b << 16) | a);

  std::string png = "\x89PNG\r\n\x1a\n";
  std::string ihdr;
  be32(ihdr, static_cast<uint32_t>(width));
  be32(ihdr, static_cast<uint32_t>(height));
  ihdr += std::string("\x08\x00\x00\x00\x00", 5);  // 8-bit grey
  chunk(png, "IHDR", ihdr);
  chunk(png, "IDAT", z);
  chunk(png, "IEND", "");
  std::ofstream f(path, std::ios::binary);
  f << png;
  return static_cast<bool>(f);
}

}  // namespace brivex::testing
