// The PNG reader and writer over libpng, and the private chunk.
//
// libpng reports errors by longjmp to the setjmp of the call that drives it. Every function that
// holds a setjmp here (or lies between it and libpng) keeps its state in a plain record and has no
// C++ object with a destructor, so nothing is skipped when an error jumps out; the error handler
// logs libpng's message, and the record tells what to free and which step failed.
#include "platform/codec/QelPng.h"

#include <png.h>
#include <zlib.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/blit/QelBlit.h"
#include "platform/codec/QelZaw.h"
#include "platform/codec/codec_internal.h"
#include "platform/files/QelFile.h"
#include "platform/log/QelLog.h"
#include "platform/pixmap/QelPixelFormat.h"
#include "platform/pixmap/QelPixmap.h"
#include "platform/util/QelCrc32.h"
#include "platform/util/QelMem.h"
#include "platform/util/QelRandom.h"

namespace {

constexpr png_byte kChunkName[5] = {'v', 's', 'A', 'V', 0};
// A save's database larger than this would be written but refused by the reader's chunk limit,
// so the writer refuses it first.
constexpr size_t kMaxChunkData = size_t(64) << 20;
constexpr int kWriteBandRows = 16;
constexpr png_byte kIgnoredChunks[] = "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0pCAL\0pHYs\0sBIT\0sCAL\0sPLT\0"
                                      "sRGB\0sTER\0tEXt\0tIME\0tRNS\0zTXt";
constexpr int kIgnoredChunkCount = sizeof kIgnoredChunks / 5;

void fail(const char* message) { qelLogPrintf(1, "%s\n", message); }

void onPngError(png_structp png, png_const_charp message) {
  fail(message);
  png_longjmp(png, 1);
}

// libpng 1.6 warns about much that older files do; a warning never stops a read.
void onPngWarning(png_structp, png_const_charp message) { qelLogPrintf(0, "png warning: %s\n", message); }

uint32_t le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// ---- reading ----

// The decoded rows of the last picture a thread read stay with the thread for its next one: a
// screen-sized picture decoded into fresh memory spends as long in page faults as in its
// conversion. Pictures above the cap free their rows at once.
constexpr size_t kKeptRowBytes = size_t(16) << 20;

struct RowMemory {
  uint8_t* data = nullptr;
  size_t size = 0;
  ~RowMemory() { qelMemFree(data); }
};
thread_local RowMemory tKeptRows;

uint8_t* takeRowMemory(size_t bytes, size_t* capacity) {
  if (tKeptRows.data && tKeptRows.size >= bytes) {
    uint8_t* d = tKeptRows.data;
    *capacity = tKeptRows.size;
    tKeptRows.data = nullptr, tKeptRows.size = 0;
    return d;
  }
  *capacity = bytes;
  // libpng writes every row.
  auto* d = static_cast<uint8_t*>(qelMemAlloc(bytes));
  qelMemPrefault(d, bytes);
  return d;
}

void giveBackRowMemory(uint8_t* data, size_t capacity) {
  if (!data) return;
  if (capacity > kKeptRowBytes || (tKeptRows.data && tKeptRows.size >= capacity)) {
    qelMemFree(data);
    return;
  }
  qelMemFree(tKeptRows.data);
  tKeptRows.data = data, tKeptRows.size = capacity;
}

struct ReadState {
  QelStream* stream;
  png_structp png;
  png_infop info;
  const char* stage;       // message of the step under way when libpng fails, or null
  uint8_t* chunk;          // the private chunk's plain data, owned until handed out
  size_t chunkLength;
  uint8_t* pixels;         // decoded rows
  size_t pixelCapacity;    // bytes behind pixels
  png_bytep* rows;         // row pointers into pixels
};

void readFromStream(png_structp png, png_bytep data, size_t n) {
  auto* s = static_cast<ReadState*>(png_get_io_ptr(png));
  if (!s->stream) png_error(png, "readfn error; NULL FP");
  if (s->stream->ops->read(s->stream, data, n) != n) png_error(png, "readfn error; file term");
}

int readPrivateChunk(png_structp png, png_unknown_chunkp chunk) {
  auto* s = static_cast<ReadState*>(png_get_user_chunk_ptr(png));
  if (std::memcmp(chunk->name, kChunkName, 4) != 0) return 0;
  // A second chunk, or one with no data after its CRC, makes the file unreadable; any data kept
  // from a first chunk goes with it.
  if (chunk->size < 5 || s->chunk) {
    qelMemFree(s->chunk);
    s->chunk = nullptr;
    s->chunkLength = 0;
    return -2;
  }
  size_t n = chunk->size - 4;
  auto* data = static_cast<uint8_t*>(qelMemAlloc(n));
  if (!data) return -1;
  std::memcpy(data, chunk->data + 4, n);
  uint32_t seed = le32(chunk->data);
  if (qelPngScrambleChunk(data, n, seed) != 0 || qelCrc32(data, n) != seed) {
    qelMemFree(data);
    return -1;
  }
  s->chunk = data;
  s->chunkLength = n;
  return 1;
}

// Everything after the set-up; a libpng failure jumps back to readPng.
int decodePng(ReadState* s, QelPixmap* colour, QelPixmap* alpha, int x, int y, int mode, int* width, int* height) {
  png_structp png = s->png;
  png_infop info = s->info;
  const int draw = mode & 0xFF;
  png_set_read_fn(png, s, readFromStream);
  // libpng's own limit of a million pixels a side stays: it bounds the two rows libpng keeps.
  // Only the picture, its offset and the private chunk are used: libpng skips every other
  // ancillary chunk unread, so no text, profile or palette chunk of an outside file is inflated.
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kIgnoredChunks, kIgnoredChunkCount);
  if (draw == 0) {
    png_set_read_user_chunk_fn(png, s, readPrivateChunk);
    png_set_chunk_malloc_max(png, kMaxChunkData + 4);
  }
  s->stage = "cant read png IHDR";
  png_read_info(png, info);
  s->stage = nullptr;
  const int w = static_cast<int>(png_get_image_width(png, info));
  const int h = static_cast<int>(png_get_image_height(png, info));
  // Refused from its header in every mode, before any row is inflated: the size reported here is
  // the size the caller makes its pixmaps for.
  if (!qelCodecImageBytes("png", w, h, 4)) return -1;
  if (width) *width = w;
  if (height) *height = h;
  if (!colour || draw == 0) return 0;

