// The "zaw" image format: a 64-byte little-endian header and one zlib stream of raw rows.
//
//   0  4  magic "ZAW" and a NUL byte
//   4  4  CRC-32 of the 64 header bytes with these four set to 0
//   8  4  body length in bytes
//   12 1  flags: bit 0 three colour bytes R, G, B per pixel (else one grey byte); bit 1 one alpha
//         byte (0..128, used as stored) after the colour bytes
//   13 2  reserved
//   15 1  must be 0
//   16 4  width, 20 4 height (both above 0)
//   24 4  x offset, 28 4 y offset (signed)
//   32 32 reserved
//
// The body inflates to the rows top to bottom, width * (colour + alpha bytes) each, with no
// filter byte. A body shorter than its rows draws the rows it holds.
//
// Reading modes (the low byte): 0 the header only, 1 copy into the targets, 2 alpha-blend onto
// them; bit 0x100 first sizes the targets to the image (clamped to their capacity) and places the
// image at (x, y), otherwise the header's offsets are added to (x, y).
#pragma once
#include <cstdint>

struct QelPixmap;
struct QelStream;

enum : int {
  QEL_CODEC_INFO = 0,
  QEL_CODEC_COPY = 1,
  QEL_CODEC_BLEND = 2,
  QEL_CODEC_SIZE_TARGETS = 0x100,
};

enum : uint8_t { QEL_ZAW_RGB = 1, QEL_ZAW_ALPHA = 2 };

struct QelZawHeader {
  int width;
  int height;
  uint32_t bodyLength;
  uint8_t flags;     // QEL_ZAW_RGB | QEL_ZAW_ALPHA
  int x, y;          // the image's own offset
};

// Parses 64 header bytes; false for a wrong magic or CRC, a nonzero byte 15, a side below 1, or
// a picture too large to decode (logged).
bool qelZawParseHeader(const uint8_t bytes[64], QelZawHeader* header);
// Reads and parses the header at the stream's position and puts the stream back where it was.
bool qelZawReadHeader(QelStream* stream, QelZawHeader* header);

// True for a valid zaw header; reports its size and leaves the stream where it was.
bool qelZawGetSize(QelStream* stream, int* width, int* height);
// The core: 0, or -1 when the header is not valid. width and height (may be null) receive the
// image size. Without a colour target, or in mode 0, nothing is drawn.
int qelZawRead(QelStream* stream, QelPixmap* colour, QelPixmap* alpha, int x, int y, int mode, int* width,
               int* height);
int qelZawLoad(QelStream* stream, QelPixmap* colour, QelPixmap* alpha, int* width, int* height);  // mode 0x101
int qelZawDrawAt(QelStream* stream, QelPixmap* colour, QelPixmap* alpha, int x, int y, int* width,
                 int* height);  // mode 2
