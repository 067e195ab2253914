#include <gtest/gtest.h>

#include <cstring>

#include "platform/sound/QelDecoder.h"
#include "tests/common/LogCapture.h"
#include "tests/platform/sound/DecodeHarness.h"

namespace {

std::vector<uint8_t> adpFile(int rate, int channels, const std::vector<uint32_t>& words) {
  std::vector<uint8_t> f = {0x41, 0x44, 0x50, 0x78, static_cast<uint8_t>(rate), static_cast<uint8_t>(rate >> 8),
                            static_cast<uint8_t>(rate >> 16), static_cast<uint8_t>(channels)};
  for (uint32_t w : words) {
    for (int b = 0; b < 4; ++b) f.push_back(static_cast<uint8_t>(w >> (8 * b)));
  }
  return f;
}

// Selector 1; codes 8, 16, 16, 31, 0, 17 (k = 0..5).
constexpr uint32_t kWordA = (1u << 30) | 8 | (16 << 5) | (16 << 10) | (31 << 15) | (0 << 20) | (17u << 25);
constexpr uint32_t kWordB = 3u << 30;  // selector 3 (-4), all codes 0
constexpr uint32_t kWordC = 1;         // code 1 first
constexpr uint32_t kWordUp = (1u << 30) | 15 | 15 << 5 | 15 << 10 | 15 << 15 | 15 << 20 | 15u << 25;

}  // namespace

TEST(AdpDecoder, HeaderChecks) {
  qelStreamDecodersInit();
  LogCapture log;
  struct Case { std::vector<uint8_t> bytes; bool opens; };
  const Case cases[] = {
      {adpFile(22050, 1, {}), true},
      {adpFile(384000, 2, {}), true},
      {adpFile(1, 1, {}), true},
      // Rates the mixer cannot step through are refused, as are channel counts it cannot write.
      {adpFile(0x123456, 2, {}), false},
      {adpFile(384001, 1, {}), false},
      {adpFile(0, 1, {}), false},
      {adpFile(22050, 0, {}), false},
      {adpFile(22050, 3, {}), false},
      {{0x41, 0x44, 0x50, 0x79, 0, 0, 0, 1}, false},  // "ADPy"
      {{0x41, 0x44, 0x50, 0x78, 0, 0, 1}, false},     // seven bytes
  };
  for (const Case& c : cases) {
    int header = -1;
    void* h = qelAdpDecoder.open(c.bytes.data(), static_cast<int>(c.bytes.size()), nullptr, &header);
    EXPECT_EQ(h != nullptr, c.opens);
    if (!h) continue;
    EXPECT_EQ(header, 8);
    EXPECT_EQ(qelAdpDecoder.query(h, 0), 8);
    EXPECT_EQ(qelAdpDecoder.query(h, 1), c.bytes[4] | c.bytes[5] << 8 | c.bytes[6] << 16);
    EXPECT_EQ(qelAdpDecoder.query(h, 2), c.bytes[7]);
    EXPECT_EQ(qelAdpDecoder.query(h, 3), -1);
    EXPECT_EQ(qelAdpDecoder.bitRate(h), 0);
    qelAdpDecoder.close(h);
  }
  EXPECT_NE(log.text().find("sound: adp stream with 3 channels refused"), std::string::npos);
  EXPECT_NE(log.text().find("sound: adp stream at 1193046 Hz refused"), std::string::npos);
  EXPECT_NE(log.text().find("sound: not an adp stream"), std::string::npos);
}

// Worked by hand. Word A: index 0 + 2 = 2 (step 19); code 8: +8 x 19 >> 2 = 38, index 3 (21);
// code 16 at k = 1: +16 x 21 >> 2 = 84 -> 122, index 11 (45); code 16 at k = 2: -16 x 45 >> 2 =
// -180 -> -58, index 19 (97); code 31 = -1: -97 >> 2 = -25 -> -83, index 18 (88); code 0 -> -83,
// index 17 (80); code 17 = -15: -1200 >> 2 = -300 -> -383, index 24. Word B: index 20, six zero
// codes keep -383 and lower it to 14 (step 60). Word C: code 1: 60 >> 2 = 15 -> -368.
TEST(AdpDecoder, HandComputedWords) {
  DecodeResult r = decodeAll(qelAdpDecoder, adpFile(22050, 1, {kWordA, kWordB, kWordC}));
  ASSERT_TRUE(r.opened);
  EXPECT_TRUE(r.ended);
  EXPECT_EQ(r.pcm, (std::vector<int16_t>{38, 122, -58, -83, -83, -383, -383, -383, -383, -383, -383, -383, -368, -368,
                                         -368, -368, -368, -368}));
}

// A zero word leaves the predictor and lowers the index by one per code, never below 0: the code 1
// that follows still adds step 16 >> 2 = 4.
TEST(AdpDecoder, ZeroWordStopsAtIndexZero) {
  DecodeResult r = decodeAll(qelAdpDecoder, adpFile(22050, 1, {0, kWordC}));
  EXPECT_EQ(r.pcm, (std::vector<int16_t>{0, 0, 0, 0, 0, 0, 4, 4, 4, 4, 4, 4}));
}

