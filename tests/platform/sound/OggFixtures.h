// Ogg Vorbis files made by oggenc from generated tones, and the reference decode of a file with
// libvorbis alone (the plain sync, stream and synthesis calls), with the system's conversion:
// each float sample times 32767, truncated toward zero, saturated.
#pragma once
#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

inline std::vector<uint8_t> readBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A tone of `frames` frames: channel c at 440 x (c + 1) Hz with some noise on it (so the file has
// many pages), a little below full scale.
inline std::vector<int16_t> tone(int frames, int channels, int rate, double amplitude = 0.7, double noise = 0.1) {
  std::vector<int16_t> pcm(static_cast<size_t>(frames) * channels);
  uint32_t seed = 1;
  for (int i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) {
      seed = seed * 214013 + 2531011;
      const double n = ((seed >> 16) & 0x7FFF) / 16384.0 - 1.0;
      pcm[static_cast<size_t>(i) * channels + c] = static_cast<int16_t>(
          std::lround(32767 * (amplitude * std::sin(2 * M_PI * 440 * (c + 1) * i / rate) + noise * n)));
    }
  }
  return pcm;
}

// Encodes with oggenc; `options` are added to its command line. Empty when oggenc fails.
inline std::vector<uint8_t> encodeOgg(const std::filesystem::path& dir, const std::string& stem,
                                      const std::vector<int16_t>& pcm, int channels, int rate,
                                      const std::string& options = "-q 3") {
  const auto raw = dir / (stem + ".raw");
  const auto ogg = dir / (stem + ".ogg");
  {
    std::ofstream out(raw, std::ios::binary);
    out.write(reinterpret_cast<const char*>(pcm.data()), static_cast<std::streamsize>(pcm.size() * 2));
  }
  const std::string command = "timeout 60 oggenc -Q -r -B 16 -C " + std::to_string(channels) + " -R " + std::to_string(rate) +
                              " --raw-endianness 0 " + options + " -o '" + ogg.string() + "' '" + raw.string() + "'";
  if (std::system(command.c_str()) != 0) return {};
  return readBytes(ogg);
}

inline int16_t referenceSample(float f) {
  float v = f * 32767.0f;
  if (v > 32767.0f) v = 32767.0f;
  if (v < -32768.0f) v = -32768.0f;
  return static_cast<int16_t>(v);
}

// A sync layer that holds the whole file.
inline void syncOver(ogg_sync_state* sync, const std::vector<uint8_t>& bytes) {
  ogg_sync_init(sync);
  char* buffer = ogg_sync_buffer(sync, static_cast<long>(bytes.size()));
  std::memcpy(buffer, bytes.data(), bytes.size());
  ogg_sync_wrote(sync, static_cast<long>(bytes.size()));
}

// libvorbis alone over the whole file, every logical stream in turn.
inline std::vector<int16_t> referenceDecode(const std::vector<uint8_t>& bytes, int* channelsOut = nullptr) {
  std::vector<int16_t> pcm;
  ogg_sync_state sync;
  syncOver(&sync, bytes);
  ogg_page page;
  while (ogg_sync_pageout(&sync, &page) == 1) {
    if (!ogg_page_bos(&page)) continue;
    ogg_stream_state stream;
    vorbis_info info;
    vorbis_comment comment;
    ogg_stream_init(&stream, ogg_page_serialno(&page));
    vorbis_info_init(&info);
    vorbis_comment_init(&comment);
    ogg_stream_pagein(&stream, &page);
    ogg_packet packet;
    int headers = 0;
    while (headers < 3) {
      if (ogg_stream_packetout(&stream, &packet) == 1) {
        vorbis_synthesis_headerin(&info, &comment, &packet);
        ++headers;
      } else if (ogg_sync_pageout(&sync, &page) == 1) {
        ogg_stream_pagein(&stream, &page);
      } else {
        break;
      }
    }
    if (channelsOut) *channelsOut = info.channels;
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_synthesis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    bool last = false;
    for (;;) {
      while (ogg_stream_packetout(&stream, &packet) == 1) {
        if (vorbis_synthesis(&block, &packet) == 0) vorbis_synthesis_blockin(&dsp, &block);
        float** f;
        int n;
        while ((n = vorbis_synthesis_pcmout(&dsp, &f)) > 0) {
          for (int i = 0; i < n; ++i) {
            if (info.channels > 2) {
              pcm.push_back(0);
              pcm.push_back(0);
            } else {
              for (int c = 0; c < info.channels; ++c) pcm.push_back(referenceSample(f[c][i]));
            }
          }
          vorbis_synthesis_read(&dsp, n);
        }
      }
      if (last || ogg_sync_pageout(&sync, &page) != 1) break;
      ogg_stream_pagein(&stream, &page);
      last = ogg_page_eos(&page) != 0;
    }
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    ogg_stream_clear(&stream);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
  }
  ogg_sync_clear(&sync);
  return pcm;
}

// The file with another sample rate in its identification header (the first page holds that
// packet alone; its checksum is made again), as a damaged or hostile file might claim.
inline std::vector<uint8_t> withSampleRate(std::vector<uint8_t> bytes, uint32_t rate) {
  ogg_sync_state sync;
  syncOver(&sync, bytes);
  ogg_page page;
  if (ogg_sync_pageout(&sync, &page) == 1 && page.body_len >= 16) {
    // Packet type, "vorbis", the 32-bit version and the channel count come first.
    for (int b = 0; b < 4; ++b) page.body[12 + b] = static_cast<unsigned char>(rate >> (8 * b));
    ogg_page_checksum_set(&page);
    std::memcpy(bytes.data(), page.header, page.header_len);
    std::memcpy(bytes.data() + page.header_len, page.body, page.body_len);
  }
  ogg_sync_clear(&sync);
  return bytes;
}
