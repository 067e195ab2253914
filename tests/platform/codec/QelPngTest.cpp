/*
 * Tests the PNG codec with files made by libpng and read or written through in-memory MemStreams.
 * It covers loading every supported colour type into a colour pixmap and an 8-bit alpha pixmap,
 * drawing with offsets and alpha, and refusing unsupported, damaged or oversized files with
 * specific log lines. It also covers checking a file's chunks without inflating them, and writing
 * pixmaps, optionally with one scrambled vsAV private chunk. Samples come from a fixed formula, so
 * each decoded pixel can be recomputed and compared.
 */
#include "platform/codec/QelPng.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/blit/QelBlit.h"
#include "platform/codec/QelZaw.h"
#include "platform/pixmap/QelPixmap.h"
#include "platform/util/QelCrc32.h"
#include "platform/util/QelMem.h"
#include "tests/common/LogCapture.h"
#include "tests/platform/QelTestPixmap.h"
#include "tests/platform/codec/CodecTestFiles.h"

namespace {

// Sample s of pixel (x, y): a value that differs per channel and pixel.
int sample(int x, int y, int s) { return (x * 37 + y * 11 + s * 71) & 0xFF; }

// Samples of a w x h image with channels samples per pixel; 16-bit samples repeat the byte.
std::string samples(int w, int h, int channels, int depth) {
  std::string out;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int s = 0; s < channels; ++s) {
        out += static_cast<char>(sample(x, y, s));
        // Sixteen-bit samples are big-endian, so the formula's byte is the high byte and 0x5A the
        // low one; the expectations use the high byte only.
        if (depth == 16) out += static_cast<char>(0x5A);
      }
  return out;
}

PngSpec specOf(int w, int h, int colorType, int depth = 8) {
  // Samples per pixel, indexed by PNG colour type: grey 1, RGB 3, palette 1, grey with alpha 2,
  // RGBA 4; indexes 1 and 5 are not colour types.
  static const int kChannels[] = {1, 0, 3, 1, 2, 0, 4};
  PngSpec p;
  p.width = w, p.height = h, p.colorType = colorType, p.depth = depth;
  p.samples = samples(w, h, kChannels[colorType], depth);
  return p;
}

// The payload is the little-endian CRC of the plain data, followed by that data scrambled with the
// CRC as key.
std::string vsavPayload(const std::string& plain) {
  std::string data = plain;
  uint32_t crc = qelCrc32(data.data(), data.size());
  qelPngScrambleChunk(reinterpret_cast<uint8_t*>(data.data()), data.size(), crc);
  std::string payload(4, '\0');
  putLe32(payload, 0, crc);
  return payload + data;
}

// The same file with the size in its IHDR changed and the chunk's CRC made right: a header that
// claims a picture its few bytes cannot hold.
std::string withSize(std::string png, uint32_t w, uint32_t h) {
  for (int i = 0; i < 4; ++i) {
    // Width and height sit at bytes 16 and 20, after the 8-byte signature and the IHDR length and
    // type, and are stored big-endian.
    png[16 + i] = static_cast<char>(w >> (24 - 8 * i));
    png[20 + i] = static_cast<char>(h >> (24 - 8 * i));
  }
  // The IHDR CRC covers its 4-byte type and 13 data bytes (17 bytes from offset 12) and is stored
  // right after them at 29.
  const uint32_t crc = qelCrc32(png.data() + 12, 17);
  for (int i = 0; i < 4; ++i) png[29 + i] = static_cast<char>(crc >> (24 - 8 * i));
  return png;
}

std::string writePixmap(QelPixmap* colour, const std::string& chunk = {}, int level = 0) {
  MemStream out;
  // An empty chunk selects the writer that adds no private chunk.
  int rc = chunk.empty() ? qelPngWriteStream(out.stream(), level, colour)
                         : qelPngWriteStreamChunk(out.stream(), level, colour,
                                                  reinterpret_cast<const uint8_t*>(chunk.data()),
                                                  static_cast<int>(chunk.size()));
  EXPECT_EQ(rc, 0);
  return out.bytes;
}

}  // namespace

