#include "platform/sound/QelSoundStream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/app/QelClock.h"
#include "platform/files/QelArchive.h"
#include "platform/sound/QelByteSource.h"
#include "platform/sound/QelStreamBuffer.h"
#include "tests/platform/FileTestTree.h"
#include "tests/platform/sound/OggFixtures.h"
#include "tests/platform/sound/SoundTestFixture.h"

namespace {

// Streams from files of a scratch tree, on the inline worker unless a test asks for threads, into
// a 44100 Hz stereo mixer on the pulled null device.
class Stream : public SoundTest {
 protected:
  void SetUp() override {
    qelStreamBufferUseWorker(&qelInlineStreamWorker);
    open(44100, 2);
  }
  void TearDown() override {
    SoundTest::TearDown();
    for (QelSoundSource* s : streams_) s->ops->destroy(s);
    qelStreamBufferUseWorker(nullptr);
  }

  // An Ogg file of a tone in the tree; returns its PCM as libvorbis alone decodes it.
  std::vector<int16_t> ogg(const std::string& rel, int frames, int channels = 2, int rate = 44100) {
    std::vector<uint8_t> bytes = encodeOgg(tree.root(), "enc", tone(frames, channels, rate), channels, rate);
    tree.write(rel, std::string(bytes.begin(), bytes.end()));
    return referenceDecode(bytes);
  }

  QelSoundSource* stream(const std::string& name, int mode = 0, int start = 0, int end = 0) {
    QelSoundSource* s = qelSoundStreamCreate(name.c_str(), mode, start, end);
    EXPECT_NE(s, nullptr);
    return s;
  }

  // A playing track over a stream (the track owns nothing; the stream is destroyed at the end).
  QelSoundTrack* play(QelSoundSource* s, Codes* codes = nullptr) {
    streams_.push_back(s);
    QelSoundTrack* t = track(nullptr);
    t->ops->setSource(t, s);
    if (codes) watch(t, codes);
    t->ops->control(t, kQelTrackPlay, 0, 0);
    return t;
  }

  std::vector<int16_t> pullSamples(size_t samples) {
    std::vector<int16_t> out;
    while (out.size() < samples) {
      std::vector<int16_t> b = pull();
      out.insert(out.end(), b.begin(), b.end());
    }
    out.resize(samples);
    return out;
  }

  FileTestTree tree;
  FileModuleScope scope{tree};

 private:
  std::vector<QelSoundSource*> streams_;
};

std::vector<int16_t> slice(const std::vector<int16_t>& v, size_t from, size_t to) {
  return std::vector<int16_t>(v.begin() + from, v.begin() + to);
}

}  // namespace

// A file plays sample for sample; its end is reported once the last sample is out, and then the
// track is silent.
TEST_F(Stream, FilePlaysExactlyAndEndsAfterItsLastSample) {
  std::vector<int16_t> pcm = ogg("bgm/a.ogg", 30000);
  Codes codes;
  play(stream("bgm/a.ogg"), &codes);
  std::vector<int16_t> out = pullSamples(pcm.size() + 4096);
  EXPECT_TRUE(slice(out, 0, pcm.size()) == pcm);
  EXPECT_EQ(slice(out, pcm.size(), out.size()), std::vector<int16_t>(4096, 0));
  EXPECT_EQ(codes.codes, (std::vector<int>{kQelTrackPlaying, kQelTrackEnded}));
}

TEST_F(Stream, FromAnArchive) {
  std::vector<int16_t> pcm = ogg("se/in.ogg", 5000, 1, 44100);
  tree.pack("se");
  std::filesystem::remove_all(tree.path("se"));
  ASSERT_EQ(qelFileSystemRegister(&qelArchiveFileSystem, nullptr), 0);
  play(stream("se/in.ogg"));
  std::vector<int16_t> out = pullSamples(2 * pcm.size());
  for (size_t i = 0; i < pcm.size(); ++i) ASSERT_EQ(out[2 * i], pcm[i]) << i;  // mono on both sides

}

