// A sound source over samples held in memory, handed out in regions of a chosen size, for the
// mixer and track tests. It keeps count of what the track did with it.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/util/QelSoundSourceAlloc.h"

struct TestPcm {
  std::vector<int16_t> samples;
  int rate = 44100;
  int channels = 1;
  int region = 1 << 30;       // samples per locked region
  size_t position = 0;        // next unread sample
  const int16_t* locked = nullptr;
  int attaches = 0, detaches = 0, resets = 0;
  bool ended() const { return position >= samples.size(); }
};

inline TestPcm* testPcm(QelSoundSource* s) { return *static_cast<TestPcm**>(s->instance); }

inline QelSoundSource* testPcmSource(TestPcm* pcm) {
  QelSoundSource* s = qelSoundSourceAlloc(sizeof(QelSoundSource), sizeof(QelSoundSourceOps), sizeof(TestPcm*));
  *static_cast<TestPcm**>(s->instance) = pcm;
  s->lockRead = [](QelSoundSource* src, void* reader) -> int {
    TestPcm* p = testPcm(src);
    if (p->locked || p->ended()) return 0;
    size_t left = p->samples.size() - p->position;
    int n = static_cast<int>(left < static_cast<size_t>(p->region) ? left : p->region);
    p->locked = p->samples.data() + p->position;
    *static_cast<const int16_t**>(reader) = p->locked;
    return n;
  };
  s->consume = [](QelSoundSource* src, void* data) {
    TestPcm* p = testPcm(src);
    if (!p->locked) return;
    p->position += static_cast<const int16_t*>(data) - p->locked;
    p->locked = nullptr;
  };
  s->consumeAndLock = [](QelSoundSource* src, void* reader) -> int {
    src->consume(src, *static_cast<void**>(reader));
    return src->lockRead(src, reader);
  };
  s->attach = [](QelSoundSource* src, void*) -> int { return ++testPcm(src)->attaches, 0; };
  s->detach = [](QelSoundSource* src, void*) { ++testPcm(src)->detaches; };
  s->query = [](QelSoundSource* src, int code) -> int {
    TestPcm* p = testPcm(src);
    return code == 0 ? p->rate : code == 1 ? p->channels : code == 2 ? (p->ended() ? 1 : 0) : -1;
  };
  s->reset = [](QelSoundSource* src) -> int {
    TestPcm* p = testPcm(src);
    p->position = 0;
    return ++p->resets;
  };
  return s;
}