TEST(QelPngTest, LoadsEveryColourType) {
  struct Case {
    int colorType, depth;
  };
  const Case cases[] = {{PNG_COLOR_TYPE_GRAY, 8},       {PNG_COLOR_TYPE_RGB, 8},  {PNG_COLOR_TYPE_GRAY_ALPHA, 8},
                        {PNG_COLOR_TYPE_RGB_ALPHA, 8},  {PNG_COLOR_TYPE_RGB_ALPHA, 16}, {PNG_COLOR_TYPE_GRAY, 16}};
  // A 24-bit target takes the general blits, a 32-bit one the direct copy: both must agree.
  for (int format : {QEL_FORMAT_XRGB32, QEL_FORMAT_BGR24})
  for (const Case& c : cases) {
    const int w = 37, h = 23;
    MemStream m(makePng(specOf(w, h, c.colorType, c.depth)));
    // Targets are 64x64, larger than the 37x23 image, so the width and height checks show that the
    // load resized them.
    Pm colour(qelPixmapCreate(64, 64, format));
    Pm alpha(qelPixmapCreate(64, 64, QEL_FORMAT_8));
    int gw = 0, gh = 0;
    ASSERT_EQ(qelPngLoad(m.stream(), colour.p, alpha.p, &gw, &gh), 0) << c.colorType << "/" << c.depth;
    EXPECT_EQ(gw, w);
    EXPECT_EQ(gh, h);
    EXPECT_EQ(colour.p->width, w);
    EXPECT_EQ(alpha.p->height, h);
    const bool rgb = c.colorType & PNG_COLOR_MASK_COLOR;
    const bool hasAlpha = c.colorType & PNG_COLOR_MASK_ALPHA;
    int bad = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // Grey expands to equal R, G and B; for example, 0x40 becomes 0x404040.
        uint32_t want = rgb ? uint32_t(sample(x, y, 0)) << 16 | uint32_t(sample(x, y, 1)) << 8 | sample(x, y, 2)
                            : uint32_t(sample(x, y, 0)) * 0x010101u;
        // Alpha is expected on a 0..128 scale: 255 gives 128 and 100 gives 100 * 128 / 255 = 50.
        // Images without alpha are fully 128.
        int wantAlpha = hasAlpha ? sample(x, y, rgb ? 3 : 1) * 128 / 255 : 128;
        bad += colour.get(x, y) != want || *qelPixmapAt(alpha.p, x, y) != wantAlpha;
      }
    EXPECT_EQ(bad, 0) << c.colorType << "/" << c.depth << " format " << format;
  }
}