TEST_F(Stream, FromARegisteredMemoryBlock) {
  std::vector<uint8_t> bytes = encodeOgg(tree.root(), "m", tone(3000, 2, 44100), 2, 44100);
  const int id = qelMemorySoundRegister(bytes.data(), bytes.size());
  ASSERT_GT(id, 0);
  std::vector<int16_t> pcm = referenceDecode(bytes);
  play(stream("*MEM:" + std::to_string(id) + ".ogg"));
  EXPECT_TRUE(pullSamples(pcm.size()) == pcm);
  EXPECT_EQ(qelMemorySoundRegister(nullptr, 5), -1);
  // A number nobody registered opens nothing.
  QelSoundSource* none = stream("*mem:999999.ogg");
  EXPECT_EQ(none->query(none, 0), -1);
  none->ops->destroy(none);
  qelMemorySoundUnregister(id);
  // An empty block (no memory at all) opens and reads nothing, as an empty file does.
  const int empty = qelMemorySoundRegister(nullptr, 0);
  ASSERT_GT(empty, 0);
  QelSoundSource* nothing = stream("*mem:" + std::to_string(empty) + ".ogg");
  EXPECT_EQ(nothing->query(nothing, 0), -1);
  nothing->ops->destroy(nothing);
  qelMemorySoundUnregister(empty);
}

// Whole loop: the file again from its first sample, for ever, with no end reported.
TEST_F(Stream, WholeLoopRepeatsTheFileExactly) {
  std::vector<int16_t> pcm = ogg("a.ogg", 7000);
  Codes codes;
  play(stream("a.ogg", 1), &codes);
  std::vector<int16_t> out = pullSamples(5 * pcm.size());
  for (int pass = 0; pass < 5; ++pass) {
    ASSERT_TRUE(slice(out, pass * pcm.size(), (pass + 1) * pcm.size()) == pcm) << "pass " << pass;
  }
  EXPECT_EQ(codes.codes, std::vector<int>{kQelTrackPlaying});
}

// Range loop: up to the loop end, then from the loop start, at exact sample positions, in samples
// (mode 2) or milliseconds (mode 3).
TEST_F(Stream, RangeLoopJumpsAtExactSamples) {
  std::vector<int16_t> pcm = ogg("r.ogg", 200000);
  struct Case { int mode, start, end, startFrame, endFrame; };
  for (Case c : {Case{2, 60000, 150000, 60000, 150000}, Case{3, 1000, 3000, 44100, 132300}, Case{2, 0, 30000, 0, 30000}}) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " " << c.start << ".." << c.end);
    QelSoundTrack* t = play(stream("r.ogg", c.mode, c.start, c.end));
    const size_t endS = 2 * static_cast<size_t>(c.endFrame), startS = 2 * static_cast<size_t>(c.startFrame);
    const size_t loopS = endS - startS;
    std::vector<int16_t> out = pullSamples(endS + 3 * loopS);
    ASSERT_TRUE(slice(out, 0, endS) == slice(pcm, 0, endS));
    for (int pass = 0; pass < 3; ++pass) {
      ASSERT_TRUE(slice(out, endS + pass * loopS, endS + (pass + 1) * loopS) == slice(pcm, startS, endS))
          << "pass " << pass;
    }
    t->ops->control(t, kQelTrackStop, 0, 0);
  }
}

// A range whose end is not after its start plays as no loop.
TEST_F(Stream, EmptyRangePlaysOnce) {
  std::vector<int16_t> pcm = ogg("e.ogg", 9000);
  Codes codes;
  play(stream("e.ogg", 2, 5000, 5000), &codes);
  std::vector<int16_t> out = pullSamples(pcm.size() + 2048);
  EXPECT_TRUE(slice(out, 0, pcm.size()) == pcm);
  EXPECT_EQ(codes.codes.back(), kQelTrackEnded);
}

