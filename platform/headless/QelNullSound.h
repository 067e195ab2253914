// The headless twins of the sound device.
//
// The null device has no thread: a test pulls it buffer by buffer, so every sample a track
// produces can be compared exactly. The timed null device has a thread that takes from the mixer
// what a sound card at its rate would take, one buffer each time a buffer's time has passed since
// a track started, and throws the samples away; it rests (sleeps until a track starts) while no
// track plays. It follows the virtual clock when that is installed, so a test's ticks say how long
// a sound lasts. It is what QEL_SOUND=null installs, and the fallback when no sound device is
// available.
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
// On the virtual clock: returns once the timed null device has taken every buffer due at the
// clock's present time (or rests with no track started), so that a test sees what a card would
// have played by then. 0; -1 when the mixer is not on that device or its thread does not answer
// within 5 s of real time. At once on the real clock.
int qelTimedNullSoundSettle(QelMixer* mixer);
