#include <gtest/gtest.h>

#include "platform/sound/QelDecoder.h"
#include "tests/common/LogCapture.h"
#include "tests/engine/TestTempDir.h"
#include "tests/platform/sound/DecodeHarness.h"
#include "tests/platform/sound/OggFixtures.h"

namespace {

class OggDecoder : public ::testing::Test {
 protected:
  void SetUp() override { dir = vnTestTempDir("qel_ogg_"); }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::vector<uint8_t> encode(const std::string& stem, int frames, int channels, int rate,
                              const std::string& options = "-q 3") {
    std::vector<uint8_t> bytes = encodeOgg(dir, stem, tone(frames, channels, rate), channels, rate, options);
    EXPECT_FALSE(bytes.empty()) << "oggenc failed";
    return bytes;
  }
  std::filesystem::path dir;
};

}  // namespace

// The decoder gives exactly what libvorbis alone gives, for mono and stereo, at several rates,
// whatever the split of the input into regions.
TEST_F(OggDecoder, SamePcmAsLibvorbisAlone) {
  struct Case { int channels, rate, frames; };
  for (Case c : {Case{1, 44100, 44100}, Case{2, 44100, 30000}, Case{2, 22050, 12345}, Case{1, 48000, 100}}) {
    SCOPED_TRACE(testing::Message() << c.channels << " channels at " << c.rate);
    std::vector<uint8_t> bytes = encode("t", c.frames, c.channels, c.rate);
    std::vector<int16_t> expected = referenceDecode(bytes);
    ASSERT_EQ(expected.size(), static_cast<size_t>(c.frames) * c.channels);
    for (size_t firstOffer : {size_t{0x8000}, bytes.size()}) {
      DecodeResult r = decodeAll(qelOggDecoder, bytes, nullptr, firstOffer);
      ASSERT_TRUE(r.opened);
      EXPECT_TRUE(r.ended);
      EXPECT_EQ(r.rate, c.rate);
      EXPECT_EQ(r.channels, c.channels);
      ASSERT_EQ(r.pcm.size(), expected.size());
      EXPECT_TRUE(r.pcm == expected);
    }
  }
}

// Three channels decode as stereo silence of the file's length.
TEST_F(OggDecoder, ThreeChannelsGiveStereoSilence) {
  std::vector<uint8_t> bytes = encode("three", 5000, 3, 44100);
  DecodeResult r = decodeAll(qelOggDecoder, bytes);
  ASSERT_TRUE(r.opened);
  EXPECT_EQ(r.channels, 2);
  EXPECT_EQ(r.pcm, std::vector<int16_t>(2 * 5000, 0));
}

// Logical streams one after another (a chain of files) play in turn, then the stream ends.
TEST_F(OggDecoder, ChainedStreamsPlayInTurn) {
  std::vector<uint8_t> a = encode("a", 3000, 2, 44100);
  std::vector<uint8_t> b = encode("b", 7000, 2, 44100, "-q 1");
  std::vector<uint8_t> ab = a;
  ab.insert(ab.end(), b.begin(), b.end());
  DecodeResult r = decodeAll(qelOggDecoder, ab);
  ASSERT_TRUE(r.opened);
  EXPECT_TRUE(r.ended);
  EXPECT_EQ(r.pcm, referenceDecode(ab));
  EXPECT_EQ(r.pcm.size(), 2u * 10000);
}

TEST_F(OggDecoder, NominalBitRateAndQueries) {
  std::vector<uint8_t> bytes = encode("br", 4410, 2, 44100, "-b 128");
  int header = 0;
  void* h = qelOggDecoder.open(bytes.data(), static_cast<int>(bytes.size()), nullptr, &header);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(header, static_cast<int>(bytes.size()));  // all offered bytes go to the decoder
  EXPECT_EQ(qelOggDecoder.bitRate(h), 128000);
  EXPECT_EQ(qelOggDecoder.query(h, 0), 0);  // the data begin at the file's start
  EXPECT_EQ(qelOggDecoder.query(h, 1), 44100);
  EXPECT_EQ(qelOggDecoder.query(h, 2), 2);
  EXPECT_EQ(qelOggDecoder.query(h, 9), 0);
  qelOggDecoder.close(h);
}