TEST(QelPngTest, OffsetsMoveDrawingButNotLoading) {
  PngSpec p = specOf(2, 2, PNG_COLOR_TYPE_RGB);
  p.offs = true, p.offsX = 3, p.offsY = -1;
  MemStream m(makePng(p));
  Pm colour(qelPixmapCreate(8, 8, QEL_FORMAT_XRGB32));
  ASSERT_EQ(qelPngDrawAt(m.stream(), colour.p, nullptr, 1, 2, nullptr, nullptr), 0);
  const uint32_t first = uint32_t(sample(0, 0, 0)) << 16 | uint32_t(sample(0, 0, 1)) << 8 | sample(0, 0, 2);
  EXPECT_EQ(colour.get(4, 1), first);
  EXPECT_EQ(colour.get(1, 2), 0u);
  m.pos = 0;
  Pm loaded(qelPixmapCreate(8, 8, QEL_FORMAT_XRGB32));
  ASSERT_EQ(qelPngLoad(m.stream(), loaded.p, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(loaded.get(0, 0), first);
}

TEST(QelPngTest, DrawAtBlendsThroughTheImageAlpha) {
  PngSpec p;
  p.width = 2, p.height = 1, p.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
  // The first pixel is opaque (alpha 0xFF) and the second transparent (0x00).
  p.samples = std::string("\x10\x20\x30\xFF\x40\x50\x60\x00", 8);
  for (bool withAlpha : {false, true}) {
    MemStream m(makePng(p));
    Pm colour(qelPixmapCreate(4, 4, QEL_FORMAT_XRGB32));
    Pm alpha(qelPixmapCreate(4, 4, QEL_FORMAT_8));
    qelPixmapFill(colour.p, 0x0A0B0C);
    qelPixmapFill(alpha.p, 0);
    ASSERT_EQ(qelPngDrawAt(m.stream(), colour.p, withAlpha ? alpha.p : nullptr, 1, 1, nullptr, nullptr), 0);
    // The opaque pixel replaces the background and the transparent one leaves it, whether or not
    // an alpha target is given. The alpha target gets 128 for opaque and keeps 0 under the
    // transparent pixel.
    EXPECT_EQ(colour.get(1, 1), 0x102030u);
    EXPECT_EQ(colour.get(2, 1), 0x0A0B0Cu);
    if (withAlpha) {
      EXPECT_EQ(*qelPixmapAt(alpha.p, 1, 1), 128);
      EXPECT_EQ(*qelPixmapAt(alpha.p, 2, 1), 0);
    }
  }
}

TEST(QelPngTest, RefusalsAreLoggedAndDrawNothing) {
  std::string good = makePng(specOf(4, 4, PNG_COLOR_TYPE_RGB));
  // The first IDAT's data, damaged without touching its CRC, and with the CRC made to fit.
  std::string badData = good, badCrc = good;
  size_t idat = good.find("IDAT");
  // Damages an IDAT data byte while leaving the chunk's CRC stale.
  badData[idat + 6] ^= 0x55;
  badCrc[idat + 4] ^= 0x55;
  {
    // The IDAT length is the big-endian word in the 4 bytes before its type.
    uint32_t n = uint32_t(uint8_t(good[idat - 4])) << 24 | uint32_t(uint8_t(good[idat - 3])) << 16 |
                 uint32_t(uint8_t(good[idat - 2])) << 8 | uint8_t(good[idat - 1]);
    badCrc[idat + 4] = 0x00, badCrc[idat + 5] = 0x00;  // an invalid zlib header
    // The new CRC covers the type and the n data bytes and goes right after the data, so only the
    // zlib header is wrong.
    uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(badCrc.data() + idat), 4 + n));
    for (int i = 0; i < 4; ++i) badCrc[idat + 4 + n + i] = static_cast<char>(crc >> (24 - 8 * i));
  }
  PngSpec palette = specOf(4, 4, PNG_COLOR_TYPE_PALETTE);
  palette.samples = std::string(16, '\1');
  PngSpec grey4 = specOf(4, 4, PNG_COLOR_TYPE_GRAY, 4);
  grey4.samples = std::string(8, '\x12');
  PngSpec interlaced = specOf(4, 4, PNG_COLOR_TYPE_RGB);
  interlaced.interlace = PNG_INTERLACE_ADAM7;
  struct Case {
    const char* what;
    std::string file;
    const char* message;
  };
  // Each case names a file and the error text it must log; an empty message only requires some
  // error line.
  const Case cases[] = {
      {"palette", makePng(palette), "unknown png color type\n"},
      {"4-bit grey", makePng(grey4), "unsupported depth png\n"},
      {"interlaced", makePng(interlaced), "png ADAM7 interlace type not supported\n"},
      {"not a png", std::string(100, 'z'), "cant read png IHDR\n"},
      {"cut in IHDR", good.substr(0, 20), "readfn error; file term\ncant read png IHDR\n"},
      {"cut in IDAT", good.substr(0, idat + 8), "readfn error; file term\n"},
      {"IDAT data", badData, ""},
      {"IDAT zlib header", badCrc, ""},
      {"too large", withSize(good, 16384, 16384), "png image of 16384 x 16384 refused: it would take more than 256 MiB\n"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    MemStream m(c.file);
    Pm colour(qelPixmapCreate(4, 4, QEL_FORMAT_XRGB32));
    qelPixmapFill(colour.p, 0x123456);
    EXPECT_EQ(qelPngDrawAt(m.stream(), colour.p, nullptr, 0, 0, nullptr, nullptr), -1) << c.what;
    EXPECT_EQ(colour.get(0, 0), 0x123456u) << c.what;
    std::string text = log.text();
    // libpng's warnings go to the log as well; only the errors are compared.
    std::string errors;
    // Keeps every line that does not start with "png warning".
    for (size_t at = 0; at < text.size();) {
      size_t end = text.find('\n', at);
      std::string line = text.substr(at, end - at + 1);
      if (line.rfind("png warning", 0) != 0) errors += line;
      at = end + 1;
    }
    if (*c.message) {
      EXPECT_NE(errors.find(c.message), std::string::npos) << c.what << ": " << errors;
    } else {
      EXPECT_FALSE(errors.empty()) << c.what;
    }
  }
  // A null stream is refused with -1.
  EXPECT_EQ(qelPngDrawAt(nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr), -1);
}

// What a picture may take is bounded by its decoded size, refused from the header in every mode
// before anything is inflated; a side longer than 16384 is no fault of its own.
TEST(QelPngTest, PicturesAreBoundedByTheirDecodedSize) {
  const std::string small = makePng(specOf(4, 4, PNG_COLOR_TYPE_RGB));
  struct Case {
    uint32_t w, h;
    bool refused;
  };
  // The cases fit a limit of four bytes a pixel: 8192 * 8192 * 4 is exactly 256 MiB and passes,
  // while 8193 x 8192 is over. In the same way 1000000 x 67 (268,000,000 bytes) passes and x 68
  // does not; a width of 20000 alone is no fault.
  const Case cases[] = {
      {16384, 16384, true}, {8193, 8192, true}, {8192, 8192, false}, {1000000, 67, false},
      {1000000, 68, true},  {20000, 1, false},  {20000, 20000, true},
  };
  for (const Case& c : cases) {
    const std::string file = withSize(small, c.w, c.h);
    const std::string what = std::to_string(c.w) + " x " + std::to_string(c.h);
    LogCapture log;
    MemStream m(file);
    int w = 0, h = 0;
    uint8_t* chunk = nullptr;
    int length = 0;
    EXPECT_EQ(qelPngReadInfo(m.stream(), &w, &h, &chunk, &length), c.refused ? -1 : 0) << what;
    EXPECT_EQ(w, c.refused ? 0 : static_cast<int>(c.w)) << what;
    EXPECT_EQ(log.text().find("png image of " + what + " refused: it would take more than 256 MiB") != std::string::npos,
              c.refused)
        << what << ": " << log.text();
    if (!c.refused) continue;
    // A load neither resizes its targets nor decodes a row.
    m.pos = 0;
    Pm colour(qelPixmapCreate(4, 4, QEL_FORMAT_XRGB32));
    Pm alpha(qelPixmapCreate(4, 4, QEL_FORMAT_8));
    qelPixmapFill(colour.p, 0x123456);
    // Shrinks the target to 2x3, so a load that resized it would show.
    colour.p->ops->setSize(colour.p, 2, 3);
    EXPECT_EQ(qelPngLoad(m.stream(), colour.p, alpha.p, &w, &h), -1) << what;
    EXPECT_EQ(colour.p->width, 2) << what;
    EXPECT_EQ(colour.p->height, 3) << what;
    EXPECT_EQ(colour.get(0, 0), 0x123456u) << what;
  }

  // A credits roll: tall, ordinary, and read whole.
  PngSpec roll = specOf(800, 20000, PNG_COLOR_TYPE_GRAY);
  // 800 x 20000 is 16 million pixels, well under the bound. Rows past 16384 are checked to show
  // that height alone is not limited.
  MemStream m(makePng(roll));
  Pm colour(qelPixmapCreate(800, 20000, QEL_FORMAT_XRGB32));
  int w = 0, h = 0;
  ASSERT_EQ(qelPngLoad(m.stream(), colour.p, nullptr, &w, &h), 0);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 20000);
  for (int y : {0, 16384, 19999}) EXPECT_EQ(colour.get(799, y), uint32_t(sample(799, y, 0)) * 0x010101u) << y;
}