// Codes 15 climb by +8 per code to index 48 (clamped); the predictor wraps at 16 bits: 29361 +
// 15 x 1552 >> 2 = 35181, which reads as -30355.
TEST(AdpDecoder, PredictorWrapsWithoutSaturating) {
  DecodeResult r = decodeAll(qelAdpDecoder, adpFile(22050, 1, {kWordUp, kWordUp}));
  EXPECT_EQ(r.pcm, (std::vector<int16_t>{71, 224, 554, 1266, 2796, 6081, 11901, 17721, 23541, 29361, -30355, -24535}));
}

// Each channel keeps its own state: the left word C follows word A at index 24 (step 157), so its
// code 1 adds 39; the right channel starts fresh.
TEST(AdpDecoder, StereoWordsAlternateAndInterleave) {
  DecodeResult r = decodeAll(qelAdpDecoder, adpFile(44100, 2, {kWordA, 0, kWordC, kWordA}));
  EXPECT_EQ(r.channels, 2);
  EXPECT_EQ(r.pcm, (std::vector<int16_t>{38,  0, 122, 0, -58, 0, -83, 0, -83, 0, -383, 0,
                                         -344, 38, -344, 122, -344, -58, -344, -83, -344, -83, -344, -383}));
}

// plan asks for 256 bytes while not one word per channel is there; at most 64 words per channel
// go to one decode, and it gives three times the bytes.
TEST(AdpDecoder, PlanSizes) {
  qelStreamDecodersInit();
  struct Case { int channels, len1, len2, result, consume, produce; };
  const Case cases[] = {
      {1, 3, 0, 256, 0, 0},       {1, 2, 2, 0, 4, 12},     {1, 1000, 0, 0, 256, 768},
      {1, 100, 157, 0, 256, 768}, {2, 7, 0, 256, 0, 0},    {2, 5, 3, 0, 8, 24},
      {2, 1000, 0, 0, 512, 1536}, {2, 0, 20, 0, 16, 48},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> header = adpFile(8000, c.channels, {});
    void* h = qelAdpDecoder.open(header.data(), 8, nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    QelDecodeJob job{};
    job.len1 = c.len1;
    job.len2 = c.len2;
    EXPECT_EQ(qelAdpDecoder.plan(h, &job), c.result) << c.channels << " " << c.len1 << "+" << c.len2;
    if (c.result == 0) {
      EXPECT_EQ(job.consume, c.consume);
      EXPECT_EQ(job.produce, c.produce);
    }
    qelAdpDecoder.close(h);
  }
}

// A word split across the two input regions decodes as a whole; a second region shorter than the
// job says gives nothing.
TEST(AdpDecoder, WordsAcrossRegionsAndShortRegions) {
  std::vector<uint8_t> header = adpFile(8000, 1, {});
  void* h = qelAdpDecoder.open(header.data(), 8, nullptr, nullptr);
  uint8_t word[4];
  std::memcpy(word, &kWordC, 4);
  int16_t out[6] = {};
  QelDecodeJob job{};
  job.in1 = word;
  job.len1 = 1;
  job.in2 = word + 1;
  job.len2 = 3;
  job.out = reinterpret_cast<uint8_t*>(out);
  ASSERT_EQ(qelAdpDecoder.plan(h, &job), 0);
  EXPECT_EQ(qelAdpDecoder.decode(h, &job), 12);
  EXPECT_EQ(out[5], 4);
  job.len2 = 2;
  job.consume = 4;
  EXPECT_EQ(qelAdpDecoder.decode(h, &job), 0);
  EXPECT_EQ(job.consume, 0);
  EXPECT_EQ(job.produce, 0);
  // Reset goes back to the start state for a range loop's rewind to the first word (offset 8).
  int64_t offset = -1, before = -1;
  qelAdpDecoder.loopPoints(h, &offset, &before);
  EXPECT_EQ(offset, 8);
  EXPECT_EQ(before, 0);
  qelAdpDecoder.reset(h);
  job.len2 = 3;
  ASSERT_EQ(qelAdpDecoder.plan(h, &job), 0);
  qelAdpDecoder.decode(h, &job);
  EXPECT_EQ(out[0], 4);
  qelAdpDecoder.close(h);
}

// A truncated file: the partial last word is never decoded and the stream ends.
TEST(AdpDecoder, TruncatedFileEndsAfterTheLastWholeWord) {
  std::vector<uint8_t> f = adpFile(8000, 2, {kWordA, kWordA, kWordA});
  DecodeResult r = decodeAll(qelAdpDecoder, f);
  EXPECT_EQ(r.pcm.size(), 12u);
  EXPECT_TRUE(r.ended);
}

TEST(DecoderTable, ExtensionAfterTheLastDotWithoutCase) {
  struct Case { const char* name; int index; };
  for (Case c : {Case{"bgm/title.ogg", 0}, Case{"a.b.OGG", 0}, Case{"voice.Adp", 1}, Case{"ogg", 0}, Case{"adp", 1},
                 Case{"x.wav", -1}, Case{"noext", -1}, Case{"dir.ogg/file", -1}, Case{"x.", -1}}) {
    EXPECT_EQ(qelDecoderLookup(c.name), c.index) << c.name;
  }
  EXPECT_EQ(qelDecoderLookup(nullptr), -1);
  EXPECT_STREQ(kQelDecoders[0].extension, "ogg");
  EXPECT_EQ(kQelDecoders[1].ops, &qelAdpDecoder);
}