// A header's sample rate must be one the mixer can step through; others are refused with a log
// line (libvorbis itself refuses 0).
TEST_F(OggDecoder, RatesOutsideTheMixersRangeAreRefused) {
  qelStreamDecodersInit();
  const std::vector<uint8_t> bytes = encode("rate", 4410, 2, 44100);
  struct Case { uint32_t rate; bool opens; };
  for (Case c : {Case{44100, true}, Case{1, true}, Case{384000, true}, Case{384001, false}, Case{0x7fffffff, false},
                 Case{0xffffffff, false}}) {
    SCOPED_TRACE(testing::Message() << "rate " << c.rate);
    LogCapture log;
    DecodeResult r = decodeAll(qelOggDecoder, withSampleRate(bytes, c.rate));
    EXPECT_EQ(r.opened, c.opens);
    if (c.opens) {
      EXPECT_EQ(r.rate, static_cast<int>(c.rate));
    }
    EXPECT_EQ(log.text().find("Hz refused") != std::string::npos, !c.opens) << log.text();
  }
}

// Range-loop points in the file's own rate: integer rounding below 1000 Hz, floating point from
// 1000 Hz on, none for a rate of 0 or less.
TEST_F(OggDecoder, LoopPointsConvertToTheFileRate) {
  std::vector<uint8_t> bytes = encode("loop", 4800, 1, 48000);
  struct Case { QelLoopParams in; int start, end; };
  const Case cases[] = {
      {{2, 1000, 5000, 1000}, 48000, 240000}, {{2, 7, 9, 0}, 7, 9},          {{2, 7, 9, -1}, 7, 9},
      {{2, 1, 3, 7}, 6857, 20571},            {{2, 3, 5, 999}, 144, 240},    {{2, 100, 200, 44100}, 109, 218},
      {{0, 5, 6, 1000}, 5, 6},
  };
  for (const Case& c : cases) {
    QelLoopParams loop = c.in;
    void* h = qelOggDecoder.open(bytes.data(), static_cast<int>(bytes.size()), &loop, nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(loop.start, c.start) << c.in.start << " at " << c.in.rate;
    EXPECT_EQ(loop.end, c.end) << c.in.end << " at " << c.in.rate;
    qelOggDecoder.close(h);
  }
}

namespace {

// Plans and decodes from input offset `pos` until `samples` samples came or the stream stopped.
std::vector<int16_t> drive(void* h, const std::vector<uint8_t>& bytes, size_t pos, size_t samples) {
  std::vector<int16_t> got;
  std::vector<uint8_t> out(1 << 16);
  while (got.size() < samples) {
    QelDecodeJob job{};
    job.in1 = bytes.data() + pos;
    job.len1 = static_cast<int>(bytes.size() - pos);
    job.out = out.data();
    job.inputFinished = pos == bytes.size();
    const int plan = qelOggDecoder.plan(h, &job);
    if (plan < 0) break;
    if (plan > 0) {
      pos += plan;
      continue;
    }
    const int produced = qelOggDecoder.decode(h, &job);
    const auto* s = reinterpret_cast<const int16_t*>(out.data());
    got.insert(got.end(), s, s + produced / 2);
  }
  return got;
}

}  // namespace

// While tracking, the loop point is the older of the last two pages taken before the decoded total
// passed the loop start: a page start in the file, and how many samples come before the first one
// decoded after seeking there (in bytes). Seeking the input there and resetting resumes decoding
// with exactly the file's samples from that count on.
TEST_F(OggDecoder, LoopPointAndResetResumeAtAPageBeforeTheLoopStart) {
  std::vector<uint8_t> bytes = encode("lp", 441000, 2, 44100);
  std::vector<int16_t> all = referenceDecode(bytes);
  QelLoopParams loop{2, 200000, 300000, 0};
  int header = 0;
  void* h = qelOggDecoder.open(bytes.data(), 0x8000, &loop, &header);
  ASSERT_NE(h, nullptr);
  std::vector<int16_t> first = drive(h, bytes, header, 2 * 300000);
  ASSERT_GE(first.size(), 2u * 300000);
  EXPECT_TRUE(std::equal(first.begin(), first.end(), all.begin()));
  int64_t offset = -1, before = -1;
  qelOggDecoder.loopPoints(h, &offset, &before);
  ASSERT_GT(offset, 0);
  ASSERT_LT(offset + 4, static_cast<int64_t>(bytes.size()));
  EXPECT_EQ(std::string(bytes.begin() + offset, bytes.begin() + offset + 4), "OggS");
  EXPECT_GT(before, int64_t{150000} << 2);
  EXPECT_LE(before, int64_t{200000} << 2);
  EXPECT_EQ(before % 4, 0);

  qelOggDecoder.reset(h);
  std::vector<int16_t> again = drive(h, bytes, static_cast<size_t>(offset), 2 * 150000);
  ASSERT_GE(again.size(), 2u * 150000);
  const size_t from = static_cast<size_t>(before / 2);
  EXPECT_TRUE(std::equal(again.begin(), again.begin() + 2 * 150000, all.begin() + from));
  qelOggDecoder.close(h);
}

// Damaged input: never a crash, a log line, and what can be decoded is.
TEST_F(OggDecoder, DamagedInput) {
  LogCapture log;
  std::vector<uint8_t> bytes = encode("dmg", 3 * 44100, 2, 44100);
  std::vector<int16_t> expected = referenceDecode(bytes);

  // Not Ogg at all, or only its first bytes.
  std::vector<uint8_t> junk(5000, 0x5A);
  EXPECT_FALSE(decodeAll(qelOggDecoder, junk).opened);
  EXPECT_FALSE(decodeAll(qelOggDecoder, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 60)).opened);
  EXPECT_NE(log.taken().find("sound: no Ogg Vorbis headers"), std::string::npos);

  // Garbage before the first page is skipped once.
  std::vector<uint8_t> prefixed(100, 0x11);
  prefixed.insert(prefixed.end(), bytes.begin(), bytes.end());
  DecodeResult r = decodeAll(qelOggDecoder, prefixed);
  ASSERT_TRUE(r.opened);
  EXPECT_EQ(r.pcm, expected);
  EXPECT_NE(log.taken().find("sound: damaged Ogg data skipped at byte 0"), std::string::npos);

  // Cut in the middle of a page: a shorter sound, and the end.
  r = decodeAll(qelOggDecoder, std::vector<uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2));
  ASSERT_TRUE(r.opened);
  EXPECT_TRUE(r.ended);
  EXPECT_GT(r.pcm.size(), 0u);
  EXPECT_LT(r.pcm.size(), expected.size());
  EXPECT_TRUE(std::equal(r.pcm.begin(), r.pcm.end(), expected.begin()));

  // Bytes flipped inside the audio pages: those pages are dropped, the rest plays.
  std::vector<uint8_t> flipped = bytes;
  for (size_t i = bytes.size() / 3; i < bytes.size() / 3 + 2000; i += 7) flipped[i] ^= 0xA5;
  r = decodeAll(qelOggDecoder, flipped);
  ASSERT_TRUE(r.opened);
  EXPECT_TRUE(r.ended);
  EXPECT_GT(r.pcm.size(), expected.size() / 2);
  EXPECT_LT(r.pcm.size(), expected.size());
  EXPECT_NE(log.taken().find("sound: damaged Ogg data skipped"), std::string::npos);

  // Trailing bytes after the end that are not Vorbis: the stream ends after the sound.
  std::vector<uint8_t> trailing = bytes;
  trailing.insert(trailing.end(), 3000, 0x33);
  r = decodeAll(qelOggDecoder, trailing);
  EXPECT_TRUE(r.ended);
  EXPECT_EQ(r.pcm, expected);
}