  const int depth = png_get_bit_depth(png, info);
  if (depth == 16) {
    png_set_strip_16(png);
  } else if (depth != 8) {
    fail("unsupported depth png");
    return -1;
  }
  png_int_32 offsetX = 0, offsetY = 0;
  int unit = 0;
  if (!png_get_oFFs(png, info, &offsetX, &offsetY, &unit) || unit != PNG_OFFSET_PIXEL) offsetX = offsetY = 0;
  qelCodecPlace(colour, alpha, mode, w, h, offsetX, offsetY, &x, &y);

  int channels;
  switch (png_get_color_type(png, info)) {
    case PNG_COLOR_TYPE_GRAY: channels = 1; break;
    case PNG_COLOR_TYPE_RGB: channels = 3; break;
    case PNG_COLOR_TYPE_GRAY_ALPHA: channels = 2; break;
    case PNG_COLOR_TYPE_RGB_ALPHA: channels = 4; break;
    default: fail("unknown png color type"); return -1;
  }
  // Interlaced images are refused before their rows are decoded: they would be refused after.
  switch (png_get_interlace_type(png, info)) {
    case PNG_INTERLACE_NONE: break;
    case PNG_INTERLACE_ADAM7: fail("png ADAM7 interlace type not supported"); return -1;
    default: fail("unknown png interlace type"); return -1;
  }
  png_read_update_info(png, info);
  const size_t rowBytes = static_cast<size_t>(w) * channels;
  const size_t bytes = rowBytes * static_cast<size_t>(h);
  if (png_get_rowbytes(png, info) != rowBytes) return -1;
  s->pixels = takeRowMemory(bytes, &s->pixelCapacity);
  s->rows = static_cast<png_bytep*>(qelMemAlloc(sizeof(png_bytep) * h));
  if (!s->pixels || !s->rows) {
    fail("cant malloc temp buffer");
    return -1;
  }
  for (int j = 0; j < h; ++j) s->rows[j] = s->pixels + rowBytes * j;
  png_read_image(png, s->rows);
  png_read_end(png, nullptr);
  if (draw != 1 && draw != 2) return 0;

