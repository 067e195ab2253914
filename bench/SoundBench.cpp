// Sound costs against references measured in the same run:
// - mixing eight tracks into one device buffer, against that buffer's play time and a memcpy of
//   the same bytes;
// - decoding an Ogg Vorbis file through the decoder, against libvorbis alone on the same file;
// - how soon a started sound reaches the device on the timed null device (play to the mix call
//   that writes it, plus the buffer's own play time).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/headless/QelNullSound.h"
#include "platform/sound/QelMixer.h"
#include "platform/sound/QelSoundTrack.h"
#include "platform/sound/QelDecoder.h"
#include "tests/platform/sound/OggFixtures.h"
#include "tests/platform/sound/TestPcmSource.h"

namespace {

// ---- mixing ----------------------------------------------------------------------------------

struct MixFixture {
  QelMixer* mixer = nullptr;
  std::vector<TestPcm> pcms = std::vector<TestPcm>(8);
  std::vector<QelSoundTrack*> tracks;
  std::vector<QelSoundSource*> sources;
  std::vector<int16_t> out;

  MixFixture() {
    qelSoundUseEnv(&qelNullSoundEnv);
    mixer = qelMixerCreate(44100, 2, nullptr);
    out.resize(qelNullSoundSamplesPerBuffer(mixer));
    for (int i = 0; i < 8; ++i) {
      TestPcm& p = pcms[i];
      p.channels = i % 2 ? 2 : 1;
      p.rate = i % 3 ? 44100 : 22050;
      p.samples = tone(44100 * 4, p.channels, p.rate);
      QelSoundSource* s = testPcmSource(&p);
      QelSoundTrack* t = qelSoundTrackCreate();
      mixer->ops->attachTrack(mixer, t);
      t->ops->setSource(t, s);
      // A realistic spread: most tracks at a volume and a pan, one at a speed, one fading.
      if (i != 0) t->ops->control(t, kQelTrackVolume, 0, 100 + 20 * i);
      if (i > 1) t->ops->control(t, kQelTrackPan, 0, 30 * i);
      if (i == 5) t->ops->control(t, kQelTrackSpeed, 0, 150);
      if (i == 6) t->ops->control(t, kQelTrackVolume, 3600000, (0 << 16) | 256);
      t->ops->control(t, kQelTrackPlay, 0, 0);
      tracks.push_back(t);
      sources.push_back(s);
    }
  }
  ~MixFixture() {
    for (QelSoundTrack* t : tracks) t->ops->destroy(t);
    for (QelSoundSource* s : sources) s->ops->destroy(s);
    mixer->ops->destroy(mixer);
    qelSoundUseEnv(nullptr);
  }
  void rewindEnded() {
    for (TestPcm& p : pcms) {
      if (p.samples.size() - p.position < 8192) p.position = 0;
    }
  }
};

void BM_MixEightTracks(benchmark::State& state) {
  MixFixture f;
  for (auto _ : state) {
    qelNullSoundPull(f.mixer, f.out.data());
    benchmark::DoNotOptimize(f.out.data());
    f.rewindEnded();  // eight comparisons: cheaper than pausing the timer
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * f.out.size() * 2);
  // One buffer plays for 1024 / 44100 s: "buffers" per second against 43.07 is the share of one
  // processor that mixing takes.
  state.counters["buffer_ms"] = 1024 * 1000.0 / 44100;
  state.counters["buffers"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MixEightTracks);

void BM_MemcpyBuffer(benchmark::State& state) {
  std::vector<int16_t> a(2048, 7), b(2048);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size() * 2);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * a.size() * 2);
}
BENCHMARK(BM_MemcpyBuffer);

// ---- decoding --------------------------------------------------------------------------------

