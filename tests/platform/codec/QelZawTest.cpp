/*
 * Tests for the zaw codec: header checks (magic, reserved bytes, the byte that must be zero, CRC
 * and the decoded-size bound), size queries that put the stream back where they found it, and
 * loading or drawing into XRGB32 and BGR24 pixmaps with an optional 8-bit alpha target. Each test
 * fills a ZawSpec with patternSpec, builds the file with makeZaw, and reads it through a
 * MemStream. The decoded pixels are then compared with pattern(), so any pixel that lands in the
 * wrong place shows up as a mismatch.
 */
#include "platform/codec/QelZaw.h"

#include <gtest/gtest.h>

#include "platform/pixmap/QelPixmap.h"
#include "tests/common/LogCapture.h"
#include "tests/platform/QelTestPixmap.h"
#include "tests/platform/codec/CodecTestFiles.h"

namespace {

// Pixel (x, y) of a test pattern: R = x, G = y, B = x ^ y.
uint32_t pattern(int x, int y) { return uint32_t(x & 0xFF) << 16 | uint32_t(y & 0xFF) << 8 | uint32_t((x ^ y) & 0xFF); }

// Rows of the pattern in the zaw layout; alpha, when present, is (x + y) % 129.
std::string patternRows(int w, int h, uint8_t flags) {
  // Each pixel takes 1 byte (grey) or 3 bytes (RGB), plus 1 byte when alpha is present. For
  // example, a 5 x 4 image with RGB and alpha gives 4 bytes a pixel, 80 bytes in all.
  std::string rows;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t c = pattern(x, y);
      if (flags & QEL_ZAW_RGB) {
        // The char casts keep only the low byte, so c >> 16 is R, c >> 8 is G and c is B.
        rows += static_cast<char>(c >> 16), rows += static_cast<char>(c >> 8), rows += static_cast<char>(c);
      } else {
        // A grey layout stores only R. LoadCopiesEveryLayout expects that byte spread to all three
        // channels by multiplying by 0x010101.
        rows += static_cast<char>(c >> 16);
      }
      // The modulo keeps alpha in 0..128, the same range the alpha target takes.
      if (flags & QEL_ZAW_ALPHA) rows += static_cast<char>((x + y) % 129);
    }
  return rows;
}

ZawSpec patternSpec(int w, int h, uint8_t flags) {
  ZawSpec z;
  z.width = w, z.height = h, z.flags = flags, z.rows = patternRows(w, h, flags);
  return z;
}

}  // namespace