// Chains: an intro into a loop for ever; items in turn and the end; '>' without '<' adds nothing.
TEST_F(Stream, ChainsPlayIntroThenLoop) {
  std::vector<int16_t> intro = ogg("bgm/intro.ogg", 5000);
  std::vector<int16_t> loop = ogg("bgm/loop.ogg", 8000);
  {
    Codes codes;
    QelSoundTrack* t = play(stream("*chain:bgm/intro<bgm/loop>.ogg"), &codes);
    std::vector<int16_t> out = pullSamples(intro.size() + 3 * loop.size());
    EXPECT_TRUE(slice(out, 0, intro.size()) == intro);
    for (int pass = 0; pass < 3; ++pass) {
      const size_t at = intro.size() + pass * loop.size();
      EXPECT_TRUE(slice(out, at, at + loop.size()) == loop) << "pass " << pass;
    }
    EXPECT_EQ(codes.codes, std::vector<int>{kQelTrackPlaying});
    t->ops->control(t, kQelTrackStop, 0, 0);
  }
  {
    Codes codes;
    QelSoundTrack* t = play(stream("*CHAIN: bgm/intro , bgm/loop .ogg"), &codes);
    std::vector<int16_t> out = pullSamples(intro.size() + loop.size() + 4096);
    EXPECT_TRUE(slice(out, 0, intro.size()) == intro);
    EXPECT_TRUE(slice(out, intro.size(), intro.size() + loop.size()) == loop);
    EXPECT_EQ(codes.codes.back(), kQelTrackEnded);
    t->ops->control(t, kQelTrackStop, 0, 0);
  }
  {
    Codes codes;
    play(stream("*chain:bgm/intro>.ogg"), &codes);
    std::vector<int16_t> out = pullSamples(intro.size() + 4096);
    EXPECT_TRUE(slice(out, 0, intro.size()) == intro);
    EXPECT_EQ(codes.codes.back(), kQelTrackEnded);
  }
}

// The items of a chain may change between mono and stereo, more often than the decoded samples
// have room for marks of the changes: each plays sample for sample in its own format (a mono one on
// both channels), and the chain ends after the last. On the inline worker and on threads.
TEST_F(Stream, ChainItemsChangeFormatSampleForSample) {
  const std::vector<int16_t> mono = ogg("m.ogg", 700, 1);
  const std::vector<int16_t> stereo = ogg("s.ogg", 900, 2);
  std::vector<int16_t> expected;
  for (int i = 0; i < 6; ++i) {
    for (int16_t v : mono) expected.insert(expected.end(), {v, v});
    expected.insert(expected.end(), stereo.begin(), stereo.end());
  }
  for (const QelStreamWorker* worker : {&qelInlineStreamWorker, &qelThreadStreamWorker}) {
    qelStreamBufferUseWorker(worker);
    Codes codes;
    QelSoundSource* s = stream("*chain:m,s,m,s,m,s,m,s,m,s,m,s.ogg");
    if (worker == &qelThreadStreamWorker) qelStreamBufferWaitIdle(qelSoundStreamBuffer(s));
    QelSoundTrack* t = play(s, &codes);
    std::vector<int16_t> out;
    for (int i = 0; i < 400 && (codes.codes.empty() || codes.codes.back() != kQelTrackEnded); ++i) {
      std::vector<int16_t> b = pull();
      out.insert(out.end(), b.begin(), b.end());
      // The worker decodes behind the device here; a real device waits a buffer's time for it.
      if (worker == &qelThreadStreamWorker) qelStreamBufferWaitIdle(qelSoundStreamBuffer(s));
    }
    ASSERT_GE(out.size(), expected.size()) << (worker == &qelInlineStreamWorker ? "inline" : "threads");
    EXPECT_TRUE(slice(out, 0, expected.size()) == expected) << (worker == &qelInlineStreamWorker ? "inline" : "threads");
    EXPECT_EQ(codes.codes.back(), kQelTrackEnded);
    t->ops->control(t, kQelTrackStop, 0, 0);
  }
}