  const bool hasAlpha = channels == 2 || channels == 4;
  const bool blend = draw == 2;
  QelPixmap view, alphaView;
  qelPixmapInitInterleaved(&view, hasAlpha ? &alphaView : nullptr, w, h,
                           channels >= 3 ? QEL_FORMAT_RGB24 : QEL_FORMAT_8, static_cast<int>(rowBytes), s->pixels);
  // The file's alpha runs 0..255, the library's 0..128.
  qelCodecDrawRows(colour, alpha, x, y, &view, hasAlpha ? &alphaView : nullptr, w, h, blend, true);
  return 0;
}

int readPng(QelStream* stream, QelPixmap* colour, QelPixmap* alpha, int x, int y, int mode, int* width,
            int* height, uint8_t** chunkData, int* chunkLength) {
  ReadState state{};
  ReadState* s = &state;
  s->stream = stream;
  s->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, s, onPngError, onPngWarning);
  if (!s->png) {
    fail("cant create pngread");
    return -1;
  }
  s->info = png_create_info_struct(s->png);
  if (!s->info) {
    png_destroy_read_struct(&s->png, nullptr, nullptr);
    fail("cant create pnginfo");
    return -1;
  }
  int result = -1;
  if (setjmp(png_jmpbuf(s->png))) {
    if (s->stage) fail(s->stage);
    result = -1;
  } else {
    result = decodePng(s, colour, alpha, x, y, mode, width, height);
  }
  png_destroy_read_struct(&s->png, &s->info, nullptr);
  qelMemFree(s->rows);
  giveBackRowMemory(s->pixels, s->pixelCapacity);
  if (result == 0 && chunkData && s->chunk) {
    *chunkData = s->chunk;
    if (chunkLength) *chunkLength = static_cast<int>(s->chunkLength);
  } else {
    qelMemFree(s->chunk);
  }
  return result;
}

// ---- writing ----

struct WriteState {
  QelPngWriteFn write;
  QelPngStatusFn status;
  void* user;
  int height;
  png_structp png;
  png_infop info;
  uint8_t* band;         // row pointers, then kWriteBandRows rows of width * 3 bytes
};

void writeOut(png_structp png, png_bytep data, size_t n) {
  auto* s = static_cast<WriteState*>(png_get_io_ptr(png));
  if (s->write) {
    if (s->write(s->user, data, n) < 0) png_error(png, "writefn error; callback error");
    return;
  }
  auto* stream = static_cast<QelStream*>(s->user);
  if (!stream) png_error(png, "writefn error; NULL FP");
  if (stream->ops->write(stream, data, n) != n) png_error(png, "writefn error; write error");
}

void flushOut(png_structp) {}

void reportRow(png_structp png, png_uint_32 row, int) {
  auto* s = static_cast<WriteState*>(png_get_io_ptr(png));
  if (s->status(s->user, static_cast<int>(row), s->height) < 0) png_error(png, "break");
}

// The payload of the private chunk: the CRC, then the scrambled data. Null after a log message.
uint8_t* buildChunk(const uint8_t* data, size_t length) {
  auto* payload = static_cast<uint8_t*>(qelMemAlloc(length + 4));
  if (!payload) {
    fail("cant malloc temp buffer");
    return nullptr;
  }
  std::memcpy(payload + 4, data, length);
  uint32_t crc = qelCrc32(data, length);
  for (int i = 0; i < 4; ++i) payload[i] = uint8_t(crc >> (8 * i));
  // A save without its data must not be written as if it were whole.
  if (qelPngScrambleChunk(payload + 4, length, crc) != 0) {
    qelMemFree(payload);
    fail("cant malloc temp buffer");
    return nullptr;
  }
  return payload;
}

void xrgbToRgb(const uint8_t* src, uint8_t* d, size_t count) {
  for (size_t i = 0; i < count; ++i, src += 4, d += 3) {
    uint32_t v;
    std::memcpy(&v, src, 4);
    d[0] = uint8_t(v >> 16), d[1] = uint8_t(v >> 8), d[2] = uint8_t(v);
  }
}

