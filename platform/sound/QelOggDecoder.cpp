// The Ogg Vorbis decoder over libogg and libvorbis.
//
// A handle moves through: reading headers -> waiting for a page <-> taking packets -> ended. At the
// end of a logical stream it reads headers again from the bytes that follow, so a whole loop (the
// stream buffer rewinds its input) and a chain of files (one logical stream after another) both
// play on; the stream ends when no bytes follow.
//
// Range loops need to know where in the file to seek back to: while tracking, every page taken
// records {file offset of its start, samples}; the older of the last two is the loop point. After a
// seek to a page and a reset, the first packet that begins on the page gives no samples and the
// next one continues exactly where that packet ended in the first pass, so the recorded samples
// are the total decoded after the first packet that begins on the page: decoding from the loop
// point then lands on exact sample positions. File offsets are counted from the bytes handed to
// the sync layer and the page lengths it reports.
#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <cstring>
#include <new>

#include "platform/log/QelLog.h"
#include "platform/sound/QelDecoder.h"
#include "platform/util/QelMem.h"

namespace {

constexpr int kFeed = 4096;
constexpr int kFirstBuffer = 8192;

enum Phase { kHeaders, kWaitPage, kPackets, kEnded };

struct Marker {
  int64_t offset;
  int64_t samples;
};

struct OggState {
  ogg_sync_state sync;
  ogg_stream_state stream;
  vorbis_info info;
  vorbis_comment comment;
  vorbis_dsp_state dsp;
  vorbis_block block;
  bool streamOpen;       // stream, info and comment initialised
  bool dspOpen;          // dsp and block initialised
  int headerPackets;
  Phase phase;
  bool pageEnds;         // the page being taken is the last of its logical stream
  int fileChannels;
  int channels;          // reported: more than two decode as stereo silence
  int rate;
  int pending;           // decoded frames not yet released
  int64_t decoded;       // frames decoded so far
  int loopMode;
  bool tracking;
  bool damageLogged;     // damaged data is reported once per stream
  int64_t loopStart;     // frames
  int64_t cursor;        // file offset of the next byte the sync layer examines
  Marker newer, older;   // newer.samples is -1 until a packet that begins on its page is in
  int pagePackets;       // packets taken from the newest page
  bool pageContinued;    // its first packet began on an earlier page
};

void clearLogicalStream(OggState* s) {
  if (s->dspOpen) {
    vorbis_block_clear(&s->block);
    vorbis_dsp_clear(&s->dsp);
    s->dspOpen = false;
  }
  if (s->streamOpen) {
    ogg_stream_clear(&s->stream);
    vorbis_comment_clear(&s->comment);
    vorbis_info_clear(&s->info);
    s->streamOpen = false;
  }
  s->headerPackets = 0;
  s->pending = 0;
}

// 1 page, 0 more data needed, -1 bytes skipped to regain sync.
int nextPage(OggState* s, ogg_page* page, int64_t* start) {
  const long n = ogg_sync_pageseek(&s->sync, page);
  if (n > 0) {
    if (start) *start = s->cursor;
    s->cursor += n;
    return 1;
  }
  if (n == 0) return 0;
  s->cursor += -n;
  if (!s->damageLogged) {
    qelLogPrintf(0, "sound: damaged Ogg data skipped at byte %lld\n", static_cast<long long>(s->cursor + n));
    s->damageLogged = true;
  }
  return -1;
}

void feed(OggState* s, const uint8_t* data, int length) {
  if (length <= 0) return;
  char* buffer = ogg_sync_buffer(&s->sync, length);
  if (!buffer) return;
  std::memcpy(buffer, data, length);
  ogg_sync_wrote(&s->sync, length);
}

// The three header packets of a logical stream, over as many pages as they take. 1 done, 0 more
// data needed, -1 not a Vorbis stream. The first page must come within two tries: one damaged
// page is skipped.
int readHeaders(OggState* s) {
  int tries = 0;
  while (s->headerPackets < 3) {
    if (s->streamOpen) {
      ogg_packet packet;
      int r;
      while (s->headerPackets < 3 && (r = ogg_stream_packetout(&s->stream, &packet)) != 0) {
        if (r < 0 || vorbis_synthesis_headerin(&s->info, &s->comment, &packet) < 0) return -1;
        ++s->headerPackets;
      }
      if (s->headerPackets == 3) break;
    }
    ogg_page page;
    const int r = nextPage(s, &page, nullptr);
    if (r == 0) return 0;
    if (r < 0) {
      if (!s->streamOpen && ++tries >= 2) return -1;
      continue;
    }
    if (!s->streamOpen) {
      if (!ogg_page_bos(&page) && ++tries >= 2) return -1;
      if (!ogg_page_bos(&page)) continue;
      ogg_stream_init(&s->stream, ogg_page_serialno(&page));
      vorbis_info_init(&s->info);
      vorbis_comment_init(&s->comment);
      s->streamOpen = true;
    }
    ogg_stream_pagein(&s->stream, &page);  // pages of other streams are refused, and ignored
  }
  // More than two channels play as stereo silence; the rate must be one the mixer can step.
  if (s->info.channels < 1 || !qelDecoderFormatSupported("Ogg Vorbis", s->info.rate, s->info.channels >= 2 ? 2 : 1))
    return -1;
  if (vorbis_synthesis_init(&s->dsp, &s->info) != 0) return -1;
  vorbis_block_init(&s->dsp, &s->block);
  s->dspOpen = true;
  s->fileChannels = s->info.channels;
  s->channels = s->fileChannels >= 2 ? 2 : 1;
  s->rate = static_cast<int>(s->info.rate);
  s->phase = kPackets;  // the last header page may carry audio packets too
  return 1;
}

int oggModuleInit() { return 0; }
void oggModuleTerm() {}

void oggClose(void* handle) {
  auto* s = static_cast<OggState*>(handle);
  if (!s) return;
  clearLogicalStream(s);
  ogg_sync_clear(&s->sync);
  qelMemFree(s);
}

void* oggOpen(const uint8_t* data, int length, QelLoopParams* loop, int* headerBytes) {
  if (!data || length <= 0) return nullptr;
  void* memory = qelMemAllocZero(sizeof(OggState));
  if (!memory) return nullptr;
  auto* s = new (memory) OggState{};
  ogg_sync_init(&s->sync);
  ogg_sync_buffer(&s->sync, length > kFirstBuffer ? length : kFirstBuffer);
  feed(s, data, length);
  s->phase = kHeaders;
  if (readHeaders(s) != 1) {
    qelLogPrintf(0, "sound: no Ogg Vorbis headers in the first %d bytes\n", length);
    oggClose(s);
    return nullptr;
  }
  s->newer = s->older = Marker{s->cursor, 0};
  s->loopMode = loop ? loop->mode : 0;
  if (loop && loop->mode == 2) {
    qelDecoderConvertLoop(loop, s->rate);
    s->loopStart = loop->start;
    s->tracking = true;
  }
  if (headerBytes) *headerBytes = length;
  return s;
}

int readyBlock(OggState* s, QelDecodeJob* job) {
  job->produce = s->pending * s->channels * 2;
  job->consume = 0;
  return kQelPlanReady;
}

// Takes input into the sync layer, or says what is missing.
int moreData(OggState* s, QelDecodeJob* job) {
  if (s->phase == kEnded) return kQelPlanIdle;
  const int available = job->len1 + job->len2;
  if (available <= 0) {
    // With the input finished no page can come any more, even from bytes left in the sync layer
    // (a truncated last page): the stream has ended.
    if (job->inputFinished) {
      s->phase = kEnded;
      return kQelPlanIdle;
    }
    return kFeed;
  }
  int take = available < kFeed ? available : kFeed;
  const int first = take < job->len1 ? take : job->len1;
  char* buffer = ogg_sync_buffer(&s->sync, take);
  if (!buffer) return kQelPlanIdle;
  std::memcpy(buffer, job->in1, first);
  if (take > first) std::memcpy(buffer + first, job->in2, take - first);
  ogg_sync_wrote(&s->sync, take);
  return take;
}

int oggPlan(void* handle, QelDecodeJob* job) {
  auto* s = static_cast<OggState*>(handle);
  for (;;) {
    if (s->pending > 0) return readyBlock(s, job);
    switch (s->phase) {
      case kEnded:
        return kQelPlanEnded;
      case kHeaders: {
        const int r = readHeaders(s);
        if (r < 0) {
          qelLogPrintf(0, "sound: the Ogg data after a stream's end are not Vorbis; the stream ends\n");
          s->phase = kEnded;
          return kQelPlanEnded;
        }
        if (r == 0) return moreData(s, job);
        break;
      }
      case kWaitPage: {
        ogg_page page;
        int64_t start = 0;
        int r;
        while ((r = nextPage(s, &page, &start)) < 0) {
        }
        if (r == 0) return moreData(s, job);
        if (s->tracking) {
          // A page on which no packet began cannot be a loop point; the next one replaces it.
          if (s->newer.samples >= 0) s->older = s->newer;
          s->newer = Marker{start, -1};
          s->pagePackets = 0;
          s->pageContinued = ogg_page_continued(&page) != 0;
        }
        s->pageEnds = ogg_page_eos(&page) != 0;
        ogg_stream_pagein(&s->stream, &page);
        s->phase = kPackets;
        break;
      }
      case kPackets: {
        float** pcm;
        ogg_packet packet;
        int n = vorbis_synthesis_pcmout(&s->dsp, &pcm);
        while (n <= 0) {
          const int r = ogg_stream_packetout(&s->stream, &packet);
          if (r == 0) break;
          if (r < 0) continue;  // a hole: the packet is lost, decoding goes on
          if (vorbis_synthesis(&s->block, &packet) == 0) vorbis_synthesis_blockin(&s->dsp, &s->block);
          n = vorbis_synthesis_pcmout(&s->dsp, &pcm);
          if (s->tracking && s->newer.samples < 0 && ++s->pagePackets > (s->pageContinued ? 1 : 0)) {
            s->newer.samples = s->decoded + (n > 0 ? n : 0);
          }
        }
        if (n > 0) {
          s->pending = n;
          s->decoded += n;
          if (s->tracking && s->decoded > s->loopStart) s->tracking = false;
          return readyBlock(s, job);
        }
        if (s->pageEnds || s->stream.e_o_s) {
          // The logical stream is over: the next one, if bytes follow, starts with its headers.
          clearLogicalStream(s);
          s->pageEnds = false;
          s->phase = kHeaders;
        } else {
          s->phase = kWaitPage;
        }
        break;
      }
    }
  }
}

inline int16_t toSample(float f) {
  const float v = f * 32767.0f;
  if (!(v > -32768.0f)) return -32768;  // NaN too
  if (v > 32767.0f) return 32767;
  return static_cast<int16_t>(v);  // truncates toward zero
}

int oggDecode(void* handle, QelDecodeJob* job) {
  auto* s = static_cast<OggState*>(handle);
  if (!s->dspOpen || s->pending <= 0) return 0;
  float** pcm;
  const int available = vorbis_synthesis_pcmout(&s->dsp, &pcm);
  int frames = job->produce >> s->channels;
  if (frames > s->pending) frames = s->pending;
  if (frames > available) frames = available;
  if (frames <= 0) return 0;
  auto* out = reinterpret_cast<int16_t*>(job->out);
  if (s->fileChannels > 2) {
    std::memset(out, 0, static_cast<size_t>(frames) * 4);
  } else if (s->channels == 1) {
    for (int i = 0; i < frames; ++i) out[i] = toSample(pcm[0][i]);
  } else {
    for (int i = 0; i < frames; ++i) {
      out[2 * i] = toSample(pcm[0][i]);
      out[2 * i + 1] = toSample(pcm[1][i]);
    }
  }
  vorbis_synthesis_read(&s->dsp, frames);
  s->pending -= frames;
  return frames * s->channels * 2;
}

int oggQuery(void* handle, int code) {
  auto* s = static_cast<OggState*>(handle);
  return code == 1 ? s->rate : code == 2 ? s->channels : 0;
}

// After the stream buffer has sought the input: decoding resumes at the next whole page.
void oggReset(void* handle) {
  auto* s = static_cast<OggState*>(handle);
  ogg_sync_reset(&s->sync);
  s->pending = 0;
  if (!s->dspOpen) return;  // between logical streams: the headers come next anyway
  ogg_stream_reset(&s->stream);
  vorbis_synthesis_restart(&s->dsp);
  s->pageEnds = false;
  s->phase = kWaitPage;
}

void oggLoopPoints(void* handle, int64_t* fileOffset, int64_t* bytesBefore) {
  auto* s = static_cast<OggState*>(handle);
  if (fileOffset) *fileOffset = s->older.offset;
  if (bytesBefore) *bytesBefore = s->older.samples << s->channels;
}

int oggBitRate(void* handle) { return static_cast<int>(static_cast<OggState*>(handle)->info.bitrate_nominal); }

// The last page of the file carries the stream's final granule position: its sample count, to
// which libvorbis trims the last packet. Pages of another logical stream in the tail mean a file
// of several streams, whose length this does not know.
constexpr int kTailBytes = 65536;  // a page is at most 65307 bytes, so the last one is whole here

int64_t oggFrames(void* handle, int64_t, const uint8_t* tail, int tailLength) {
  auto* s = static_cast<OggState*>(handle);
  if (!tail || tailLength <= 0) return -1;
  const int serial = s->stream.serialno;
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  int64_t granule = -1;
  bool foreign = false;
  if (char* buffer = ogg_sync_buffer(&sync, tailLength)) {
    std::memcpy(buffer, tail, tailLength);
    ogg_sync_wrote(&sync, tailLength);
    ogg_page page;
    long r;
    while ((r = ogg_sync_pageseek(&sync, &page)) != 0) {
      if (r < 0) continue;
      if (ogg_page_serialno(&page) != serial) {
        foreign = true;
      } else if (ogg_page_granulepos(&page) >= 0) {
        granule = ogg_page_granulepos(&page);
        foreign = false;  // only pages after the stream's last one count
      }
    }
  }
  ogg_sync_clear(&sync);
  return foreign ? -1 : granule;
}

}  // namespace

const QelDecoder qelOggDecoder = {oggModuleInit, oggModuleTerm, oggOpen,       oggClose,   oggPlan,   oggDecode,
                                  oggQuery,      oggReset,      oggLoopPoints, oggBitRate, oggFrames, kTailBytes};
