// PNG through libpng: reading 8-bit grey, grey + alpha, RGB and RGBA images (16-bit samples are
// stripped to 8) into a colour pixmap and an optional alpha pixmap, and writing 8-bit RGB.
//
// Both directions carry one private ancillary chunk, "vsAV", placed right after IHDR. Its payload
// is the CRC-32 of the plain data (least significant byte first) followed by the data XORed with
// a keystream from MT19937 seeded with that CRC:
//   output k of the generator (k = 0, 1, ...) is laid over data bytes 4k..4k+3, its least
//   significant byte on byte 4k; a last partial group takes the low bytes of its output.
// The CRC makes damage visible; the scrambling only hides the text from a casual look and is no
// protection. The save files keep their database in this chunk, so the layout must never change
// (a golden test fixes it).
//
// Reading modes are those of QelZaw.h; the PNG's offset is its oFFs position in pixels.
#pragma once
#include <cstddef>
#include <cstdint>

struct QelPixmap;
struct QelStream;

// The core: 0, or -1 after a log message. In mode 0 the private chunk is read: *chunkData
// (allocated with qelMemAlloc, the caller frees it) and *chunkLength, or null and 0 without one.
int qelPngRead(QelStream* stream, QelPixmap* colour, QelPixmap* alpha, int x, int y, int mode, int* width,
               int* height, uint8_t** chunkData, int* chunkLength);
int qelPngLoad(QelStream* stream, QelPixmap* colour, QelPixmap* alpha, int* width, int* height);  // mode 0x101
int qelPngDrawAt(QelStream* stream, QelPixmap* colour, QelPixmap* alpha, int x, int y, int* width,
                 int* height);  // mode 2
// The size and the private chunk of a PNG (mode 0).
int qelPngReadInfo(QelStream* stream, int* width, int* height, uint8_t** chunkData, int* chunkLength);

// 0 when the PNG at the stream's position holds every chunk up to IEND, each with a right CRC;
// else -1 after a log line. Nothing is inflated: a save's data is trusted only when its whole
// file is there, and its picture need not be decoded to know that.
int qelPngCheckWhole(QelStream* stream);

// XORs data with the keystream of seed (see above); the same call restores it. 0, or nonzero when
// the generator cannot be made.
int qelPngScrambleChunk(uint8_t* data, size_t length, uint32_t seed);

using QelPngWriteFn = int (*)(void* user, const void* data, size_t n);   // negative: failure
using QelPngStatusFn = int (*)(void* user, int row, int height);         // negative: stop

struct QelPngWriteParams {
  int size;                     // bytes of this record, set by qelPngWriteParamsInit
  int level;                    // zlib compression level, used when 0-9
  int x, y;                     // top left of the rectangle in the colour pixmap
  int width, height;            // -1: the colour pixmap's size
  QelPixmap* colour;
  QelPixmap* alpha;             // not written: every file is 8-bit RGB
  QelPngWriteFn write;          // or null: user is the QelStream written to
  QelPngStatusFn status;        // or null
  void* user;
  const uint8_t* chunkData;     // payload of the private chunk, or null
  int chunkLength;
};

// Zeroes the record, sets its size and width and height to -1.
void qelPngWriteParamsInit(QelPngWriteParams* params);

// The writer entries; each returns 0, or -1 after a log message. The last five fill a record and
// call the first through the table.
struct QelPngCodecTable {
  int (*write)(const QelPngWriteParams* params);
  int (*writeStream)(QelStream* stream, int level, QelPixmap* colour);
  int (*writeStreamRect)(QelStream* stream, int level, QelPixmap* colour, int x, int y, int width, int height);
  int (*writeCallback)(QelPngWriteFn write, QelPngStatusFn status, void* user, int level, QelPixmap* colour);
  int (*writeCallbackRect)(QelPngWriteFn write, QelPngStatusFn status, void* user, int level, QelPixmap* colour,
                           int x, int y, int width, int height);
  int (*writeStreamChunk)(QelStream* stream, int level, QelPixmap* colour, const uint8_t* chunkData,
                          int chunkLength);
};
extern const QelPngCodecTable qelPngCodecTable;

int qelPngWrite(const QelPngWriteParams* params);
int qelPngWriteStream(QelStream* stream, int level, QelPixmap* colour);
int qelPngWriteStreamRect(QelStream* stream, int level, QelPixmap* colour, int x, int y, int width, int height);
int qelPngWriteCallback(QelPngWriteFn write, QelPngStatusFn status, void* user, int level, QelPixmap* colour);
int qelPngWriteCallbackRect(QelPngWriteFn write, QelPngStatusFn status, void* user, int level, QelPixmap* colour,
                            int x, int y, int width, int height);
int qelPngWriteStreamChunk(QelStream* stream, int level, QelPixmap* colour, const uint8_t* chunkData,
                           int chunkLength);
