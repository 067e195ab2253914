// Runs a decoder over a whole byte string as the stream buffer does: the first bytes go to open,
// then plan and decode step by step, with the rest of the input offered as two regions (the split
// moves, as the wrap of a circular buffer would) and the input-finished mark once it is used up.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/sound/QelDecoder.h"

struct DecodeResult {
  bool opened = false;
  bool ended = false;      // plan reported the end
  std::vector<int16_t> pcm;
  int rate = 0, channels = 0;
};

inline DecodeResult decodeAll(const QelDecoder& d, const std::vector<uint8_t>& bytes, QelLoopParams* loop = nullptr,
                              size_t firstOffer = 0x8000, void** keep = nullptr) {
  qelStreamDecodersInit();
  DecodeResult r;
  size_t offer = bytes.size() < firstOffer ? bytes.size() : firstOffer;
  int header = 0;
  void* h = d.open(bytes.data(), static_cast<int>(offer), loop, &header);
  if (!h) return r;
  r.opened = true;
  size_t pos = static_cast<size_t>(header);
  std::vector<uint8_t> out(1 << 16);
  for (int idle = 0, steps = 0; idle < 3 && steps < 1000000; ++steps) {
    QelDecodeJob job{};
    const size_t left = bytes.size() - pos;
    const size_t split = left < 1000 ? left : 1000 + pos % 997;  // region 1 ends at an odd place
    job.in1 = bytes.data() + pos;
    job.len1 = static_cast<int>(split < left ? split : left);
    job.in2 = bytes.data() + pos + job.len1;
    job.len2 = static_cast<int>(left - job.len1);
    job.out = out.data();
    job.inputFinished = left == 0;
    const int plan = d.plan(h, &job);
    if (plan == kQelPlanEnded) {
      r.ended = true;
      break;
    }
    if (plan == kQelPlanIdle) {
      ++idle;
      continue;
    }
    idle = 0;
    if (plan > 0) {
      if (static_cast<size_t>(plan) > left) {
        r.ended = true;  // the stream buffer ends a stream whose decoder wants more than is left
        break;
      }
      pos += plan;
      continue;
    }
    if (static_cast<size_t>(job.produce) > out.size()) out.resize(job.produce);
    job.out = out.data();
    const int produced = d.decode(h, &job);
    pos += job.consume;
    const auto* samples = reinterpret_cast<const int16_t*>(out.data());
    r.pcm.insert(r.pcm.end(), samples, samples + produced / 2);
  }
  r.rate = d.query(h, 1);
  r.channels = d.query(h, 2);
  if (keep) {
    *keep = h;
  } else {
    d.close(h);
  }
  return r;
}
