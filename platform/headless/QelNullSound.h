// The headless twins of the sound device.
//
// The null device has no thread: a test pulls it buffer by buffer, so every sample a track
// produces can be compared exactly. The timed null device has a thread that pulls the mixer once
// per buffer duration of real time and throws the samples away, as a sound card would play them;
// it pulls a few buffers at a time, sleeps between them, and rests (sleeps until a track starts)
// while no track plays. It is what QEL_SOUND=null installs, and the fallback when no sound
// device is available.
#pragma once
#include <cstdint>

struct QelMixer;
struct QelSoundEnv;

extern const QelSoundEnv qelNullSoundEnv;
extern const QelSoundEnv qelTimedNullSoundEnv;
int qelNullSoundAvailable();  // always 1

// Fills `buffer` with the next device buffer (qelNullSoundSamplesPerBuffer samples) and returns
// its sample count; -1 when the mixer is not on the null device.
int qelNullSoundPull(QelMixer* mixer, int16_t* buffer);
int qelNullSoundSamplesPerBuffer(QelMixer* mixer);
// Buffers the timed null device has pulled so far (-1 when the mixer is not on it).
int64_t qelTimedNullSoundBuffers(QelMixer* mixer);
