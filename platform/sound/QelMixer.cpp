// The mixer over the installed sound device. The device calls qelMixerMix from its own thread
// once per buffer; everything the mixer does there is bounded and allocates nothing.
#include "platform/sound/QelMixer.h"

#include <cstring>
#include <new>

#include "platform/log/QelLog.h"
#include "platform/sound/QelSoundTrack.h"
#include "platform/util/QelMem.h"

namespace {

constexpr size_t kWord = sizeof(void*);
// Rounds up to a multiple of the pointer size with a mask, so kWord must be a power of two. With
// kWord 8, 13 bytes become (13 + 7) & ~7 = 16. This keeps the ops table and the device record word
// aligned.
size_t roundToWords(size_t bytes) { return (bytes + kWord - 1) & ~(kWord - 1); }

// The default only records the values. The shared device slots override it with a refusal.
int mixerSetFormat(QelMixer* mixer, int rate, int channels) {
  mixer->rate = rate;
  mixer->channels = channels;
  return 0;
}
int mixerGetRate(QelMixer* mixer) { return mixer->rate; }
int mixerGetChannels(QelMixer* mixer) { return mixer->channels; }
int mixerOption(QelMixer*, int, intptr_t) { return 0; }

// The node is allocated before the lock, so no allocation happens while the mix callback may be
// waiting. attachHook runs under the list lock, so the callback never sees a half-set track.
// Nothing checks for duplicates, and attaching a track twice adds two nodes.
int mixerAttach(QelMixer* mixer, QelSoundTrack* track) {
  if (!track) return -1;
  auto* node = static_cast<QelMixerTrackNode*>(qelMemAllocZero(sizeof(QelMixerTrackNode)));
  if (!node) return -1;
  std::lock_guard<std::mutex> guard(mixer->listLock);
  track->attachHook(track, mixer);
  node->track = track;
  node->next = mixer->tracks;
  mixer->tracks = node;
  return 0;
}

// Unlinks every node for the track and chains them privately. The nodes are freed after the lock
// is released. An unknown track returns 0 with the list unchanged.
int mixerDetach(QelMixer* mixer, QelSoundTrack* track) {
  QelMixerTrackNode* gone = nullptr;
  {
    std::lock_guard<std::mutex> guard(mixer->listLock);
    for (QelMixerTrackNode** link = &mixer->tracks; *link;) {
      QelMixerTrackNode* node = *link;
      if (node->track == track) {
        *link = node->next;
        track->detachHook(track, mixer);
        node->next = gone;
        gone = node;
      } else {
        link = &node->next;
      }
    }
  }
  while (gone) {
    QelMixerTrackNode* next = gone->next;
    qelMemFree(gone);
    gone = next;
  }
  return 0;
}

// After the device is closed, every track is detached under the list lock. The nodes are freed
// afterwards, and the one allocation that also holds the ops table and the device record is freed
// last.
int mixerDestroy(QelMixer* mixer) {
  if (!mixer) return 0;
  // The device first: once it is closed no mix call can be running or come.
  mixer->env->close(mixer);
  QelMixerTrackNode* nodes;
  {
    std::lock_guard<std::mutex> guard(mixer->listLock);
    nodes = mixer->tracks;
    mixer->tracks = nullptr;
    for (QelMixerTrackNode* n = nodes; n; n = n->next) n->track->detachHook(n->track, mixer);
  }
  while (nodes) {
    QelMixerTrackNode* next = nodes->next;
    qelMemFree(nodes);
    nodes = next;
  }
  mixer->~QelMixer();
  qelMemFree(mixer);
  return 0;
}

// The order must match the slot numbers of QelMixerOps, because create copies device slots over
// this table by index.
const QelMixerOps kMixerDefaults = {mixerDestroy, mixerSetFormat, mixerGetRate, mixerGetChannels,
                                    mixerOption,  mixerAttach,    mixerDetach};

int deviceRefuseFormat(QelMixer*, int, int) { return -1; }
int deviceOption(QelMixer*, int code, intptr_t) { return code >= 0 && code <= 3 ? -1 : 0; }

}  // namespace

const QelMixerOps qelSoundDeviceOps = {nullptr, deviceRefuseFormat, nullptr, nullptr, deviceOption, nullptr, nullptr};

