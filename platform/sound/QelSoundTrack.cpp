// Mixer tracks: requests, the control clock, ramps, gains and the render loops.
//
// Every value is an integer and every step a shift, so a buffer can be predicted sample by
// sample. Products of samples and gains are computed in 64 bits and saturate: a pan gain reaches
// 1.414 x 0x10000, and a full-scale sample times it overflows 32 bits. A mono source on a stereo
// output takes the left gain to the left channel and the right gain to the right one, so a mono
// sound pans like a stereo one.
#include "platform/sound/QelSoundTrack.h"

#include <new>

#include "platform/sound/QelMixer.h"
#include "platform/util/QelMem.h"
#include "platform/util/QelSoundSourceAlloc.h"

const int16_t kQelPanTable[257] = {
    11585, 11585, 11584, 11583, 11582, 11580, 11577, 11575, 11571, 11568, 11563, 11559,
    11554, 11548, 11543, 11536, 11529, 11522, 11515, 11507, 11498, 11489, 11480, 11470,
    11460, 11449, 11438, 11427, 11415, 11402, 11390, 11376, 11363, 11349, 11334, 11319,
    11304, 11288, 11272, 11255, 11238, 11221, 11203, 11184, 11166, 11146, 11127, 11107,
    11086, 11066, 11044, 11023, 11001, 10978, 10955, 10932, 10908, 10884, 10859, 10834,
    10809, 10783, 10757, 10730, 10703, 10676, 10648, 10620, 10591, 10562, 10533, 10503,
    10473, 10442, 10411, 10380, 10348, 10316, 10284, 10251, 10217, 10184, 10149, 10115,
    10080, 10045, 10009, 9973, 9937, 9900, 9863, 9826, 9788, 9750, 9711, 9672,
    9633, 9593, 9553, 9513, 9472, 9431, 9389, 9348, 9305, 9263, 9220, 9177,
    9133, 9089, 9045, 9000, 8956, 8910, 8865, 8819, 8772, 8726, 8679, 8632,
    8584, 8536, 8488, 8439, 8391, 8341, 8292, 8242, 8192, 8142, 8091, 8040,
    7988, 7937, 7885, 7833, 7780, 7727, 7674, 7621, 7567, 7513, 7459, 7404,
    7350, 7295, 7239, 7184, 7128, 7071, 7015, 6958, 6901, 6844, 6787, 6729,
    6671, 6613, 6554, 6495, 6436, 6377, 6318, 6258, 6198, 6138, 6077, 6017,
    5956, 5895, 5834, 5772, 5710, 5648, 5586, 5524, 5461, 5398, 5335, 5272,
    5209, 5145, 5081, 5017, 4953, 4889, 4824, 4760, 4695, 4630, 4564, 4499,
    4433, 4368, 4302, 4236, 4169, 4103, 4037, 3970, 3903, 3836, 3769, 3702,
    3634, 3567, 3499, 3431, 3363, 3295, 3227, 3158, 3090, 3021, 2953, 2884,
    2815, 2746, 2677, 2608, 2538, 2469, 2399, 2330, 2260, 2190, 2121, 2051,
    1981, 1911, 1840, 1770, 1700, 1630, 1559, 1489, 1418, 1348, 1277, 1206,
    1136, 1065, 994, 923, 852, 781, 710, 639, 568, 497, 426, 355,
    284, 213, 142, 71, 0,
};