// Names that open nothing, or no decoder (garbage, an empty file, a file cut inside its headers):
// silence, a log line naming the file, and the end reported at once, so that nobody waits for it
// for good; on the worker thread too. A restart of such a stream ends again.
TEST_F(Stream, MissingOrUndecodableNamesEndAtOnceWithALogLine) {
  LogCapture log;
  tree.write("x.wav", "RIFF....");
  tree.write("bad.ogg", std::string(3000, 'x'));
  tree.write("bad.adp", std::string("ADPx\x44\xAC\x00\x05", 8));
  tree.write("empty.ogg", "");
  const std::vector<uint8_t> whole = encodeOgg(tree.root(), "enc", tone(4410, 1, 44100), 1, 44100);
  tree.write("cut.ogg", std::string(whole.begin(), whole.begin() + 120));
  for (const QelStreamWorker* worker : {&qelInlineStreamWorker, &qelThreadStreamWorker}) {
    qelStreamBufferUseWorker(worker);
    for (const char* name : {"nothere.ogg", "x.wav", "noext", "bad.ogg", "bad.adp", "empty.ogg", "cut.ogg",
                             "*chain:.ogg", "*chain:nothere.ogg"}) {
      SCOPED_TRACE(std::string(name) + (worker == &qelInlineStreamWorker ? " inline" : " threads"));
      Codes codes;
      QelSoundSource* s = stream(name);
      QelSoundTrack* t = play(s, &codes);
      EXPECT_EQ(pullSamples(4096), std::vector<int16_t>(4096, 0));
      EXPECT_EQ(codes.codes, (std::vector<int>{kQelTrackPlaying, kQelTrackEnded}));
      EXPECT_EQ(t->ops->control(t, kQelTrackResetSource, 0, 0), 0);
      qelStreamBufferWaitIdle(qelSoundStreamBuffer(s));  // a reset opens again without waiting
      t->ops->control(t, kQelTrackPlay, 0, 0);
      EXPECT_EQ(pullSamples(4096), std::vector<int16_t>(4096, 0));
      EXPECT_EQ(codes.codes, (std::vector<int>{kQelTrackPlaying, kQelTrackEnded, kQelTrackPlaying, kQelTrackEnded}));
      t->ops->control(t, kQelTrackStop, 0, 0);
    }
  }
  const std::string text = log.text();
  EXPECT_NE(text.find("sound: nothere.ogg does not open; it ends at once"), std::string::npos) << text;
  EXPECT_NE(text.find("sound: x.wav has no decoder for its extension; it ends at once"), std::string::npos);
  EXPECT_NE(text.find("sound: bad.ogg cannot be decoded; it ends at once"), std::string::npos);
  EXPECT_NE(text.find("sound: empty.ogg is empty; it ends at once"), std::string::npos);
  EXPECT_NE(text.find("sound: cut.ogg cannot be decoded; it ends at once"), std::string::npos);
  EXPECT_NE(text.find("sound: adp stream with 5 channels refused"), std::string::npos);
}

// A truncated adp file plays its whole words and ends; reset plays a stream again from its start.
TEST_F(Stream, AdpStreamAndRestart) {
  std::string f = "ADPx";
  f += std::string("\x44\xAC\x00\x01", 4);
  for (int i = 0; i < 3000; ++i) f += std::string("\x01\x00\x00\x40", 4);  // code 1, selector 1
  f += "xy";
  tree.write("v.adp", f);
  Codes codes;
  QelSoundSource* s = stream("v.adp");
  QelSoundTrack* t = play(s, &codes);
  std::vector<int16_t> first = pullSamples(2 * 18000 + 2048);
  EXPECT_NE(first[0], 0);
  EXPECT_EQ(slice(first, 2 * 18000, first.size()), std::vector<int16_t>(2048, 0));
  EXPECT_EQ(codes.codes.back(), kQelTrackEnded);
  EXPECT_EQ(t->ops->control(t, kQelTrackResetSource, 0, 0), 0);
  t->ops->control(t, kQelTrackPlay, 0, 0);
  std::vector<int16_t> again = pullSamples(2 * 18000);
  EXPECT_TRUE(slice(again, 0, 2 * 18000) == slice(first, 0, 2 * 18000));
}