// The walk that tells a whole file from a cut or damaged one without inflating it.
TEST(QelPngTest, CheckWholeWalksEveryChunkToTheEnd) {
  const std::string good = makePng(specOf(6, 5, PNG_COLOR_TYPE_RGB));
  const size_t idat = good.find("IDAT");
  std::string badData = good;
  badData[idat + 6] ^= 0x55;
  std::string hugeLength = good;
  // Setting the top byte of the IDAT length makes it at least 2^31.
  hugeLength[idat - 4] = static_cast<char>(0x80);
  struct Case {
    const char* what;
    std::string file;
    int result;
  };
  // Only structure and CRCs are checked, so a huge header still passes and bytes after IEND are
  // ignored.
  const Case cases[] = {
      {"whole", good, 0},
      {"whole, with more after", good + "trailing bytes", 0},
      {"a huge picture's header", withSize(good, 16384, 16384), 0},
      {"no signature", "hello, not a picture", -1},
      {"signature only", good.substr(0, 8), -1},
      {"cut in IDAT", good.substr(0, idat + 10), -1},
      {"cut in the CRC of IEND", good.substr(0, good.size() - 1), -1},
      {"damaged IDAT", badData, -1},
      {"a length past the limit", hugeLength, -1},
  };
  for (const Case& c : cases) {
    LogCapture log;
    MemStream m(c.file);
    EXPECT_EQ(qelPngCheckWhole(m.stream()), c.result) << c.what;
    // A whole file logs nothing, and every failure logs something.
    EXPECT_EQ(log.text().empty(), c.result == 0) << c.what << ": " << log.text();
  }
  EXPECT_EQ(qelPngCheckWhole(nullptr), -1);
}

