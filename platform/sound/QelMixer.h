// The software mixer and the sound device it sits on. The device pulls: each time one of its
// buffers has played, it calls the mix callback on its own thread to fill that buffer again, and
// the mixer asks its tracks for samples. The mixer never pushes anything to the device.
//
// One allocation holds the mixer header, its operation table (the device's slots, empty ones
// filled with the mixer defaults) and the device's instance data, in that order.
//
// Locks: the track list changes under the mixer's list lock, which the mix callback holds while it
// walks the list; inside it the callback takes each track's own lock. Nothing takes the list lock
// while holding a track lock.
#pragma once
#include <cstddef>
#include <cstdint>
#include <mutex>

struct QelMixer;
struct QelSoundTrack;

// Fills `buffer` with `sampleCount` 16-bit samples (interleaved when stereo) and returns how many
// tracks are still playing: at 0 the device may rest (stop pulling) until its wake slot is called.
using QelMixCallback = int (*)(QelMixer* mixer, int16_t* buffer, int sampleCount);

struct QelMixerOps {
  int (*destroy)(QelMixer* mixer);                               // 0: closes, detaches, frees
  int (*setFormat)(QelMixer* mixer, int rate, int channels);     // 1: devices refuse (-1)
  int (*getRate)(QelMixer* mixer);                               // 2
  int (*getChannels)(QelMixer* mixer);                           // 3
  int (*option)(QelMixer* mixer, int code, intptr_t value);      // 4
  int (*attachTrack)(QelMixer* mixer, QelSoundTrack* track);     // 5
  int (*detachTrack)(QelMixer* mixer, QelSoundTrack* track);     // 6
};
constexpr size_t kQelMixerOpCount = sizeof(QelMixerOps) / sizeof(void*);
static_assert(kQelMixerOpCount == 7);

// A sound device service record. The mixer copies deviceOps over its defaults.
struct QelSoundEnv {
  size_t instanceSize;               // bytes of the device's instance record
  size_t opsSize;                    // slots of deviceOps (at most kQelMixerOpCount are used)
  const QelMixerOps* deviceOps;      // null slots take the mixer defaults
  int (*moduleInit)();               // sound module start; 0 even when no device is there
  void (*moduleTerm)();
  int (*open)(QelMixer* mixer);      // 0, or -1 with everything it opened closed again
  void (*close)(QelMixer* mixer);    // after it returns the mix callback is never called again
  int (*query)(QelMixer* mixer, int code);  // 0: buffer duration (0.1 ms), 1: 0, else -1
  void (*setMixCallback)(QelMixer* mixer, QelMixCallback fn);
  const char* name;                  // for the start-up log line
  // A track started playing: a resting device pulls again within one buffer. Any thread, never
  // under a track's lock (a device may wait for its callback to finish). Null: it never rests.
  void (*wake)(QelMixer* mixer);
};

struct QelMixerTrackNode {
  QelMixerTrackNode* next;
  QelSoundTrack* track;
};

struct QelMixer {
  QelMixerOps* ops;                  // the mixer's own table, behind the header
  void* device;                      // the env's instance record, behind the table
  int rate;                          // Hz
  int channels;                      // 1 or 2
  const QelSoundEnv* env;
  intptr_t option;                   // from the create call, 0 when none
  QelMixerTrackNode* tracks;         // newest first; changed under listLock
  std::mutex listLock;               // held by the mix callback while it walks the list
};

// The installed device (chosen by the sound module start) and the devices' shared slots: setFormat
// refuses with -1, option refuses codes 0..3 with -1 and accepts the others.
extern const QelSoundEnv* gsQelsndeenEnv;
extern const QelMixerOps qelSoundDeviceOps;

// Frames per device buffer for a rate: 256 per whole 11025 Hz, never fewer than 256 (so rates
// below 11025 still get a buffer); the buffer duration in units of 0.1 ms.
int qelSoundFramesPerBuffer(int rate);
int qelSoundBufferDuration(int frames, int rate);

// Builds a mixer over gsQelsndeenEnv and opens the device; null (logged) when the device does not
// open, and the caller runs without sound.
QelMixer* qelMixerCreate(int rate, int channels, const intptr_t* option);

// The mix callback the devices call: tracks from the newest; the first track that writes stores
// and clears the rest of the buffer, the later ones add with saturation; silence when none writes.
// Returns the tracks still playing afterwards.
int qelMixerMix(QelMixer* mixer, int16_t* buffer, int sampleCount);
// Tells the mixer's device that a track started (its wake slot); tracks call it on play.
void qelMixerWake(QelMixer* mixer);

// Module hooks of the sound module: choose the device (QEL_SOUND names one; otherwise the first
// available candidate) and call its moduleInit / moduleTerm.
int qelSoundModuleStart();
void qelSoundModuleStop();
// Adds a sound device that the program links (SDL audio) to the candidates, tried in the order
// added and before the null device, which is always there. 0, or -1 for a null name, function or
// env, or when the table is full.
int qelSoundAddBackEnd(const char* name, int (*available)(), const QelSoundEnv* env);
// The same for a device in a module of its own (platform/app/QelBackEndModule.h): file beside the
// executable, opened when the device is tried, whose function entry (const QelSoundEnv* ()) answers
// the env, or null when the device cannot run here. 0, or -1 for a null text or a full table.
int qelSoundAddBackEndModule(const char* name, const char* file, const char* entry);
// Installs a device directly (tests); null restores the timed null device.
void qelSoundUseEnv(const QelSoundEnv* env);