// A length is the stream's own sample count: a variable-bit-rate file (what oggenc makes by
// default) is as long as its samples, not as its size at the nominal bit rate; an adp file counts
// its whole data words. The length survives a restart of the stream.
TEST_F(Stream, LengthIsTheStreamsOwnSampleCount) {
  struct Case { int frames, channels, rate; const char* options; };
  for (Case c : {Case{3 * 44100 + 321, 2, 44100, "-q 3"}, Case{2 * 22050 + 7, 1, 22050, "-q 0"},
                 Case{48000, 2, 48000, "-b 128"}, Case{100, 1, 44100, "-q 8"}}) {
    SCOPED_TRACE(testing::Message() << c.frames << " frames, " << c.options);
    std::vector<uint8_t> bytes = encodeOgg(tree.root(), "v", tone(c.frames, c.channels, c.rate), c.channels, c.rate,
                                           c.options);
    ASSERT_FALSE(bytes.empty());
    tree.write("v.ogg", std::string(bytes.begin(), bytes.end()));
    QelSoundSource* s = stream("v.ogg");
    const int exact = static_cast<int>(int64_t{c.frames} * 1000 / c.rate);
    EXPECT_EQ(qelSoundStreamGetLength(s), exact);
    s->reset(s);
    EXPECT_EQ(qelSoundStreamGetLength(s), exact);
    s->ops->destroy(s);
  }
  // 1000 stereo word pairs at 12000 Hz: 6000 frames, 500 ms; a partial last word does not count.
  std::string adp = std::string("ADPx") + '\xe0' + '\x2e' + '\0' + '\x02' + std::string(8000 + 5, '\0');
  tree.write("w.adp", adp);
  QelSoundSource* a = stream("w.adp");
  EXPECT_EQ(qelSoundStreamGetLength(a), 500);
  a->ops->destroy(a);
}

// A file of two logical streams one after the other: its last page does not tell the first
// stream's length, so the length falls back on the size at the nominal bit rate.
TEST_F(Stream, LengthOfAChainedFileFallsBackOnTheBitRate) {
  std::vector<uint8_t> bytes = encodeOgg(tree.root(), "a", tone(22050, 2, 44100), 2, 44100, "-b 128");
  std::vector<uint8_t> b = encodeOgg(tree.root(), "b", tone(4410, 2, 44100), 2, 44100, "-b 128");
  bytes.insert(bytes.end(), b.begin(), b.end());
  tree.write("ab.ogg", std::string(bytes.begin(), bytes.end()));
  QelSoundSource* s = stream("ab.ogg");
  EXPECT_EQ(qelSoundStreamGetLength(s), static_cast<int>(bytes.size() * 8000.0 / 128000));
  s->ops->destroy(s);
}

TEST_F(Stream, LengthOwnerAndQueries) {
  std::vector<uint8_t> bytes = encodeOgg(tree.root(), "l", tone(44100, 2, 44100), 2, 44100, "-b 128");
  tree.write("l.ogg", std::string(bytes.begin(), bytes.end()));
  QelSoundSource* s = stream("l.ogg");
  EXPECT_EQ(qelSoundStreamGetLength(s), 1000);
  EXPECT_EQ(s->query(s, 0), 44100);
  EXPECT_EQ(s->query(s, 1), 2);
  EXPECT_EQ(s->query(s, 2), 0);
  EXPECT_EQ(s->query(s, 3), -1);
  EXPECT_EQ(s->attach(s, reinterpret_cast<void*>(1)), 0);
  EXPECT_EQ(s->attach(s, reinterpret_cast<void*>(2)), -1);  // a second owner is refused
  s->detach(s, reinterpret_cast<void*>(2));
  EXPECT_EQ(s->attach(s, reinterpret_cast<void*>(3)), -1);
  s->detach(s, reinterpret_cast<void*>(1));
  QelSoundSource* looping = stream("l.ogg", 1);
  EXPECT_EQ(qelSoundStreamGetLength(looping), 0);
  QelSoundSource* plain = testPcmSource(&pcm());
  EXPECT_EQ(qelSoundStreamGetLength(plain), 0);
  for (QelSoundSource* x : {s, looping, plain}) x->ops->destroy(x);
  // Destroying a stream that a track still reads takes it off the track first.
  QelSoundSource* owned = stream("l.ogg");
  QelSoundTrack* t = track(nullptr);
  t->ops->setSource(t, owned);
  owned->ops->destroy(owned);
  EXPECT_EQ(t->source, nullptr);
}