// How many leading pixels of a row the vector path converted (the rest go through xrgbToRgb).
// Each shuffle turns four pixels into twelve bytes but stores sixteen, so it stops two pixels
// short of the row's end.
#if defined(__x86_64__)
__attribute__((target("ssse3"))) size_t xrgbToRgbSsse3(const uint8_t* src, uint8_t* d, size_t count) {
  // Bytes of a little-endian 0x00RRGGBB word are B, G, R, 0.
  const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  size_t i = 0;
  for (; i + 6 <= count; i += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 3 * i), _mm_shuffle_epi8(v, order));
  }
  return i;
}

size_t xrgbToRgbNone(const uint8_t*, uint8_t*, size_t) { return 0; }

using RowFn = size_t (*)(const uint8_t*, uint8_t*, size_t);
const RowFn xrgbToRgbFast = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("ssse3") ? xrgbToRgbSsse3 : xrgbToRgbNone;
}();
#else
size_t xrgbToRgbFast(const uint8_t*, uint8_t*, size_t) { return 0; }
#endif

// Rows [y, y + n) and columns [x, x + w) of a 32-bit colour pixmap as R, G, B bytes, pixels
// outside the pixmap black: what the blit into an R, G, B view gives, in one pass without the
// blit's per-call set-up.
void copyXrgbRows(const QelPixmap* colour, int x, int y, int w, int n, uint8_t* out, size_t rowBytes) {
  const long long left = std::max(0LL, static_cast<long long>(x));
  const long long right = std::min(static_cast<long long>(colour->width), static_cast<long long>(x) + w);
  for (int j = 0; j < n; ++j, out += rowBytes) {
    const long long sy = static_cast<long long>(y) + j;
    if (sy < 0 || sy >= colour->height || left >= right) {
      std::memset(out, 0, rowBytes);
      continue;
    }
    const size_t before = static_cast<size_t>(left - x) * 3;
    std::memset(out, 0, before);
    const uint8_t* src = qelPixmapAt(colour, static_cast<int>(left), static_cast<int>(sy));
    uint8_t* d = out + before;
    const size_t count = static_cast<size_t>(right - left);
    const size_t done = xrgbToRgbFast(src, d, count);
    xrgbToRgb(src + 4 * done, d + 3 * done, count - done);
    d += 3 * count;
    std::memset(d, 0, static_cast<size_t>(out + rowBytes - d));
  }
}

int encodePng(WriteState* s, const QelPngWriteParams* p, int w, int h) {
  png_structp png = s->png;
  png_infop info = s->info;
  png_set_write_fn(png, s, writeOut, flushOut);
  if (p->status) png_set_write_status_fn(png, reportRow);
  png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (p->level >= 0 && p->level < 10) png_set_compression_level(png, p->level);
  if (p->chunkData) {
    uint8_t* payload = buildChunk(p->chunkData, static_cast<size_t>(p->chunkLength));
    if (!payload) return -1;
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, kChunkName, 1);
    png_unknown_chunk chunk{};
    std::memcpy(chunk.name, kChunkName, 5);
    chunk.data = payload;
    chunk.size = static_cast<size_t>(p->chunkLength) + 4;
    chunk.location = PNG_HAVE_IHDR;
    png_set_unknown_chunks(png, info, &chunk, 1);   // libpng keeps its own copy
    qelMemFree(payload);
  }
  png_write_info(png, info);
  auto** rows = reinterpret_cast<png_bytep*>(s->band);
  uint8_t* pixels = s->band + sizeof(png_bytep) * kWriteBandRows;
  const size_t rowBytes = static_cast<size_t>(w) * 3;
  for (int j = 0; j < kWriteBandRows; ++j) rows[j] = pixels + rowBytes * j;
  QelPixmap view;
  const bool direct = qelPixelFormatOf(p->colour, 1) == QEL_PIXEL_XRGB32 && p->colour->pixelStep == 4 &&
                      !(p->colour->flags & QEL_PIXMAP_PER_PIXEL);
  for (int done = 0; done < h; done += kWriteBandRows) {
    int n = std::min(kWriteBandRows, h - done);
    if (direct) {
      copyXrgbRows(p->colour, p->x, p->y + done, w, n, pixels, rowBytes);
    } else {
      // Rows outside the colour pixmap stay zero instead of carrying the last band's bytes.
      std::memset(pixels, 0, rowBytes * n);
      qelPixmapInitInterleaved(&view, nullptr, w, n, QEL_FORMAT_RGB24, static_cast<int>(rowBytes), pixels);
      qelPixmapBlit(&view, 0, 0, p->colour, p->x, p->y + done, w, n);
    }
    png_write_rows(png, rows, n);
  }
  png_write_end(png, info);
  return 0;
}

}  // namespace