namespace {

enum : int {
  kPendReader = 1 << 0,
  kPendWriter = 1 << 1,
  kPendMaster = 1 << 2,
  kPendVolume = 1 << 3,
  kPendPan = 1 << 4,
  kPendSpeed = 1 << 5,
  kPendRamp0 = 1 << 6,  // + kind: volume, pan, speed
};

// Bits a ramp step reports, by kind.
constexpr int kChangedBit[3] = {2, 4, 8};
constexpr int kDoneCode[3] = {kQelTrackVolumeDone, kQelTrackPanDone, kQelTrackSpeedDone};
constexpr int kMaximum[3] = {256, 256, 400};
constexpr int kRampRate = 40;
constexpr int kUnity = 0x10000;
constexpr int kFractionBits = 24;

inline int16_t saturate(int64_t v) {
  return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}
inline int clampTo(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

int& valueOf(QelSoundTrack* t, int kind) { return kind == 0 ? t->volume : (kind == 1 ? t->pan : t->speed); }
int& pendingValueOf(QelSoundTrack* t, int kind) {
  return kind == 0 ? t->pendingVolume : (kind == 1 ? t->pendingPan : t->pendingSpeed);
}
constexpr int kPendValue[3] = {kPendVolume, kPendPan, kPendSpeed};

// ---- render loops ----------------------------------------------------------------------------

// Reads the current input frame with the gains applied.
template <bool kStereo, bool kUnityGain>
inline void readFrame(const QelSoundReader& r, const int16_t* p, int& left, int& right) {
  if (kStereo) {
    if (kUnityGain) {
      left = p[0];
      right = p[1];
    } else {
      left = saturate((static_cast<int64_t>(p[0]) * r.leftGain) >> 16);
      right = saturate((static_cast<int64_t>(p[1]) * r.rightGain) >> 16);
    }
  } else if (kUnityGain) {
    left = right = p[0];
  } else {
    left = saturate((static_cast<int64_t>(p[0]) * r.leftGain) >> 16);
    right = saturate((static_cast<int64_t>(p[0]) * r.rightGain) >> 16);
  }
}

template <bool kStereo, bool kOutStereo, bool kAdd>
inline void writeFrame(int16_t* out, int left, int right) {
  if (kOutStereo) {
    if (kAdd) {
      out[0] = saturate(static_cast<int64_t>(out[0]) + left);
      out[1] = saturate(static_cast<int64_t>(out[1]) + right);
    } else {
      out[0] = static_cast<int16_t>(left);
      out[1] = static_cast<int16_t>(right);
    }
  } else {
    // A mono output takes a stereo source's average, in store and add mode alike; a mono source
    // on a mono output is its left-gain sample.
    int v = kStereo ? (left + right) >> 1 : left;
    out[0] = kAdd ? saturate(static_cast<int64_t>(out[0]) + v) : static_cast<int16_t>(v);
  }
}

// Held-sample resampling: each output frame repeats the current input frame, then the phase moves
// on by the step and the input by the whole frames it crossed. Stops early when the input region
// is used up; a step that carries past its end is remembered in skip.
template <bool kStereo, bool kOutStereo, bool kUnityGain, bool kAdd>
int render(QelSoundTrack* t, int16_t* out, int frames) {
  QelSoundReader& r = t->reader;
  constexpr int kIn = kStereo ? 2 : 1;
  constexpr int kOut = kOutStereo ? 2 : 1;
  const int16_t* p = r.data;
  int available = r.available;
  uint32_t phase = r.phase;
  const uint32_t step = r.step;
  constexpr uint32_t kMask = (1u << kFractionBits) - 1;
  int left, right;
  readFrame<kStereo, kUnityGain>(r, p, left, right);
  int done = 0;
  while (done < frames) {
    writeFrame<kStereo, kOutStereo, kAdd>(out, left, right);
    out += kOut;
    ++done;
    phase += step;
    const uint32_t n = phase >> kFractionBits;
    phase &= kMask;
    if (n > 0) {
      const int64_t advance = static_cast<int64_t>(n) * kIn;
      if (advance >= available) {
        r.skip = static_cast<int>((advance - available) / kIn);
        p += available;
        available = 0;
        break;
      }
      p += advance;
      available -= static_cast<int>(advance);
      readFrame<kStereo, kUnityGain>(r, p, left, right);
    }
  }
  r.data = p;
  r.available = available;
  r.phase = phase;
  return done;
}

// [stereo source][stereo output][unity][add]
const QelTrackRender kRenders[2][2][2][2] = {
    {{{render<false, false, false, false>, render<false, false, false, true>},
      {render<false, false, true, false>, render<false, false, true, true>}},
     {{render<false, true, false, false>, render<false, true, false, true>},
      {render<false, true, true, false>, render<false, true, true, true>}}},
    {{{render<true, false, false, false>, render<true, false, false, true>},
      {render<true, false, true, false>, render<true, false, true, true>}},
     {{render<true, true, false, false>, render<true, true, false, true>},
      {render<true, true, true, false>, render<true, true, true, true>}}},
};

// The unity readers skip the multiplication; they serve only when both gains are exactly 1.0.
void chooseReader(QelSoundTrack* t) {
  const int unity = t->reader.leftGain == kUnity && t->reader.rightGain == kUnity;
  const int stereo = t->reader.stereo != 0;
  const int outStereo = t->writer.outShift != 0;
  t->writer.store = kRenders[stereo][outStereo][unity][0];
  t->writer.add = kRenders[stereo][outStereo][unity][1];
}

uint32_t speedStep(int speed, int sourceRate, int mixerRate) {
  if (mixerRate <= 0) return 0;
  // The division by 100 is on integers; the rest in floating point, truncated. The decoders
  // refuse rates whose step would not fit; a source of another kind that reports one is held to
  // 255 whole frames, since converting an out-of-range double to an integer is undefined and a
  // larger step would carry the phase (below 2^24) past 32 bits.
  constexpr uint32_t kLargestStep = 255u << kFractionBits;
  const int64_t perSecond = static_cast<int64_t>(speed) * sourceRate / 100;
  const double step = 16777216.0 * static_cast<double>(perSecond) / static_cast<double>(mixerRate);
  if (!(step > 0.0)) return 0;
  return step >= kLargestStep ? kLargestStep : static_cast<uint32_t>(step);
}

void computeGains(QelSoundTrack* t, bool speedChanged) {
  const int64_t base = t->volume == 256 ? kUnity : static_cast<int64_t>(t->volume) << 8;
  int64_t left = base, right = base;
  if (t->pan != 128) {
    const int pan = clampTo(t->pan, 0, 256);
    left = (base * kQelPanTable[pan]) >> 13;
    right = (base * kQelPanTable[256 - pan]) >> 13;
  }
  if (t->master != 256) {
    left = (left * t->master) >> 8;
    right = (right * t->master) >> 8;
  }
  t->reader.leftGain = static_cast<int32_t>(left);
  t->reader.rightGain = static_cast<int32_t>(right);
  if (speedChanged) t->reader.step = speedStep(t->speed, t->sourceRate, t->mixerRate);
  chooseReader(t);
}

// ---- control clock ---------------------------------------------------------------------------

int clockPassThrough(QelSoundTrack*, int samples) { return samples; }

// Moves one ramp on by `frames`; returns its changed bit, or 0 when inactive. `done` gets its end.
int advanceRamp(QelSoundTrack* t, int kind, int frames, bool& done) {
  QelSoundRamp& ramp = t->ramps[kind];
  done = false;
  if (ramp.rate == 0) return 0;
  ramp.position += ramp.rate * frames;
  if (ramp.position >= ramp.duration) {
    ramp.position = ramp.duration;
    ramp.rate = 0;
    valueOf(t, kind) = ramp.target;
    done = true;
  } else {
    const int64_t span = static_cast<int64_t>(ramp.target) - ramp.start;
    valueOf(t, kind) =
        static_cast<int>(ramp.start + span * (ramp.position >> ramp.shift) / (ramp.duration >> ramp.shift));
  }
  return kChangedBit[kind];
}

int clockCounting(QelSoundTrack* t, int samples) {
  const int frames = samples >> t->writer.outShift;
  if (t->countdown > frames) {
    t->clockPhase += t->clockStep * frames;
    t->countdown -= frames;
    return samples;
  }
  int changed = 0;
  bool done[3];
  for (int kind = 0; kind < 3; ++kind) changed |= advanceRamp(t, kind, t->elapsed, done[kind]);
  if (changed) computeGains(t, (changed & kChangedBit[2]) != 0);
  if (t->callback) {
    for (int kind = 0; kind < 3; ++kind) {
      if (done[kind]) t->callback(t, kDoneCode[kind], t->callbackUser);
    }
  }
  if (t->ramps[0].rate == 0 && t->ramps[1].rate == 0 && t->ramps[2].rate == 0) t->clock = clockPassThrough;
  int acc = t->clockPhase + t->clockStep * t->countdown;
  if (t->period > 0) {
    while (acc >= t->period) acc -= t->period;
  }
  t->clockPhase = acc;
  const int old = t->countdown;
  t->countdown = (t->period - acc + t->tickDivisor - 1) / t->tickDivisor;
  t->elapsed = t->countdown;
  return old << t->writer.outShift;
}

// ---- mixing ----------------------------------------------------------------------------------

int mixSilent(QelSoundTrack*, int16_t*, int) { return 0; }

// Posted requests become current (audio thread, lock held).
void applyRequests(QelSoundTrack* t) {
  const int flags = t->pendingFlags;
  bool direct = false, speedChanged = false;
  if (flags & kPendReader) {
    t->reader = t->preparedReader;
  }
  if (flags & kPendWriter) t->writer = t->preparedWriter;
  if (flags & kPendMaster) {
    t->master = t->pendingMaster;
    direct = true;
  }
  for (int kind = 0; kind < 3; ++kind) {
    if (flags & kPendValue[kind]) {
      valueOf(t, kind) = pendingValueOf(t, kind);
      direct = true;
      if (kind == 2) speedChanged = true;
    }
  }
  for (int kind = 0; kind < 3; ++kind) {
    if (!(flags & (kPendRamp0 << kind))) continue;
    QelSoundRamp ramp = t->pendingRamps[kind];
    if (ramp.start < 0) ramp.start = valueOf(t, kind);
    if (ramp.target < 0) ramp.target = valueOf(t, kind);
    t->ramps[kind] = ramp;
    if (ramp.rate != 0) t->clock = clockCounting;
  }
  t->pendingFlags = 0;
  t->pending = 0;
  // A new reader needs its gains too: they belong to the reader state.
  if (direct || (flags & kPendReader)) computeGains(t, speedChanged);
  if (flags & kPendReader && t->callback) t->callback(t, kQelTrackPlaying, t->callbackUser);
}

// The source's format as a track takes it: its own values, or the mixer's where it reports none.
void readSourceFormat(QelSoundTrack* t, QelSoundSource* source, int* rate, int* channels) {
  *rate = source->query(source, 0);
  *channels = source->query(source, 1);
  if (*rate < 0) *rate = t->mixerRate;
  if (*channels < 0) *channels = t->mixerChannels;
}

// A region in another format than the last (the next file of a chain): the reader is prepared for
// it as play prepares one, keeping the speed and gains in force, so each file plays at its own
// rate and channel count. Frames a fast step carried past the old format's end are dropped.
void followSourceFormat(QelSoundTrack* t, QelSoundSource* source) {
  int rate, channels;
  readSourceFormat(t, source, &rate, &channels);
  if (rate == t->sourceRate && channels == t->sourceChannels) return;
  t->sourceRate = rate;
  t->sourceChannels = channels;
  t->reader.stereo = channels >= 2;
  t->reader.skip = 0;
  t->reader.step = speedStep(t->speed, rate, t->mixerRate);
  chooseReader(t);
}

// Takes the next input region, dropping frames a fast step carried past the previous one.
int nextRegion(QelSoundTrack* t, QelSoundSource* source, bool first) {
  QelSoundReader& r = t->reader;
  int available = first ? source->lockRead(source, &r) : source->consumeAndLock(source, &r);
  if (available > 0) followSourceFormat(t, source);
  while (available > 0 && r.skip > 0) {
    const int channels = r.stereo ? 2 : 1;
    const int frames = available / channels;
    const int take = r.skip < frames ? r.skip : frames;
    r.data += take * channels;
    available -= take * channels;
    r.skip -= take;
    if (available <= 0) {
      available = source->consumeAndLock(source, &r);
      if (available > 0) followSourceFormat(t, source);
    }
  }
  r.available = available;
  return available;
}

int mixPlaying(QelSoundTrack* t, int16_t* buffer, int count) {
  // The first mix after play may give nothing (its first tick allows no samples); later a ramp
  // that starts on a playing track finds the clock's countdown at 0 too, and must not drop a
  // buffer: the tick is taken and the clock asked again.
  const bool fresh = (t->pendingFlags & kPendReader) != 0;
  if (t->pending) applyRequests(t);
  QelSoundSource* source = t->source;
  if (!source) return 0;
  QelSoundWriter& w = t->writer;
  w.out = buffer;
  const bool store = count < 0;
  w.count = count;
  int remaining = store ? -count : count;
  nextRegion(t, source, true);
  int total = 0;
  while (remaining > 0 && t->reader.available > 0) {
    int allowed = t->clock(t, remaining);
    if (allowed == 0 && !fresh && t->source == source) allowed = t->clock(t, remaining);
    // A callback run by the clock may have stopped the track or taken its source away.
    if (allowed <= 0 || t->source != source) break;
    const int frames = allowed >> w.outShift;
    const int rendered = (store ? w.store : w.add)(t, w.out, frames) << w.outShift;
    total += rendered;
    if (rendered == 0) break;
    if (t->reader.available <= 0) nextRegion(t, source, false);
    w.out += rendered;
    remaining -= rendered;
  }
  if (t->source != source) return total;
  source->consume(source, const_cast<int16_t*>(t->reader.data));
  if (t->reader.available <= 0 && t->callback && source->query(source, 2) > 0) {
    t->callback(t, kQelTrackEnded, t->callbackUser);
    t->mix = mixSilent;
  }
  return total;
}

// ---- requests (main thread) ------------------------------------------------------------------

int previousRequested(QelSoundTrack* t, int kind) {
  if (t->pendingFlags & kPendValue[kind]) return pendingValueOf(t, kind);
  if ((t->pendingFlags & (kPendRamp0 << kind)) && t->pendingRamps[kind].start >= 0) return t->pendingRamps[kind].start;
  return valueOf(t, kind);
}

void post(QelSoundTrack* t, int flag) {
  t->pendingFlags |= flag;
  t->pending = 1;
}

int requestValue(QelSoundTrack* t, int kind, int ms, int packed) {
  std::lock_guard<std::recursive_mutex> guard(t->lock);
  const int previous = previousRequested(t, kind);
  if (ms < 0) return previous;
  const int maximum = kMaximum[kind];
  const int startHalf = (packed >> 16) & 0xFFFF;
  const int targetHalf = packed & 0xFFFF;
  if (ms == 0) {
    pendingValueOf(t, kind) = targetHalf > maximum ? maximum : targetHalf;
    post(t, kPendValue[kind]);
    // The inactive ramp also ends a ramp that is already running, so a direct value set during a
    // fade is not overwritten by the fade's next step.
    t->pendingRamps[kind] = QelSoundRamp{};
    post(t, kPendRamp0 << kind);
    return previous;
  }
  QelSoundRamp ramp{};
  ramp.rate = kRampRate;
  ramp.start = startHalf == 0xFFFF ? -1 : (startHalf > maximum ? maximum : startHalf);
  ramp.target = targetHalf == 0xFFFF ? -1 : (targetHalf > maximum ? maximum : targetHalf);
  // 64-bit, and kept below 2^30 so that position + one period's advance stays an int.
  int64_t duration = static_cast<int64_t>(t->mixerRate / 25) * ms;
  if (duration > (1 << 30)) duration = 1 << 30;
  ramp.duration = static_cast<int>(duration);
  ramp.shift = duration < (1 << 20) ? 1 : duration < (1 << 24) ? 4 : duration < (1 << 28) ? 8 : 12;
  if ((ramp.duration >> ramp.shift) == 0) ramp.duration = 0;  // ends at its first step
  t->pendingRamps[kind] = ramp;
  t->pendingFlags &= ~kPendValue[kind];
  post(t, kPendRamp0 << kind);
  return previous;
}

int trackRemoveSource(QelSoundTrack* t) {
  std::lock_guard<std::recursive_mutex> guard(t->lock);
  t->mix = mixSilent;
  if (t->source) {
    QelSoundSource* source = t->source;
    t->source = nullptr;
    source->detach(source, t);
  }
  return 0;
}

int trackSetSource(QelSoundTrack* t, QelSoundSource* source) {
  if (!t) return -1;
  std::lock_guard<std::recursive_mutex> guard(t->lock);
  if (t->source) trackRemoveSource(t);
  if (!source) return 0;
  t->source = source;
  readSourceFormat(t, source, &t->sourceRate, &t->sourceChannels);
  source->attach(source, t);
  return 0;
}

int trackPlay(QelSoundTrack* t) {
  if (!t->source || !t->mixer) {
    t->mix = mixSilent;
    return -1;
  }
  QelSoundReader& r = t->preparedReader;
  r = QelSoundReader{};
  r.fractionBits = kFractionBits;
  r.stereo = t->sourceChannels >= 2;
  r.step = speedStep(t->speed, t->sourceRate, t->mixerRate);
  QelSoundWriter& w = t->preparedWriter;
  w = QelSoundWriter{};
  w.outShift = t->mixerChannels >= 2 ? 1 : 0;
  post(t, kPendReader | kPendWriter);
  if (t->mix == mixSilent) {
    t->countdown = t->elapsed = t->clockPhase = 0;
    t->mix = mixPlaying;
  }
  return 0;
}

int trackControl(QelSoundTrack* t, int command, int a, int b) {
  if (command == kQelTrackPlay) {
    QelMixer* mixer;
    int result;
    {
      std::lock_guard<std::recursive_mutex> guard(t->lock);
      result = trackPlay(t);
      mixer = t->mixer;
    }
    // Outside the lock: a device may wait for a mix call that waits for this lock.
    if (result == 0) qelMixerWake(mixer);
    return result;
  }
  std::lock_guard<std::recursive_mutex> guard(t->lock);
  switch (command) {
    case kQelTrackStop:
      t->mix = mixSilent;
      return 0;
    case kQelTrackMaster: {
      const int before = t->master;
      if (a >= 0) {
        t->pendingMaster = clampTo(b, 0, 256);
        post(t, kPendMaster);
      }
      return before;
    }
    case kQelTrackVolume:
      return requestValue(t, 0, a, b);
    case kQelTrackPan:
      return requestValue(t, 1, a, b);
    case kQelTrackSpeed:
      return requestValue(t, 2, a, b);
    case kQelTrackResetSource:
      return t->source ? t->source->reset(t->source) : 0;
    default:
      return 0;
  }
}

void trackSetCallback(QelSoundTrack* t, QelSoundTrackCallback fn, intptr_t user) {
  std::lock_guard<std::recursive_mutex> guard(t->lock);
  t->callback = fn;
  t->callbackUser = user;
}

void trackGetCallback(QelSoundTrack* t, QelSoundTrackCallback* fn, intptr_t* user) {
  std::lock_guard<std::recursive_mutex> guard(t->lock);
  if (fn) *fn = t->callback;
  if (user) *user = t->callbackUser;
}

int trackDestroy(QelSoundTrack* t) {
  if (!t) return 0;
  trackRemoveSource(t);
  // Without the track lock: the mixer's list lock is never taken inside a track lock.
  if (QelMixer* mixer = t->mixer) mixer->ops->detachTrack(mixer, t);
  t->~QelSoundTrack();
  qelMemFree(t);
  return 0;
}

// Runs under the mixer's list lock.
void attachHook(QelSoundTrack* t, QelMixer* mixer) {
  std::lock_guard<std::recursive_mutex> guard(t->lock);
  t->mixer = mixer;
  t->mixerRate = mixer->ops->getRate(mixer);
  t->mixerChannels = mixer->ops->getChannels(mixer);
  t->elapsed = 0;
  t->clockPhase = 0;
  t->period = t->tickMultiplier * t->mixerRate;
  t->clockStep = 100;
  t->countdown = (t->tickMultiplier * t->mixerRate + t->tickDivisor - 1) / t->tickDivisor;
}

void detachHook(QelSoundTrack* t, QelMixer*) {
  std::lock_guard<std::recursive_mutex> guard(t->lock);
  t->mixer = nullptr;
}

}  // namespace

int qelSoundTrackIsPlaying(const QelSoundTrack* t) { return t && t->mix != mixSilent ? 1 : 0; }

QelSoundTrack* qelSoundTrackCreate() {
  struct Block {
    QelSoundTrack track;
    QelSoundTrackOps ops;
  };
  void* memory = qelMemAllocZero(sizeof(Block));
  if (!memory) return nullptr;
  auto* block = new (memory) Block{};
  QelSoundTrack* t = &block->track;
  block->ops = {trackDestroy, trackSetSource, trackRemoveSource, trackControl, trackSetCallback, trackGetCallback};
  t->ops = &block->ops;
  t->tickDivisor = 100;
  t->tickMultiplier = 5;
  t->clockStep = 100;
  t->master = 256;
  t->volume = 256;
  t->pan = 128;
  t->speed = 100;
  t->reader.fractionBits = kFractionBits;
  t->reader.leftGain = t->reader.rightGain = kUnity;
  t->mix = mixSilent;
  t->attachHook = attachHook;
  t->detachHook = detachHook;
  t->clock = clockPassThrough;
  return t;
}