// Integer division, so 44100 gives 256 * 4 = 1024 frames, 32000 gives 512, and 8000 gives 0, which
// is raised to 256.
int qelSoundFramesPerBuffer(int rate) {
  const int frames = 256 * (rate / 11025);
  return frames < 256 ? 256 : frames;
}

int qelSoundBufferDuration(int frames, int rate) {
  // The product is widened to 64 bits before the division. For example, 1024 frames at 44100 gives
  // 10240000 / 44100 = 232, or 23.2 ms. A rate of zero or below gives 0.
  return rate > 0 ? static_cast<int>(static_cast<int64_t>(frames) * 10000 / rate) : 0;
}

// Header, ops table and device record come from one zeroed allocation. Placement new is needed
// because the mutex must be constructed. The copy stops at the smaller of opsSize and seven slots,
// and a null deviceOps leaves the defaults intact. The mix callback is set only after open
// succeeds.
QelMixer* qelMixerCreate(int rate, int channels, const intptr_t* option) {
  const QelSoundEnv* env = gsQelsndeenEnv;
  const size_t header = roundToWords(sizeof(QelMixer));
  const size_t opsBytes = roundToWords(sizeof(QelMixerOps));
  void* memory = qelMemAllocZero(header + opsBytes + env->instanceSize);
  if (!memory) return nullptr;
  auto* mixer = new (memory) QelMixer{};
  auto* ops = reinterpret_cast<QelMixerOps*>(static_cast<unsigned char*>(memory) + header);
  *ops = kMixerDefaults;
  // The env's table is a row of slots; copy the ones it fills over the defaults.
  auto* slots = reinterpret_cast<void**>(ops);
  const auto* deviceSlots = reinterpret_cast<void* const*>(env->deviceOps);
  const size_t count = env->opsSize < kQelMixerOpCount ? env->opsSize : kQelMixerOpCount;
  for (size_t i = 0; deviceSlots && i < count; ++i) {
    if (deviceSlots[i]) slots[i] = deviceSlots[i];
  }
  mixer->ops = ops;
  mixer->device = static_cast<unsigned char*>(memory) + header + opsBytes;
  mixer->rate = rate;
  mixer->channels = channels;
  mixer->env = env;
  mixer->option = option ? *option : 0;
  if (env->open(mixer) != 0) {
    // A machine without a sound card is no fault of the game: a note, not an error.
    qelLogNote("sound: the %s device did not open (%d Hz, %d channels); playing silently\n", env->name, rate,
               channels);
    mixer->~QelMixer();
    qelMemFree(memory);
    return nullptr;
  }
  env->setMixCallback(mixer, qelMixerMix);
  return mixer;
}

// A negative count tells a track to store rather than add. For a 512-sample buffer, the first
// track that writes 300 samples stores them, the remaining 212 are zeroed, count becomes 512, and
// later tracks add. If no track writes, the whole buffer is zeroed.
int qelMixerMix(QelMixer* mixer, int16_t* buffer, int sampleCount) {
  if (!mixer || !buffer || sampleCount <= 0) return 0;
  std::lock_guard<std::mutex> guard(mixer->listLock);
  int count = -sampleCount;  // store until some track has written
  int playing = 0;
  for (QelMixerTrackNode* node = mixer->tracks; node; node = node->next) {
    QelSoundTrack* track = node->track;
    int written;
    {
      std::lock_guard<std::recursive_mutex> trackGuard(track->lock);
      written = track->mix(track, buffer, count);
      // Afterwards: a track whose source ended in this call is silent now.
      playing += qelSoundTrackIsPlaying(track);
    }
    if (count < 0 && written > 0) {
      if (written < sampleCount) std::memset(buffer + written, 0, (sampleCount - written) * sizeof(int16_t));
      count = sampleCount;
    }
  }
  if (count < 0) std::memset(buffer, 0, sampleCount * sizeof(int16_t));
  return playing;
}

void qelMixerWake(QelMixer* mixer) {
  // A device without a wake slot never rests, so there is nothing to wake.
  if (mixer && mixer->env->wake) mixer->env->wake(mixer);
}