int qelPngScrambleChunk(uint8_t* data, size_t length, uint32_t seed) {
  QelRandom* random = qelRandomCreate(seed);
  if (!random) return -1;
  // The keystream is drawn a piece at a time in one call and XORed over the data in one plain
  // loop, which the compiler runs many bytes at a time. Each word's bytes go low byte first.
  constexpr size_t kPieceWords = 1024;
  uint32_t words[kPieceWords];
  uint8_t key[kPieceWords * 4];
  for (size_t at = 0; at < length; at += sizeof key) {
    const size_t n = std::min(sizeof key, length - at);
    const size_t count = (n + 3) / 4;
    qelRandomFill(random, words, count);
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(key, words, count * 4);
    } else {
      for (size_t k = 0; k < count; ++k)
        for (int b = 0; b < 4; ++b) key[4 * k + b] = uint8_t(words[k] >> (8 * b));
    }
    uint8_t* d = data + at;
    for (size_t i = 0; i < n; ++i) d[i] ^= key[i];
  }
  qelRandomDestroy(random);
  return 0;
}

int qelPngRead(QelStream* stream, QelPixmap* colour, QelPixmap* alpha, int x, int y, int mode, int* width,
               int* height, uint8_t** chunkData, int* chunkLength) {
  if (chunkData) *chunkData = nullptr;
  if (chunkLength) *chunkLength = 0;
  return readPng(stream, colour, alpha, x, y, mode, width, height, chunkData, chunkLength);
}

int qelPngCheckWhole(QelStream* stream) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  uint8_t piece[4096];
  auto readAll = [stream](uint8_t* to, size_t n) { return stream && stream->ops->read(stream, to, n) == n; };
  if (!readAll(piece, 8) || std::memcmp(piece, kSignature, 8) != 0) {
    fail("png signature missing");
    return -1;
  }
  for (;;) {
    uint8_t head[8];
    if (!readAll(head, 8)) break;
    const uint32_t length = uint32_t(head[0]) << 24 | uint32_t(head[1]) << 16 | uint32_t(head[2]) << 8 | head[3];
    if (length > 0x7FFFFFFFu) break;  // the largest length a PNG chunk may have
    uLong crc = crc32(0, head + 4, 4);
    bool whole = true;
    for (uint32_t left = length; whole && left > 0;) {
      const uint32_t n = std::min<uint32_t>(left, sizeof piece);
      whole = readAll(piece, n);
      crc = crc32(crc, piece, n);
      left -= n;
    }
    uint8_t stored[4];
    if (!whole || !readAll(stored, 4) ||
        (uint32_t(stored[0]) << 24 | uint32_t(stored[1]) << 16 | uint32_t(stored[2]) << 8 | stored[3]) != crc)
      break;
    if (std::memcmp(head + 4, "IEND", 4) == 0) return 0;
  }
  fail("png cut off or damaged");
  return -1;
}

int qelPngLoad(QelStream* stream, QelPixmap* colour, QelPixmap* alpha, int* width, int* height) {
  return qelPngRead(stream, colour, alpha, 0, 0, QEL_CODEC_COPY | QEL_CODEC_SIZE_TARGETS, width, height, nullptr,
                    nullptr);
}

int qelPngDrawAt(QelStream* stream, QelPixmap* colour, QelPixmap* alpha, int x, int y, int* width, int* height) {
  return qelPngRead(stream, colour, alpha, x, y, QEL_CODEC_BLEND, width, height, nullptr, nullptr);
}

int qelPngReadInfo(QelStream* stream, int* width, int* height, uint8_t** chunkData, int* chunkLength) {
  return qelPngRead(stream, nullptr, nullptr, 0, 0, QEL_CODEC_INFO, width, height, chunkData, chunkLength);
}