TEST(QelPngTest, WrittenPictureReadsBackWithItsChunk) {
  Pm colour(qelPixmapCreate(40, 13, QEL_FORMAT_XRGB32));
  for (int y = 0; y < 13; ++y)
    for (int x = 0; x < 40; ++x) colour.put(x, y, uint32_t(sample(x, y, 0)) << 16 | uint32_t(sample(x, y, 1)) << 8 | sample(x, y, 2));
  // The private data is longer than 3000 bytes and includes multi-byte UTF-8 text.
  const std::string data = "insert into t values('セーブ', 1);\n" + std::string(3000, 'q');
  std::string file = writePixmap(colour.p, data);

  std::vector<RawChunk> chunks = pngChunks(file);
  ASSERT_GE(chunks.size(), 3u);
  EXPECT_EQ(chunks[0].name, "IHDR");
  EXPECT_EQ(chunks[1].name, "vsAV");
  // IHDR data bytes 8..12 are depth, colour type, compression, filter and interlace.
  EXPECT_EQ(chunks[0].data.substr(8, 5), std::string("\x08\x02\x00\x00\x00", 5));  // 8-bit RGB, no interlace

  MemStream m(file);
  int w = 0, h = 0, n = -1;
  uint8_t* got = nullptr;
  ASSERT_EQ(qelPngReadInfo(m.stream(), &w, &h, &got, &n), 0);
  EXPECT_EQ(w, 40);
  EXPECT_EQ(h, 13);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(got), n), data);
  qelMemFree(got);

  m.pos = 0;
  Pm back(qelPixmapCreate(40, 13, QEL_FORMAT_XRGB32));
  ASSERT_EQ(qelPngLoad(m.stream(), back.p, nullptr, nullptr, nullptr), 0);
  int bad = 0;
  for (int y = 0; y < 13; ++y)
    for (int x = 0; x < 40; ++x) bad += back.get(x, y) != colour.get(x, y);
  EXPECT_EQ(bad, 0);

  MemStream plain(writePixmap(colour.p));
  // A non-null sentinel, so that resetting it to null without a chunk can be seen.
  got = reinterpret_cast<uint8_t*>(1);
  ASSERT_EQ(qelPngReadInfo(plain.stream(), &w, &h, &got, &n), 0);
  EXPECT_EQ(got, nullptr);
  EXPECT_EQ(n, 0);
}

