// Fonts: one face at one pixel size, rendering CP932 characters into coverage bitmaps.
//
// A font draws through one of two drivers. The outline driver renders anti-aliased glyphs with
// FreeType, reduces their coverage to the 65 levels of an 8-bit grey outline and then maps them to
// the library's 0..128 alpha through the grey table. The binary driver renders each character
// into one square cell with coverage 0 or 128. Both keep their glyphs in a per-font LRU cache.
//
// Face names are CP932 text. The Japanese system face names that game data asks for map to the
// IPA faces; other names go to fontconfig, which substitutes when the face is not installed.
#pragma once
#include <cstdint>

struct QelFont;
struct QelPixmap;

// What a driver returns for one character.
struct QelGlyph {
  int width, height;     // pixels of the coverage bitmap
  int stride;            // bytes per coverage row
  int originX, originY;  // offset of the bitmap's top-left from the drawing position (cell top-left)
  int advance;           // pixels the pen moves right
  uint8_t* bits;         // one byte per pixel, 0..128
};

enum : int {
  QEL_FONT_FACE_TEXT = 1,      // flags low byte: the face is CP932 text
  QEL_FONT_FACE_UTF16 = 2,     // flags low byte: the face is UTF-16 text
  QEL_FONT_BINARY = 0x100,     // the binary (two-level) driver
  QEL_FONT_DRIVER_BINARY = 256,
  QEL_FONT_DRIVER_OUTLINE = 0,
};

// The largest pixel size a font is made at: a character that size is already taller than any
// screen shows whole (and its two-level cell, a square of that side, stays a few MiB). A larger
// size is drawn at this one, with a line in the log.
constexpr int kQelFontMaxSize = 4096;

// flags: low byte = kind of face (above; anything else = the default face), 0x100 = binary driver.
// face: NUL-terminated CP932 text or NUL-terminated UTF-16 units, by the kind.
QelFont* qelFontCreate(int size, int flags, const void* face);   // null when the face cannot be opened
int qelFontSetup(QelFont* font, int size, int flags, const void* face);   // 0 or -1
void qelFontDestroy(QelFont* font);                               // null allowed

// Draws one character with its cell's top-left at (x, y): the colour goes through the glyph's
// coverage into colour and the coverage into alpha (8-bit). Returns the advance; 0 for a null font.
int qelFontDrawChar(QelFont* font, QelPixmap* colour, QelPixmap* alpha, uint32_t rgb, int x, int y, int code);
int qelFontCharWidth(QelFont* font, int code);   // advance; 0 for a null font
int qelFontSize(const QelFont* font);            // pixel size; 0 when the last set-up failed
int qelFontFaceIdOf(const QelFont* font);        // -1 when the face is not in the face list

// Next character of CP932 text: 0 at the terminator (cursor unchanged). Mode 2 pairs every byte
// >= 0x80 with the next; other modes pair the CP932 lead bytes. A lead byte before the terminator
// is returned as lead * 256 and consumes one byte.
int qelTextNextChar(const char** cursor, int mode);

// Face list and tables; the font module's start and stop. The start has fontconfig read its
// configuration on a thread of its own, while the program goes on starting; the stop waits for it.
int qelFontModuleStart();
void qelFontModuleStop();
// Fontconfig, started: waits for the start-up thread when it still runs. Every use of fontconfig
// goes through it; true when fontconfig could start.
bool qelFontConfigReady();
int qelFontFaceLookup(const char* name);   // id of a listed face (moved to the front), else -1
// The system face name (CP932) that game data uses for an installed fontconfig family (UTF-8)
// standing in for it, or null when the family stands in for none.
const char* qelFontSystemFaceOf(const char* family);

// Makes a font file known under a face name ahead of fontconfig and lists the name. Tests use it
// for a generated font with fixed metrics. 0, or -1 for null arguments.
int qelFontAddFaceFile(const char* name, const char* path);
