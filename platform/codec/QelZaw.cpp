// The zaw reader. The body is inflated band by band into a small row buffer (about 16 KiB of
// pixels, at least one row) that is viewed as pixmaps and handed to the shared row writer, so a
// large image never needs a second full-size copy. The body length in the header is outside
// data: input is read in pieces of at most 64 KiB whatever it claims.
#include "platform/codec/QelZaw.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/codec/codec_internal.h"
#include "platform/files/QelFile.h"
#include "platform/log/QelLog.h"
#include "platform/pixmap/QelPixmap.h"
#include "platform/util/QelCrc32.h"
#include "platform/util/QelMem.h"

namespace {

constexpr size_t kHeaderBytes = 64;
constexpr size_t kInputPiece = 65536;
constexpr int kBandPixels = 16384;

uint32_t le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The inflater's input side: pieces read from the stream up to the body length.
struct BodyInput {
  QelStream* stream;
  uint8_t* buffer;
  size_t capacity;
  uint32_t left;  // body bytes not yet read
};

// Inflates into out until it is full, the zlib stream ends, the input runs out or the data is
// damaged; returns the bytes produced and sets *more when the next band may still get rows.
size_t inflateBand(z_stream* zs, BodyInput* in, uint8_t* out, size_t size, bool* more) {
  zs->next_out = out;
  zs->avail_out = static_cast<uInt>(size);
  *more = false;
  while (zs->avail_out > 0) {
    if (zs->avail_in == 0) {
      size_t want = std::min<size_t>(in->capacity, in->left);
      size_t got = want ? in->stream->ops->read(in->stream, in->buffer, want) : 0;
      if (got == 0) return size - zs->avail_out;
      in->left -= static_cast<uint32_t>(got);
      zs->next_in = in->buffer;
      zs->avail_in = static_cast<uInt>(got);
    }
    int rc = inflate(zs, Z_SYNC_FLUSH);
    if (rc == Z_STREAM_END) return size - zs->avail_out;
    // A buffer error with input left means no progress is possible: the data is damaged too.
    if (rc != Z_OK && (rc != Z_BUF_ERROR || zs->avail_in != 0)) {
      qelLogPrintf(1, "%s\n", "zaw body damaged");
      return size - zs->avail_out;
    }
  }
  *more = true;
  return size;
}

}  // namespace

bool qelZawParseHeader(const uint8_t bytes[64], QelZawHeader* header) {
  if (std::memcmp(bytes, "ZAW", 4) != 0 || bytes[15] != 0) return false;
  uint8_t copy[kHeaderBytes];
  std::memcpy(copy, bytes, kHeaderBytes);
  std::memset(copy + 4, 0, 4);
  if (qelCrc32(copy, kHeaderBytes) != le32(bytes + 4)) return false;
  // Sides are signed words: a negative one is as invalid as 0.
  int32_t w = static_cast<int32_t>(le32(bytes + 16)), h = static_cast<int32_t>(le32(bytes + 20));
  if (w < 1 || h < 1 || !qelCodecImageBytes("zaw", w, h, 4)) return false;
  header->width = w;
  header->height = h;
  header->bodyLength = le32(bytes + 8);
  header->flags = bytes[12];
  header->x = static_cast<int32_t>(le32(bytes + 24));
  header->y = static_cast<int32_t>(le32(bytes + 28));
  return true;
}

bool qelZawReadHeader(QelStream* stream, QelZawHeader* header) {
  if (!stream) return false;
  int64_t at = stream->ops->tell(stream);
  uint8_t bytes[kHeaderBytes];
  bool ok = stream->ops->read(stream, bytes, kHeaderBytes) == kHeaderBytes && qelZawParseHeader(bytes, header);
  stream->ops->seek(stream, at, SEEK_SET);
  return ok;
}

bool qelZawGetSize(QelStream* stream, int* width, int* height) {
  QelZawHeader h;
  if (!qelZawReadHeader(stream, &h)) return false;
  if (width) *width = h.width;
  if (height) *height = h.height;
  return true;
}

int qelZawRead(QelStream* stream, QelPixmap* colour, QelPixmap* alpha, int x, int y, int mode, int* width,
               int* height) {
  QelZawHeader h;
  if (!qelZawReadHeader(stream, &h)) {
    qelLogPrintf(1, "%s\n", "cant read zaw header");
    return -1;
  }
  if (width) *width = h.width;
  if (height) *height = h.height;
  int draw = mode & 0xFF;
  if (!colour || draw == 0) return 0;
  qelCodecPlace(colour, alpha, mode, h.width, h.height, h.x, h.y, &x, &y);

  const int colourBytes = (h.flags & QEL_ZAW_RGB) ? 3 : 1;
  const bool hasAlpha = h.flags & QEL_ZAW_ALPHA;
  const int pixelBytes = colourBytes + (hasAlpha ? 1 : 0);
  const int bandRows = std::min(std::max(1, kBandPixels / h.width), h.height);
  const size_t rowBytes = static_cast<size_t>(h.width) * pixelBytes;
  const size_t bandBytes = rowBytes * bandRows;
  const size_t inputBytes = std::clamp<size_t>(h.bodyLength, 1, kInputPiece);
  auto* block = static_cast<uint8_t*>(qelMemAlloc(bandBytes + inputBytes));
  z_stream zs{};
  if (!block || inflateInit(&zs) != Z_OK) {
    qelMemFree(block);
    qelLogPrintf(1, "%s\n", "cant malloc temp buffer");
    return -1;
  }
  int64_t at = stream->ops->tell(stream);
  stream->ops->seek(stream, at + static_cast<int64_t>(kHeaderBytes), SEEK_SET);
  BodyInput in{stream, block + bandBytes, inputBytes, h.bodyLength};

  QelPixmap bandColour, bandAlpha;
  const bool blend = draw == 2;
  bool more = true;
  for (int done = 0; more && done < h.height; ) {
    int want = std::min(bandRows, h.height - done);
    size_t got = inflateBand(&zs, &in, block, rowBytes * want, &more);
    int rows = static_cast<int>(got / rowBytes);
    if (rows == 0) break;
    qelPixmapInitInterleaved(&bandColour, hasAlpha ? &bandAlpha : nullptr, h.width, rows,
                             colourBytes == 3 ? QEL_FORMAT_RGB24 : QEL_FORMAT_8, static_cast<int>(rowBytes), block);
    qelCodecDrawRows(colour, alpha, x, y + done, &bandColour, hasAlpha ? &bandAlpha : nullptr, h.width, rows,
                     blend, false);
    done += rows;
  }
  inflateEnd(&zs);
  qelMemFree(block);
  stream->ops->seek(stream, at, SEEK_SET);
  return 0;
}

int qelZawLoad(QelStream* stream, QelPixmap* colour, QelPixmap* alpha, int* width, int* height) {
  return qelZawRead(stream, colour, alpha, 0, 0, QEL_CODEC_COPY | QEL_CODEC_SIZE_TARGETS, width, height);
}

int qelZawDrawAt(QelStream* stream, QelPixmap* colour, QelPixmap* alpha, int x, int y, int* width, int* height) {
  return qelZawRead(stream, colour, alpha, x, y, QEL_CODEC_BLEND, width, height);
}