// The chunk layout is frozen: saves written today must open in every later version.
TEST(QelPngTest, PrivateChunkLayoutIsFrozen) {
  const std::string plain = "create table a(x);";
  std::string payload = vsavPayload(plain);
  // Independent of the code under test: the CRC least significant byte first, then each standard
  // MT19937 output laid over four data bytes, low byte first.
  uint32_t crc = qelCrc32(plain.data(), plain.size());
  // A reference scramble, built from std::mt19937 seeded with the CRC, for the payload to be
  // compared against.
  std::mt19937 mt(crc);
  std::string want(4, '\0');
  putLe32(want, 0, crc);
  uint32_t k = 0;
  for (size_t i = 0; i < plain.size(); ++i) {
    if (i % 4 == 0) k = static_cast<uint32_t>(mt());
    want += static_cast<char>(plain[i] ^ static_cast<char>(k >> (8 * (i % 4))));
  }
  EXPECT_EQ(payload, want);

  Pm colour(qelPixmapCreate(2, 2, QEL_FORMAT_XRGB32));
  std::vector<RawChunk> chunks = pngChunks(writePixmap(colour.p, plain));
  ASSERT_GE(chunks.size(), 2u);
  static const unsigned char kGolden[] = {
#include "tests/platform/codec/golden/vsav-chunk.inc"
  };
  // The chunk written must match both the stored golden bytes and the reference scramble.
  EXPECT_EQ(chunks[1].data, std::string(reinterpret_cast<const char*>(kGolden), sizeof kGolden));
  EXPECT_EQ(chunks[1].data, want);
  std::string back = payload.substr(4);
  qelPngScrambleChunk(reinterpret_cast<uint8_t*>(back.data()), back.size(), crc);
  EXPECT_EQ(back, plain);
}

TEST(QelPngTest, DamagedPrivateChunksFailTheHeaderRead) {
  std::string good = vsavPayload("abcdef");
  std::string wrongCrc = good;
  // Index 6 is data byte 2, after the 4-byte CRC, so the stored CRC no longer matches the data.
  wrongCrc[6] ^= 1;
  struct Case {
    const char* what;
    std::vector<RawChunk> chunks;
    int result;
    std::string data;
  };
  // Only one vsAV chunk is accepted and it must hold data past its CRC; chunks with other names
  // are skipped.
  const Case cases[] = {
      {"whole", {{"vsAV", good}}, 0, "abcdef"},
      {"CRC only", {{"vsAV", good.substr(0, 4)}}, -1, ""},
      {"empty", {{"vsAV", ""}}, -1, ""},
      {"second chunk", {{"vsAV", good}, {"vsAV", good}}, -1, ""},
      {"data changed", {{"vsAV", wrongCrc}}, -1, ""},
      {"another private chunk", {{"prVt", good}}, 0, ""},
  };
  for (const Case& c : cases) {
    LogCapture log;
    PngSpec p = specOf(2, 2, PNG_COLOR_TYPE_RGB);
    p.chunks = c.chunks;
    MemStream m(makePng(p));
    uint8_t* data = nullptr;
    int n = 0, w = 0;
    EXPECT_EQ(qelPngReadInfo(m.stream(), &w, nullptr, &data, &n), c.result) << c.what;
    // On failure, or with no vsAV chunk, data stays null and n stays 0.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), n), c.data) << c.what;
    if (c.result < 0) {
      EXPECT_NE(log.text().find("cant read png IHDR"), std::string::npos) << c.what;
    }
    qelMemFree(data);
    // Loading the picture does not look at the chunk.
    m.pos = 0;
    Pm colour(qelPixmapCreate(2, 2, QEL_FORMAT_XRGB32));
    EXPECT_EQ(qelPngLoad(m.stream(), colour.p, nullptr, nullptr, nullptr), 0) << c.what;
  }
}

