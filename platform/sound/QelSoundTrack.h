// A mixer track: pulls 16-bit samples from one QelSoundSource, resamples them to the mixer's rate
// with its speed (held samples, a 24-bit fraction), applies volume, pan and master volume as 16.16
// gains and stores or adds them into the mixer's buffer.
//
// Threads: the main thread posts requests (control, setSource, removeSource) under the track's
// re-entrant lock; the audio thread holds that lock for the whole mix call and applies what was
// posted at the start of it. Current values, active ramps, reader and writer belong to the audio
// thread once posted. The callback runs on the audio thread with the lock held, so a request it
// makes for its own track is taken at once and applied at the next mix.
#pragma once
#include <cstdint>
#include <mutex>

struct QelMixer;
struct QelSoundSource;
struct QelSoundTrack;

// Units: volume and master 0..256 (256 unchanged), pan 0..256 (0 left, 128 centre, 256 right),
// speed percent 0..400. Gains are 16.16 fixed point.
enum : int {
  kQelTrackPlay = 0,
  kQelTrackStop = 1,
  kQelTrackMaster = 2,
  kQelTrackVolume = 3,
  kQelTrackPan = 4,
  kQelTrackResetSource = 5,
  kQelTrackSpeed = 6,
};

// Callback codes.
enum : int {
  kQelTrackEnded = 0,        // the source delivered its last sample; the track went silent
  kQelTrackVolumeDone = 1,   // a volume ramp reached its target
  kQelTrackPanDone = 2,
  kQelTrackPlaying = 3,      // a play request took effect
  kQelTrackSpeedDone = 4,
};

using QelSoundTrackCallback = void (*)(QelSoundTrack* track, int code, intptr_t user);

struct QelSoundTrackOps {
  int (*destroy)(QelSoundTrack* track);                                          // 0
  int (*setSource)(QelSoundTrack* track, QelSoundSource* source);                // 1
  int (*removeSource)(QelSoundTrack* track);                                     // 2
  int (*control)(QelSoundTrack* track, int command, int a, int b);               // 3
  void (*setCallback)(QelSoundTrack* track, QelSoundTrackCallback fn, intptr_t user);      // 4
  void (*getCallback)(QelSoundTrack* track, QelSoundTrackCallback* fn, intptr_t* user);    // 5
};

// A value ramp. rate 0 = inactive. Start and target of a posted ramp may be -1: the value in
// force when the audio thread applies it. Positions advance by rate per frame; the duration is
// (mixer rate / 25) per millisecond, so 40 per frame is real time.
struct QelSoundRamp {
  int rate;       // 0 inactive, 40 running
  int position;
  int duration;
  int start;
  int target;
  int shift;      // keeps (target - start) * (position >> shift) within range
};

// What the track reads from its source. data must stay the first member: a source's lockRead and
// consumeAndLock store the region's start there.
struct QelSoundReader {
  const int16_t* data;         // current input sample
  int available;               // 16-bit samples left at data
  int stereo;                  // the source is stereo
  int skip;                    // input frames a fast step carried past the last region's end
  uint32_t phase;              // fraction, fractionBits wide
  uint32_t step;               // input frames per output frame, fixed point
  int fractionBits;            // 24
  int32_t leftGain, rightGain; // 16.16
};

// The render step for one gain state and one (source, output) channel pairing; store or add.
using QelTrackRender = int (*)(QelSoundTrack* track, int16_t* out, int frames);

struct QelSoundWriter {
  int count;                   // samples of this mix call; negative = store
  int outShift;                // 1 for a stereo output, else 0
  int16_t* out;
  QelTrackRender store;        // chosen from the gains and channel pairing
  QelTrackRender add;
};

struct QelSoundTrack {
  QelSoundTrackOps* ops;
  QelMixer* mixer;             // set while attached
  QelSoundSource* source;      // or null
  int sourceRate, mixerRate, sourceChannels, mixerChannels;
  // Control clock: ramps step at ticks, about every 50 ms of output.
  int tickDivisor;             // 100
  int tickMultiplier;          // 5
  int countdown;               // frames to the next tick
  int elapsed;                 // frames of the period the next tick closes
  int clockStep;               // 100
  int clockPhase;
  int period;                  // 5 x mixer rate
  int master, volume, pan, speed;  // in force (audio thread)
  QelSoundRamp ramps[3];       // active: volume, pan, speed
  QelSoundReader reader;
  QelSoundWriter writer;
  int (*mix)(QelSoundTrack* track, int16_t* buffer, int count);  // the silent one while stopped
  std::recursive_mutex lock;
  int pending;                 // any request posted
  int pendingFlags;            // kQelTrackPending* bits
  int pendingMaster, pendingVolume, pendingPan, pendingSpeed;
  QelSoundRamp pendingRamps[3];
  QelSoundReader preparedReader;
  QelSoundWriter preparedWriter;
  intptr_t callbackUser;
  QelSoundTrackCallback callback;
  void (*attachHook)(QelSoundTrack* track, QelMixer* mixer);
  void (*detachHook)(QelSoundTrack* track, QelMixer* mixer);
  int (*clock)(QelSoundTrack* track, int samples);  // samples that may be rendered now
};

QelSoundTrack* qelSoundTrackCreate();
// 1 while the track mixes (from play until stop, removeSource or its source's end), else 0. The
// caller holds the track's lock or accepts an answer that may change at once.
int qelSoundTrackIsPlaying(const QelSoundTrack* track);

// The pan table: T[i] = 8192 x sqrt(2) x cos(pi x i / 512), rounded, for i = 0..256.
extern const int16_t kQelPanTable[257];