const std::vector<uint8_t>& oggFile() {
  static const std::vector<uint8_t> bytes = [] {
    const auto dir = std::filesystem::temp_directory_path() / ("sound-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::vector<uint8_t> b = encodeOgg(dir, "music", tone(44100 * 20, 2, 44100), 2, 44100);
    std::filesystem::remove_all(dir);
    return b;
  }();
  return bytes;
}

constexpr double kSeconds = 20.0;

// The decoder as the stream buffer drives it (open on the first 32 KB, then plan and decode, the
// input offered as it comes), writing into a buffer made once, as the reference does.
size_t throughDecoder(const std::vector<uint8_t>& bytes, std::vector<int16_t>& pcm) {
  int header = 0;
  void* h = qelOggDecoder.open(bytes.data(), 0x8000, nullptr, &header);
  size_t pos = static_cast<size_t>(header), n = 0;
  for (;;) {
    QelDecodeJob job{};
    job.in1 = bytes.data() + pos;
    job.len1 = static_cast<int>(bytes.size() - pos);
    job.inputFinished = pos == bytes.size();
    job.out = reinterpret_cast<uint8_t*>(pcm.data() + n);
    const int plan = qelOggDecoder.plan(h, &job);
    if (plan == kQelPlanEnded || (plan == kQelPlanIdle && job.inputFinished)) break;
    if (plan > 0) {
      pos += plan;
      continue;
    }
    if (plan < 0 || n + job.produce / 2 > pcm.size()) break;
    n += qelOggDecoder.decode(h, &job) / 2;
    pos += job.consume;
  }
  qelOggDecoder.close(h);
  return n;
}

void BM_DecodeOgg(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = oggFile();
  if (bytes.empty()) return state.SkipWithError("oggenc failed");
  qelStreamDecodersInit();
  std::vector<int16_t> pcm(44100 * 2 * 21);
  size_t samples = 0;
  for (auto _ : state) {
    samples = throughDecoder(bytes, pcm);
    benchmark::DoNotOptimize(pcm.data());
  }
  state.counters["x_realtime"] =
      benchmark::Counter(kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["samples"] = static_cast<double>(samples);
}
BENCHMARK(BM_DecodeOgg)->Unit(benchmark::kMillisecond);

// The plain library calls over the whole file in memory, converting into a buffer made once.
size_t libvorbisAlone(const std::vector<uint8_t>& bytes, std::vector<int16_t>& pcm) {
  size_t n = 0;
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  char* buffer = ogg_sync_buffer(&sync, static_cast<long>(bytes.size()));
  std::memcpy(buffer, bytes.data(), bytes.size());
  ogg_sync_wrote(&sync, static_cast<long>(bytes.size()));
  ogg_page page;
  ogg_packet packet;
  ogg_stream_state stream;
  vorbis_info info;
  vorbis_comment comment;
  vorbis_dsp_state dsp;
  vorbis_block block;
  vorbis_info_init(&info);
  vorbis_comment_init(&comment);
  ogg_sync_pageout(&sync, &page);
  ogg_stream_init(&stream, ogg_page_serialno(&page));
  ogg_stream_pagein(&stream, &page);
  for (int headers = 0; headers < 3;) {
    if (ogg_stream_packetout(&stream, &packet) == 1) {
      vorbis_synthesis_headerin(&info, &comment, &packet);
      ++headers;
    } else if (ogg_sync_pageout(&sync, &page) == 1) {
      ogg_stream_pagein(&stream, &page);
    }
  }
  vorbis_synthesis_init(&dsp, &info);
  vorbis_block_init(&dsp, &block);
  for (;;) {
    while (ogg_stream_packetout(&stream, &packet) == 1) {
      if (vorbis_synthesis(&block, &packet) == 0) vorbis_synthesis_blockin(&dsp, &block);
      float** f;
      int frames;
      while ((frames = vorbis_synthesis_pcmout(&dsp, &f)) > 0) {
        for (int i = 0; i < frames && n + 2 <= pcm.size(); ++i) {
          pcm[n++] = referenceSample(f[0][i]);
          pcm[n++] = referenceSample(f[1][i]);
        }
        vorbis_synthesis_read(&dsp, frames);
      }
    }
    if (ogg_page_eos(&page) || ogg_sync_pageout(&sync, &page) != 1) break;
    ogg_stream_pagein(&stream, &page);
  }
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  ogg_stream_clear(&stream);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  ogg_sync_clear(&sync);
  return n;
}

void BM_DecodeOggLibvorbisAlone(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = oggFile();
  if (bytes.empty()) return state.SkipWithError("oggenc failed");
  std::vector<int16_t> pcm(44100 * 2 * 21);
  size_t samples = 0;
  for (auto _ : state) {
    samples = libvorbisAlone(bytes, pcm);
    benchmark::DoNotOptimize(pcm.data());
  }
  state.counters["x_realtime"] =
      benchmark::Counter(kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["samples"] = static_cast<double>(samples);
}
BENCHMARK(BM_DecodeOggLibvorbisAlone)->Unit(benchmark::kMillisecond);

// ---- start latency ---------------------------------------------------------------------------

struct Started {
  std::mutex lock;
  std::condition_variable cv;
  bool playing = false;
  static void callback(QelSoundTrack*, int code, intptr_t user) {
    auto* self = reinterpret_cast<Started*>(user);
    if (code != kQelTrackPlaying) return;
    {
      std::lock_guard<std::mutex> g(self->lock);
      self->playing = true;
    }
    self->cv.notify_all();
  }
};

// Manual time: from the play request to the device's mix call that writes the sound's first
// samples. The sound is heard once that buffer plays, one buffer duration (23.2 ms) at most later.
void BM_StartLatency(benchmark::State& state) {
  qelSoundUseEnv(&qelTimedNullSoundEnv);
  QelMixer* mixer = qelMixerCreate(44100, 2, nullptr);
  TestPcm pcm;
  pcm.samples = tone(44100 * 60, 1, 44100);
  QelSoundSource* source = testPcmSource(&pcm);
  QelSoundTrack* track = qelSoundTrackCreate();
  mixer->ops->attachTrack(mixer, track);
  track->ops->setSource(track, source);
  Started started;
  track->ops->setCallback(track, Started::callback, reinterpret_cast<intptr_t>(&started));
  double worst = 0;
  uint32_t seed = 7;
  for (auto _ : state) {
    // Start at a moment unrelated to the device's buffer clock.
    seed = seed * 214013 + 2531011;
    usleep(1000 + (seed >> 16) % 23000);
    track->ops->control(track, kQelTrackStop, 0, 0);
    {
      std::lock_guard<std::mutex> g(started.lock);
      started.playing = false;
    }
    timespec a, b;
    clock_gettime(CLOCK_MONOTONIC, &a);
    track->ops->control(track, kQelTrackPlay, 0, 0);
    {
      std::unique_lock<std::mutex> g(started.lock);
      started.cv.wait(g, [&] { return started.playing; });
    }
    clock_gettime(CLOCK_MONOTONIC, &b);
    const double seconds = (b.tv_sec - a.tv_sec) + (b.tv_nsec - a.tv_nsec) / 1e9;
    worst = std::max(worst, seconds);
    state.SetIterationTime(seconds);
    if (pcm.position > pcm.samples.size() / 2) pcm.position = 0;
  }
  state.counters["worst_ms"] = worst * 1000;
  state.counters["worst_heard_ms"] = worst * 1000 + mixer->env->query(mixer, 0) / 10.0;
  track->ops->destroy(track);
  source->ops->destroy(source);
  mixer->ops->destroy(mixer);
  qelSoundUseEnv(nullptr);
}
BENCHMARK(BM_StartLatency)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