TEST(QelZawTest, HeaderChecks) {
  struct Case {
    const char* what;
    size_t at;
    uint8_t value;
    bool valid;
  };
  // The cases show a little-endian width at bytes 16..17 and a height whose sign bit is byte 23.
  // Bytes 13, 14, 40 and 63 are ignored, but byte 15 must be zero.
  const Case cases[] = {
      {"reserved 13", 13, 0x5A, true}, {"reserved 14", 14, 0xFF, true}, {"reserved 40", 40, 0x77, true},
      {"reserved 63", 63, 0x01, true}, {"byte 15", 15, 1, false},       {"magic", 0, 'X', false},
      {"magic NUL", 3, 'W', false},   {"width 0", 16, 0, false},       {"height sign", 23, 0x80, false},
      {"width 16385", 17, 0x40, true},
  };
  ZawSpec z = patternSpec(4, 2, QEL_ZAW_RGB);
  for (const Case& c : cases) {
    std::string file = makeZaw(z);
    file[c.at] = static_cast<char>(c.value);
    // Setting the low byte as well makes width 0x4001 = 16385. It is accepted because only the
    // decoded size is bounded, not a single side.
    if (c.at == 17) file[16] = 1;  // 0x4001 = 16385
    // Resealing makes the CRC match again, so the byte under test is the only thing that decides
    // the result.
    sealZawHeader(file);
    QelZawHeader h{};
    EXPECT_EQ(qelZawParseHeader(reinterpret_cast<const uint8_t*>(file.data()), &h), c.valid) << c.what;
  }
  // The bound is what the picture takes decoded at 4 bytes a pixel (256 MiB), not a side; a
  // refusal says so in the log.
  struct Size {
    int w, h;
    bool valid;
  };
  // Worked bound: 8192 * 8192 * 4 = 268435456 bytes, exactly 256 MiB, is accepted. 8192 * 8193 is
  // one row over. 67108864 * 1 * 4 is again exactly 256 MiB.
  const Size sizes[] = {{8192, 8192, true},   {8192, 8193, false},    {16384, 16384, false},
                        {800, 20000, true},   {67108864, 1, true},    {67108865, 1, false},
                        {1, 67108865, false}, {0x7FFFFFFF, 0x7FFFFFFF, false}};
  for (const Size& c : sizes) {
    ZawSpec big = z;
    big.width = c.w, big.height = c.h;
    std::string file = makeZaw(big);
    LogCapture log;
    QelZawHeader h{};
    const std::string what = std::to_string(c.w) + " x " + std::to_string(c.h);
    EXPECT_EQ(qelZawParseHeader(reinterpret_cast<const uint8_t*>(file.data()), &h), c.valid) << what;
    // The refusal message is expected to name the size as "w x h", matching the what string built
    // above.
    EXPECT_EQ(log.text().find("zaw image of " + what + " refused") != std::string::npos, !c.valid) << what;
  }
  // A tall roll loads whole.
  MemStream roll(makeZaw(patternSpec(2, 20000, QEL_ZAW_RGB)));
  Pm colour(qelPixmapCreate(2, 20000, QEL_FORMAT_XRGB32));
  ASSERT_EQ(qelZawLoad(roll.stream(), colour.p, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(colour.get(1, 19999), pattern(1, 19999));
  std::string file = makeZaw(z);
  // Byte 40 was accepted when resealed, so this failure shows that the CRC covers the reserved
  // bytes.
  file[40] ^= 1;  // not resealed: the CRC no longer matches
  QelZawHeader h{};
  EXPECT_FALSE(qelZawParseHeader(reinterpret_cast<const uint8_t*>(file.data()), &h));
}

TEST(QelZawTest, GetSizeLeavesTheStreamWhereItWas) {
  ZawSpec z = patternSpec(7, 3, QEL_ZAW_RGB);
  z.x = -5, z.y = 9;
  // The header starts at offset 4, after the junk, so reading is relative to the stream's current
  // position.
  MemStream m("junk" + makeZaw(z));
  m.pos = 4;
  int w = 0, h = 0;
  ASSERT_TRUE(qelZawGetSize(m.stream(), &w, &h));
  EXPECT_EQ(w, 7);
  EXPECT_EQ(h, 3);
  EXPECT_EQ(m.pos, 4u);
  QelZawHeader hd{};
  ASSERT_TRUE(qelZawReadHeader(m.stream(), &hd));
  EXPECT_EQ(hd.x, -5);
  EXPECT_EQ(hd.y, 9);
  // Byte 63 belongs to the header, so a 63-byte file is one byte short of a full header.
  MemStream shortFile(makeZaw(z).substr(0, 63));
  EXPECT_FALSE(qelZawGetSize(shortFile.stream(), &w, &h));
}

TEST(QelZawTest, InvalidHeaderIsLoggedAndRestoresThePosition) {
  LogCapture log;
  MemStream m(std::string(80, 'x'));
  m.pos = 3;
  Pm colour(qelPixmapCreate(4, 4, QEL_FORMAT_XRGB32));
  int w = -1;
  EXPECT_EQ(qelZawLoad(m.stream(), colour.p, nullptr, &w, nullptr), -1);
  EXPECT_EQ(m.pos, 3u);
  // On failure the width out-parameter keeps its old value.
  EXPECT_EQ(w, -1);
  EXPECT_EQ(log.text(), "cant read zaw header\n");
}

// Every pixel and alpha value of each layout, for widths that give one row per band and many
// rows per band.
TEST(QelZawTest, LoadCopiesEveryLayout) {
  struct Case {
    int w, h;
    uint8_t flags;
  };
  const Case cases[] = {{5, 4, QEL_ZAW_RGB}, {5, 4, QEL_ZAW_RGB | QEL_ZAW_ALPHA}, {6, 3, 0},
                        {6, 3, QEL_ZAW_ALPHA}, {100, 400, QEL_ZAW_RGB | QEL_ZAW_ALPHA}, {10000, 3, QEL_ZAW_RGB}};
  for (int format : {QEL_FORMAT_XRGB32, QEL_FORMAT_BGR24})
  for (const Case& c : cases) {
    ZawSpec z = patternSpec(c.w, c.h, c.flags);
    z.x = 50, z.y = 50;  // ignored when the targets are sized to the image
    MemStream m(makeZaw(z));
    // The targets start 3 columns wider and 2 rows taller than the image. The checks below expect
    // the load to resize them to the image.
    Pm colour(qelPixmapCreate(c.w + 3, c.h + 2, format));
    Pm alpha(qelPixmapCreate(c.w + 3, c.h + 2, QEL_FORMAT_8));
    int w = 0, h = 0;
    ASSERT_EQ(qelZawLoad(m.stream(), colour.p, alpha.p, &w, &h), 0);
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(colour.p->width, c.w);
    EXPECT_EQ(alpha.p->height, c.h);
    int bad = 0;
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        uint32_t want = c.flags & QEL_ZAW_RGB ? pattern(x, y) : (pattern(x, y) >> 16) * 0x010101u;
        // With no alpha in the image, the alpha target is filled with 128 for every pixel.
        int wantAlpha = c.flags & QEL_ZAW_ALPHA ? (x + y) % 129 : 128;
        bad += colour.get(x, y) != want || *qelPixmapAt(alpha.p, x, y) != wantAlpha;
      }
    EXPECT_EQ(bad, 0) << c.w << "x" << c.h << " flags " << int(c.flags) << " format " << format;
  }
}

TEST(QelZawTest, DrawAtAddsTheOffsetAndBlendsThroughTheAlpha) {
  // Two pixels: alpha 128 (covers) and alpha 0 (leaves the background).
  ZawSpec z;
  z.width = 2, z.height = 1, z.flags = QEL_ZAW_RGB | QEL_ZAW_ALPHA, z.x = 1, z.y = 2;
  // Pixel 0 is RGB 10 20 30 with alpha 0x80, and pixel 1 is RGB 40 50 60 with alpha 0. Drawing at
  // (3, 1) plus the header's offset (1, 2) puts them at (4, 3) and (5, 3).
  z.rows = std::string("\x10\x20\x30\x80\x40\x50\x60\x00", 8);
  for (bool withAlpha : {false, true}) {
    MemStream m(makeZaw(z));
    Pm colour(qelPixmapCreate(8, 8, QEL_FORMAT_XRGB32));
    Pm alpha(qelPixmapCreate(8, 8, QEL_FORMAT_8));
    qelPixmapFill(colour.p, 0x0A0B0C);
    qelPixmapFill(alpha.p, 0);
    ASSERT_EQ(qelZawDrawAt(m.stream(), colour.p, withAlpha ? alpha.p : nullptr, 3, 1, nullptr, nullptr), 0);
    EXPECT_EQ(colour.get(4, 3), 0x102030u) << withAlpha;
    EXPECT_EQ(colour.get(5, 3), 0x0A0B0Cu) << withAlpha;
    EXPECT_EQ(colour.get(3, 3), 0x0A0B0Cu) << withAlpha;
    if (withAlpha) {
      EXPECT_EQ(*qelPixmapAt(alpha.p, 4, 3), 128);
      EXPECT_EQ(*qelPixmapAt(alpha.p, 5, 3), 0);
    }
  }
}

TEST(QelZawTest, CopyWithoutAlphaTargetDropsTheImageAlpha) {
  ZawSpec z = patternSpec(3, 2, QEL_ZAW_RGB | QEL_ZAW_ALPHA);
  MemStream m(makeZaw(z));
  Pm colour(qelPixmapCreate(3, 2, QEL_FORMAT_XRGB32));
  // In copy mode with no alpha target, the colour is copied whatever the image's alpha is.
  ASSERT_EQ(qelZawRead(m.stream(), colour.p, nullptr, 0, 0, QEL_CODEC_COPY, nullptr, nullptr), 0);
  EXPECT_EQ(colour.get(0, 0), pattern(0, 0));  // alpha 0 there, still copied
  EXPECT_EQ(colour.get(2, 1), pattern(2, 1));
}

TEST(QelZawTest, ShortOrDamagedBodyDrawsTheRowsItHolds) {
  ZawSpec z = patternSpec(64, 40, QEL_ZAW_RGB);
  std::string body = zlibOf(z.rows);
  struct Case {
    const char* what;
    std::string body;
    uint32_t claimed;
    bool damaged;
  };
  // The first 20 rows, flushed to a byte boundary, then a block of the reserved type 3.
  std::string garbled(compressBound(z.rows.size()), '\0');
  z_stream zs{};
  deflateInit(&zs, 6);
  zs.next_in = reinterpret_cast<Bytef*>(z.rows.data());
  // 64 * 40 * 3 = 7680 bytes; half of that is 3840 bytes, which is 20 rows of 192 bytes.
  zs.avail_in = static_cast<uInt>(z.rows.size() / 2);
  zs.next_out = reinterpret_cast<Bytef*>(garbled.data());
  zs.avail_out = static_cast<uInt>(garbled.size());
  deflate(&zs, Z_FULL_FLUSH);
  garbled.resize(zs.total_out);
  deflateEnd(&zs);
  // The first bits of 0xFF are BFINAL 1 and BTYPE 11, a reserved block type, so inflate fails
  // right after the flushed rows.
  garbled += "\xFF\xFF\xFF\xFF";
  const Case cases[] = {
      {"cut stream", body.substr(0, body.size() / 2), 0, false},
      {"length beyond the file", body.substr(0, body.size() / 2), 0xFFFFFFFFu, false},
      {"garbled", garbled, 0, true},
      {"no body", "", 0, false},
  };
  for (const Case& c : cases) {
    LogCapture log;
    // A non-zero claimed length replaces the real body size in the header, so the header can
    // promise more than the file holds.
    std::string file = z.header(c.claimed ? c.claimed : static_cast<uint32_t>(c.body.size())) + c.body;
    sealZawHeader(file);
    MemStream m(file);
    Pm colour(qelPixmapCreate(64, 40, QEL_FORMAT_XRGB32));
    qelPixmapFill(colour.p, 0xABCDEF);
    ASSERT_EQ(qelZawLoad(m.stream(), colour.p, nullptr, nullptr, nullptr), 0) << c.what;
    int good = 0;
    while (good < 40 && colour.get(63, good) == pattern(63, good)) ++good;
    if (c.body.empty()) {
      EXPECT_EQ(good, 0);
    }
    if (c.damaged) {
      EXPECT_EQ(good, 20);
    }
    EXPECT_LT(good, 40) << c.what;
    // Rows after the good ones must still hold the fill colour.
    for (int y = good; y < 40; ++y) EXPECT_EQ(colour.get(0, y), 0xABCDEFu) << c.what << " row " << y;
    if (c.damaged) {
      EXPECT_NE(log.text().find("zaw body damaged"), std::string::npos);
    } else {
      EXPECT_EQ(log.text(), "") << c.what;
    }
    // Even after a short or damaged body, the load returns the stream to where the file began.
    EXPECT_EQ(m.pos, 0u);
  }
}

TEST(QelZawTest, InfoModeAndNoTargetDrawNothing) {
  ZawSpec z = patternSpec(3, 3, QEL_ZAW_RGB);
  Pm colour(qelPixmapCreate(3, 3, QEL_FORMAT_XRGB32));
  MemStream m(makeZaw(z));
  int w = 0, h = 0;
  // Info mode reports the size, 3 * 3 = 9 pixels, and leaves the target untouched.
  EXPECT_EQ(qelZawRead(m.stream(), colour.p, nullptr, 0, 0, QEL_CODEC_INFO, &w, &h), 0);
  EXPECT_EQ(w * h, 9);
  EXPECT_EQ(colour.get(1, 1), 0u);
  EXPECT_EQ(qelZawLoad(m.stream(), nullptr, nullptr, &w, &h), 0);
}
