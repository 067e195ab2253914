// What the codec tests share: a stream over bytes in memory (with an optional write limit), PNG
// files made with libpng in any colour type, depth and interlace, with extra raw chunks, zaw files
// made with zlib, and a walk over a PNG's chunks.
#pragma once
#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/files/QelFile.h"
#include "platform/util/QelCrc32.h"

// A stream over a byte string. It is not freed by close: the test owns it.
struct MemStream {
  QelStream base;
  std::string bytes;
  size_t pos = 0;
  size_t writeLimit = std::numeric_limits<size_t>::max();  // writes past this many bytes fail

  explicit MemStream(std::string b = {}) : base{&kOps}, bytes(std::move(b)) {}
  QelStream* stream() { return &base; }

  static MemStream* of(QelStream* s) { return reinterpret_cast<MemStream*>(s); }
  static int open(QelStream*, const char*, int) { return 0; }
  static int close(QelStream*) { return 0; }
  static uint32_t size(QelStream* s) { return static_cast<uint32_t>(of(s)->bytes.size()); }
  static int64_t tell(QelStream* s) { return static_cast<int64_t>(of(s)->pos); }
  static int64_t seek(QelStream* s, int64_t offset, int whence) {
    MemStream* m = of(s);
    int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<int64_t>(m->pos) : static_cast<int64_t>(m->bytes.size());
    int64_t to = base + offset;
    if (to < 0) return -1;
    m->pos = static_cast<size_t>(to);
    return to;
  }
  static size_t read(QelStream* s, void* buffer, size_t n) {
    MemStream* m = of(s);
    if (m->pos >= m->bytes.size()) return 0;
    n = std::min(n, m->bytes.size() - m->pos);
    std::memcpy(buffer, m->bytes.data() + m->pos, n);
    m->pos += n;
    return n;
  }
  static size_t write(QelStream* s, const void* buffer, size_t n) {
    MemStream* m = of(s);
    if (m->pos >= m->writeLimit) return 0;
    n = std::min(n, m->writeLimit - m->pos);
    if (m->bytes.size() < m->pos + n) m->bytes.resize(m->pos + n);
    std::memcpy(m->bytes.data() + m->pos, buffer, n);
    m->pos += n;
    return n;
  }
  static int64_t mtime(QelStream*) { return 0; }
  static constexpr QelStreamOps kOps = {open, close, size, tell, seek, read, write, mtime};
};

struct RawChunk {
  std::string name;  // four letters
  std::string data;
};

struct PngSpec {
  int width = 1, height = 1;
  int colorType = PNG_COLOR_TYPE_RGB;
  int depth = 8;
  int interlace = PNG_INTERLACE_NONE;
  std::string samples;            // rows of packed samples, big-endian for 16 bits
  bool offs = false;
  int offsX = 0, offsY = 0;
  std::vector<RawChunk> chunks;   // written right after IHDR
};

inline void appendBytes(png_structp png, png_bytep data, size_t n) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), n);
}

inline std::string makePng(const PngSpec& spec) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, appendBytes, nullptr);
  png_set_IHDR(png, info, spec.width, spec.height, spec.depth, spec.colorType, spec.interlace,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[2] = {{0, 0, 0}, {255, 255, 255}};
  if (spec.colorType == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, palette, 2);
  if (spec.offs) png_set_oFFs(png, info, spec.offsX, spec.offsY, PNG_OFFSET_PIXEL);
  std::vector<png_unknown_chunk> unknown(spec.chunks.size());
  for (size_t i = 0; i < spec.chunks.size(); ++i) {
    std::memcpy(unknown[i].name, spec.chunks[i].name.c_str(), 5);
    unknown[i].data = reinterpret_cast<png_bytep>(const_cast<char*>(spec.chunks[i].data.data()));
    unknown[i].size = spec.chunks[i].data.size();
    unknown[i].location = PNG_HAVE_IHDR;
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, reinterpret_cast<png_const_bytep>(spec.chunks[i].name.c_str()), 1);
  }
  if (!unknown.empty()) png_set_unknown_chunks(png, info, unknown.data(), static_cast<int>(unknown.size()));
  png_write_info(png, info);
  const int passes = spec.interlace == PNG_INTERLACE_ADAM7 ? png_set_interlace_handling(png) : 1;
  const size_t rowBytes = png_get_rowbytes(png, info);
  for (int pass = 0; pass < passes; ++pass)
    for (int y = 0; y < spec.height; ++y)
      png_write_row(png, reinterpret_cast<png_const_bytep>(spec.samples.data() + rowBytes * y));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

inline void putLe32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}

// A zaw file of rows (width * bytes per pixel each); body = the zlib stream of the rows unless
// given. The header CRC is computed last, so edits before it stay valid.
struct ZawSpec {
  int width = 1, height = 1;
  uint8_t flags = 1;
  int x = 0, y = 0;
  std::string rows;
  std::string header(uint32_t bodyLength) const {
    std::string h(64, '\0');
    std::memcpy(h.data(), "ZAW", 4);
    putLe32(h, 8, bodyLength);
    h[12] = static_cast<char>(flags);
    putLe32(h, 16, static_cast<uint32_t>(width));
    putLe32(h, 20, static_cast<uint32_t>(height));
    putLe32(h, 24, static_cast<uint32_t>(x));
    putLe32(h, 28, static_cast<uint32_t>(y));
    return h;
  }
};

inline void sealZawHeader(std::string& file) {
  putLe32(file, 4, 0);
  putLe32(file, 4, qelCrc32(file.data(), 64));
}

inline std::string zlibOf(const std::string& bytes) {
  uLongf n = compressBound(bytes.size());
  std::string out(n, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size());
  out.resize(n);
  return out;
}

inline std::string makeZaw(const ZawSpec& spec) {
  std::string body = zlibOf(spec.rows);
  std::string file = spec.header(static_cast<uint32_t>(body.size())) + body;
  sealZawHeader(file);
  return file;
}

// The chunks of a PNG file in order (signature skipped); stops at anything malformed.
inline std::vector<RawChunk> pngChunks(const std::string& file) {
  std::vector<RawChunk> out;
  size_t at = 8;
  while (at + 12 <= file.size()) {
    auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(file[at + i])); };
    uint32_t n = b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
    if (at + 12 + n > file.size()) break;
    out.push_back({file.substr(at + 4, 4), file.substr(at + 8, n)});
    at += 12 + n;
  }
  return out;
}