void qelPngWriteParamsInit(QelPngWriteParams* params) {
  std::memset(params, 0, sizeof *params);
  params->size = sizeof *params;
  params->width = params->height = -1;
}

int qelPngWrite(const QelPngWriteParams* params) {
  QelPngWriteParams p{};
  if (params) std::memcpy(&p, params, std::clamp<size_t>(params->size > 0 ? params->size : 0, 0, sizeof p));
  if (!p.colour) {
    fail("no pixmap");
    return -1;
  }
  int pw = 0, ph = 0;
  p.colour->ops->getSize(p.colour, &pw, &ph);
  if (p.width < 0) p.width = pw;
  if (p.height < 0) p.height = ph;
  if (!qelCodecImageBytes("png", p.width, p.height, 3)) return -1;
  if (p.chunkData && (p.chunkLength <= 0 || static_cast<size_t>(p.chunkLength) > kMaxChunkData)) {
    // An empty chunk would give a file whose reader refuses it; a huge one passes the read limit.
    qelLogPrintf(1, "png private chunk of %d bytes refused\n", p.chunkLength);
    return -1;
  }
  WriteState state{};
  WriteState* s = &state;
  s->write = p.write, s->status = p.status, s->user = p.user, s->height = p.height;
  const size_t rowBytes = static_cast<size_t>(p.width) * 3;
  s->band = static_cast<uint8_t*>(qelMemAlloc(sizeof(png_bytep) * kWriteBandRows + rowBytes * kWriteBandRows));
  if (!s->band) {
    fail("cant malloc temp buffer");
    return -1;
  }
  s->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, s, onPngError, onPngWarning);
  if (!s->png) {
    qelMemFree(s->band);
    fail("cant create pngwrite");
    return -1;
  }
  s->info = png_create_info_struct(s->png);
  if (!s->info) {
    png_destroy_write_struct(&s->png, nullptr);
    qelMemFree(s->band);
    fail("cant create pnginfo");
    return -1;
  }
  int result = -1;
  if (setjmp(png_jmpbuf(s->png))) {
    result = -1;
  } else {
    result = encodePng(s, &p, p.width, p.height);
  }
  png_destroy_write_struct(&s->png, &s->info);
  qelMemFree(s->band);
  return result;
}

int qelPngWriteStream(QelStream* stream, int level, QelPixmap* colour) {
  return qelPngWriteStreamRect(stream, level, colour, 0, 0, -1, -1);
}

int qelPngWriteStreamRect(QelStream* stream, int level, QelPixmap* colour, int x, int y, int width, int height) {
  QelPngWriteParams p;
  qelPngWriteParamsInit(&p);
  p.level = level, p.colour = colour, p.user = stream;
  p.x = x, p.y = y, p.width = width, p.height = height;
  return qelPngCodecTable.write(&p);
}

int qelPngWriteCallback(QelPngWriteFn write, QelPngStatusFn status, void* user, int level, QelPixmap* colour) {
  return qelPngWriteCallbackRect(write, status, user, level, colour, 0, 0, -1, -1);
}

int qelPngWriteCallbackRect(QelPngWriteFn write, QelPngStatusFn status, void* user, int level, QelPixmap* colour,
                            int x, int y, int width, int height) {
  QelPngWriteParams p;
  qelPngWriteParamsInit(&p);
  p.level = level, p.colour = colour, p.write = write, p.status = status, p.user = user;
  p.x = x, p.y = y, p.width = width, p.height = height;
  return qelPngCodecTable.write(&p);
}

int qelPngWriteStreamChunk(QelStream* stream, int level, QelPixmap* colour, const uint8_t* chunkData,
                           int chunkLength) {
  QelPngWriteParams p;
  qelPngWriteParamsInit(&p);
  p.level = level, p.colour = colour, p.user = stream;
  p.chunkData = chunkData, p.chunkLength = chunkLength;
  return qelPngCodecTable.write(&p);
}

const QelPngCodecTable qelPngCodecTable = {
    qelPngWrite, qelPngWriteStream, qelPngWriteStreamRect, qelPngWriteCallback, qelPngWriteCallbackRect,
    qelPngWriteStreamChunk,
};