// Real workers: streams opened, read and closed from several threads at once while an audio
// thread mixes the ones attached to tracks. Run under ASan here and under ThreadSanitizer by
// scripts/tsan.
TEST_F(Stream, ThreadsOpenReadAndCloseStreams) {
  qelStreamBufferUseWorker(nullptr);
  ogg("t.ogg", 20000);
  ogg("u.ogg", 3000, 1, 22050);
  QelSoundTrack* a = track(nullptr);
  QelSoundTrack* b = track(nullptr);
  std::atomic<bool> stop{false};
  std::thread audio([&] {
    std::vector<int16_t> out(qelNullSoundSamplesPerBuffer(mixer));
    while (!stop.load()) qelNullSoundPull(mixer, out.data());
  });
  std::vector<std::thread> users;
  for (int u = 0; u < 3; ++u) {
    users.emplace_back([&, u] {
      for (int i = 0; i < 15; ++i) {
        QelSoundSource* s = qelSoundStreamCreate((i + u) % 2 ? "t.ogg" : "*chain:u<t>.ogg", (i % 4), 100, 9000);
        const int16_t* data = nullptr;
        for (int k = 0; k < 5; ++k) {
          if (s->lockRead(s, &data) > 0) s->consume(s, const_cast<int16_t*>(data) + 2);
        }
        s->reset(s);
        s->ops->destroy(s);
      }
    });
  }
  for (int i = 0; i < 20; ++i) {
    QelSoundTrack* t = i % 2 ? a : b;
    QelSoundSource* s = qelSoundStreamCreate(i % 3 ? "t.ogg" : "u.ogg", i % 2, 0, 0);
    QelSoundSource* old = t->source;
    t->ops->setSource(t, s);
    t->ops->control(t, kQelTrackPlay, 0, 0);
    if (old) old->ops->destroy(old);
  }
  for (std::thread& u : users) u.join();
  stop = true;
  audio.join();
  for (QelSoundTrack* t : {a, b}) {
    QelSoundSource* s = t->source;
    if (s) s->ops->destroy(s);
  }
}

// An hour of music on the virtual clock: one device buffer per 23.2 ms of virtual time, the worker
// done with what was asked before each buffer, as a fast enough machine would be. The output is
// the looped file, and the stream never ran dry.
TEST_F(Stream, AnHourOfMusicNeverUnderruns) {
  qelStreamBufferUseWorker(nullptr);
  qelClockUseVirtual(0);
  std::vector<int16_t> pcm = ogg("hour.ogg", 3 * 22050 + 17, 1, 22050);
  QelSoundSource* s = stream("hour.ogg", 1);
  play(s);
  QelStreamBuffer* buffer = qelSoundStreamBuffer(s);
  ASSERT_NE(buffer, nullptr);
  const int64_t buffers = 3600LL * 44100 / 1024;
  std::vector<int16_t> out(qelNullSoundSamplesPerBuffer(mixer));
  int64_t frame = 0, wrong = 0;
  for (int64_t i = 0; i < buffers; ++i) {
    qelStreamBufferWaitIdle(buffer);
    qelClockAdvance(static_cast<uint32_t>((i + 1) * 1024 * 1000 / 44100 - i * 1024 * 1000 / 44100));
    qelNullSoundPull(mixer, out.data());
    // 22050 Hz into 44100 Hz holds each input frame for two output frames.
    for (size_t k = 0; k < out.size(); k += 2, ++frame) {
      const int16_t expected = pcm[static_cast<size_t>(frame / 2) % pcm.size()];
      if (out[k] != expected || out[k + 1] != expected) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(qelStreamBufferUnderruns(buffer), 0);
  EXPECT_GE(qelClockNow(), 3600u * 1000 - 100);
  qelClockUseMonotonic();
}