namespace {

struct Sink {
  std::string bytes;
  int failAt = -1;    // the write callback fails from this call on
  int stopRow = -1;   // the status callback stops at this row
  int calls = 0;
  std::vector<int> rows;
};

int sinkWrite(void* user, const void* data, size_t n) {
  auto* s = static_cast<Sink*>(user);
  // Calls are counted only when failAt is set; with failAt 2 the first two writes succeed and the
  // third fails.
  if (s->failAt >= 0 && s->calls++ >= s->failAt) return -1;
  s->bytes.append(static_cast<const char*>(data), n);
  return 0;
}

int sinkStatus(void* user, int row, int height) {
  auto* s = static_cast<Sink*>(user);
  s->rows.push_back(row);
  EXPECT_EQ(height, 40);
  return row == s->stopRow ? -1 : 0;
}

}  // namespace

TEST(QelPngTest, WriterFailuresAreReported) {
  Pm colour(qelPixmapCreate(30, 40, QEL_FORMAT_XRGB32));
  struct Case {
    const char* what;
    int failAt, stopRow;
    int result;
    const char* message;
    size_t rows;
  };
  // Each case gives the write and stop settings, the result, the exact log text and how many
  // status calls are expected.
  const Case cases[] = {
      {"whole", -1, -1, 0, "", 40},
      {"callback fails", 2, -1, -1, "writefn error; callback error\n", 0},
      {"status stops", -1, 20, -1, "break\n", 20},
  };
  for (const Case& c : cases) {
    LogCapture log;
    Sink sink;
    sink.failAt = c.failAt, sink.stopRow = c.stopRow;
    EXPECT_EQ(qelPngWriteCallback(sinkWrite, sinkStatus, &sink, 9, colour.p), c.result) << c.what;
    EXPECT_EQ(log.text(), c.message) << c.what;
    EXPECT_EQ(sink.rows.size(), c.rows) << c.what;
    if (c.result == 0) {
      EXPECT_EQ(pngChunks(sink.bytes).back().name, "IEND");
    }
  }
  LogCapture log;
  MemStream full;
  // A 100-byte limit makes the writer's output fail partway.
  full.writeLimit = 100;
  EXPECT_EQ(qelPngWriteStream(full.stream(), 0, colour.p), -1);
  EXPECT_EQ(qelPngWriteStream(full.stream(), 0, nullptr), -1);
  EXPECT_EQ(qelPngWriteStreamChunk(full.stream(), 0, colour.p, reinterpret_cast<const uint8_t*>(""), 0), -1);
  EXPECT_EQ(qelPngWriteStream(nullptr, 0, colour.p), -1);
  // One log line per failing call, in call order; a zero-length private chunk is refused.
  EXPECT_EQ(log.text(),
            "writefn error; write error\nno pixmap\npng private chunk of 0 bytes refused\nwritefn error; NULL FP\n");
}

TEST(QelPngTest, RectangleOutsideThePixmapIsWrittenBlack) {
  Pm colour(qelPixmapCreate(4, 4, QEL_FORMAT_XRGB32));
  qelPixmapFill(colour.p, 0xFFFFFF);
  // Two rects of one band each: the second must not inherit the first's bytes.
  MemStream out;
  // A 6x20 rectangle at (2, 2) of a 4x4 white pixmap: only its top-left 2x2 lies inside and stays
  // white, and the rest is black.
  ASSERT_EQ(qelPngWriteStreamRect(out.stream(), 0, colour.p, 2, 2, 6, 20), 0);
  out.pos = 0;
  Pm back(qelPixmapCreate(6, 20, QEL_FORMAT_XRGB32));
  ASSERT_EQ(qelPngLoad(out.stream(), back.p, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(back.get(0, 0), 0xFFFFFFu);
  EXPECT_EQ(back.get(1, 1), 0xFFFFFFu);
  EXPECT_EQ(back.get(2, 0), 0u);
  EXPECT_EQ(back.get(0, 2), 0u);
  EXPECT_EQ(back.get(0, 18), 0u);

  // Rectangles reaching out on every side are written as the blit into R, G, B rows writes them
  // (a pixmap that asks for the per-pixel path goes through that blit).
  Pm pattern(qelPixmapCreate(37, 7, QEL_FORMAT_XRGB32));
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 37; ++x) pattern.put(x, y, uint32_t(sample(x, y, 0)) << 16 | uint32_t(sample(x, y, 1)) << 8 | sample(x, y, 2));
  Pm slow(qelPixmapCreate(37, 7, QEL_FORMAT_XRGB32));
  qelPixmapBlit(slow.p, 0, 0, pattern.p, 0, 0, 37, 7);
  // The per-pixel flag makes slow go through the general blit, which serves as the reference for
  // the fast path.
  slow.p->flags |= QEL_PIXMAP_PER_PIXEL;
  struct Rect {
    int x, y, w, h;
  };
  const Rect rects[] = {{0, 0, 9, 7}, {-3, -2, 8, 5}, {4, 3, 9, 20}, {-5, 1, 19, 3}, {9, 0, 3, 2}, {0, -7, 4, 7},
                        {0, 0, 37, 7}, {1, 2, 30, 3}, {-2, 0, 41, 2}, {30, 0, 7, 7}};
  for (const Rect& r : rects) {
    MemStream fast, reference;
    ASSERT_EQ(qelPngWriteStreamRect(fast.stream(), 0, pattern.p, r.x, r.y, r.w, r.h), 0);
    ASSERT_EQ(qelPngWriteStreamRect(reference.stream(), 0, slow.p, r.x, r.y, r.w, r.h), 0);
    EXPECT_EQ(fast.bytes, reference.bytes) << r.x << "," << r.y << " " << r.w << "x" << r.h;
  }
}

TEST(QelPngTest, CompressionLevelAndRecordSize) {
  Pm colour(qelPixmapCreate(64, 64, QEL_FORMAT_XRGB32));
  qelPixmapFill(colour.p, 0x336699);
  std::string stored = writePixmap(colour.p, {}, 0), packed = writePixmap(colour.p, {}, 9);
  // Level 0 stores the data, so the file exceeds the 64 * 64 * 3 raw RGB bytes; level 9 packs the
  // flat fill below 1000.
  EXPECT_GT(stored.size(), 64u * 64 * 3);
  EXPECT_LT(packed.size(), 1000u);
  // A record claiming to be larger than it is: only the known fields are read.
  struct Bigger {
    QelPngWriteParams params;
    char tail[64];
  } big{};
  // Init fills the defaults, then size claims the larger record; the output matching the level-9
  // file shows the tail is not read.
  qelPngWriteParamsInit(&big.params);
  big.params.size = sizeof big;
  big.params.colour = colour.p;
  MemStream out;
  big.params.user = out.stream();
  big.params.level = 9;
  EXPECT_EQ(qelPngCodecTable.write(&big.params), 0);
  EXPECT_EQ(out.bytes.size(), packed.size());
}
