// Font records: set-up on a shared face, drawing and measuring one character, the grey table and
// the CP932 text walk.
//
// A font keeps its glyph cache across set-ups: entries carry the face id and size they were made
// for, so returning to an earlier size finds its glyphs again.
#include "platform/font/QelFont.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/blit/QelBlit.h"
#include "platform/font/font_internal.h"
#include "platform/log/QelLog.h"
#include "platform/pixmap/QelPixmap.h"
#include "platform/util/QelCp932.h"
#include "platform/util/QelMem.h"

uint8_t gQelFontGrey[256];
uint8_t gQelFontCoverage[256];

namespace {

// The face every font gets unless it names one: the proportional Gothic of the system.
const char kDefaultFace[] = "ＭＳ Ｐゴシック";

// Copies CP932 text into the 32-byte face field: at most 31 bytes, never half a character.
void setFaceName(QelFont* font, std::string_view name) {
  size_t n = qelCp932CutLength(name, std::min<size_t>(name.size(), sizeof font->faceName - 1));
  std::memcpy(font->faceName, name.data(), n);
  font->faceName[n] = 0;
}

// The face of a set-up in CP932. UTF-16 faces are read byte by byte (little-endian units), since
// they may sit at any address in a copied face buffer.
std::string faceText(int flags, const void* face) {
  int kind = flags & 0xFF;
  if (!face || (kind != QEL_FONT_FACE_TEXT && kind != QEL_FONT_FACE_UTF16)) return kDefaultFace;
  if (kind == QEL_FONT_FACE_TEXT) {
    const char* text = static_cast<const char*>(face);
    return std::string(text, strnlen(text, 64));
  }
  const auto* bytes = static_cast<const unsigned char*>(face);
  std::u16string units;
  for (size_t i = 0; i < 64; ++i) {
    char16_t u = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    if (!u) break;
    units.push_back(u);
  }
  return qelUtf16ToCp932(units);
}

void closeDriver(QelFont* font) {
  qelFontPrepareDone(font);
  qelMemFree(font->cell);
  font->cell = nullptr;
  font->cellSize = 0;
  if (font->ftSize) FT_Done_Size(font->ftSize);
  font->ftSize = nullptr;
  font->driver = nullptr;
}

}  // namespace

void qelFontBuildGreyTable() {
  for (int i = 0; i < 256; ++i) gQelFontGrey[i] = static_cast<uint8_t>(i < 64 ? (i << 1) | (i >> 5) : 128);
  for (int v = 0; v < 256; ++v) gQelFontCoverage[v] = gQelFontGrey[(v * 64 + 127) / 255];
}

bool qelFontIsControl(int code) { return (code >= 0 && code < 0x20) || code == 0x7F; }

int qelFontMissingAdvance(const QelFont* font, int code) {
  if (qelFontIsControl(code)) return 0;
  return code > 0xFF ? font->size : font->size / 2;
}

QelFont* qelFontCreate(int size, int flags, const void* face) {
  auto* font = static_cast<QelFont*>(qelMemAllocZero(sizeof(QelFont)));
  if (!font) return nullptr;
  font->buckets = font->bucketHeads;
  font->faceId = -1;
  if (qelFontSetup(font, size, flags, face) < 0) {
    qelFontDestroy(font);
    return nullptr;
  }
  return font;
}

int qelFontSetup(QelFont* font, int size, int flags, const void* face) {
  if (!font) return -1;
  closeDriver(font);
  if (!gQelFontGrey[64]) qelFontBuildGreyTable();
  std::string previous = font->faceName;
  setFaceName(font, faceText(flags, face));
  font->driverChoice = (flags & QEL_FONT_BINARY) ? QEL_FONT_DRIVER_BINARY : QEL_FONT_DRIVER_OUTLINE;
  if (size > kQelFontMaxSize) {
    qelLogPrintfLevel1("font: size %d is larger than a screen shows, drawn at %d\n", size, kQelFontMaxSize);
    size = kQelFontMaxSize;
  }
  font->size = size;
  font->faceId = qelFontFaceLookup(font->faceName);
  // Unlisted faces share the id -1, so glyphs of another unlisted face must not be found again.
  if (font->faceId < 0 && previous != font->faceName) qelFontCacheDropFace(font, -1);
  if (size <= 0) return -1;

  QelFontFace* opened = qelFontFaceOpen(font->faceName);
  if (!opened) {
    qelLogPrintfLevel1("font: no face can be opened for %s\n", font->faceName);
    return -1;
  }
  qelFontFaceRelease(font->face);   // after the open, so a shared face is not closed and reopened
  font->face = opened;
  FT_Face ft = opened->ft;
  if (FT_New_Size(ft, &font->ftSize) != 0) {
    font->ftSize = nullptr;
    return -1;
  }
  FT_Activate_Size(font->ftSize);
  if (FT_Set_Pixel_Sizes(ft, 0, static_cast<FT_UInt>(size)) != 0) {
    qelLogPrintfLevel1("font: %s has no size %d\n", font->faceName, size);
    closeDriver(font);
    return -1;
  }
  font->ascent = static_cast<int>((ft->size->metrics.ascender + 32) >> 6);
  font->descent = static_cast<int>((-ft->size->metrics.descender + 32) >> 6);
  const QelFontDriver* driver =
      font->driverChoice == QEL_FONT_DRIVER_BINARY ? &gQelFontBinaryDriver : &gQelFontOutlineDriver;
  if (driver->open(font) < 0) {
    closeDriver(font);
    return -1;
  }
  font->driver = driver;
  return 0;
}

void qelFontDestroy(QelFont* font) {
  if (!font) return;
  closeDriver(font);
  qelFontFaceRelease(font->face);
  qelFontCacheClear(font);
  qelMemFree(font);
}

int qelFontDrawChar(QelFont* font, QelPixmap* colour, QelPixmap* alpha, uint32_t rgb, int x, int y, int code) {
  if (!font || !font->driver) return 0;
  const QelGlyph* g = font->driver->getGlyph(font, code);
  if (!g) return font->driver->charWidth(font, code);
  font->driver->drawGlyph(g, colour, alpha, rgb, x, y);
  int advance = g->advance;
  font->driver->releaseGlyph(font, g);
  return advance;
}

int qelFontCharWidth(QelFont* font, int code) {
  if (!font || !font->driver) return 0;
  return font->driver->charWidth(font, code);
}

int qelFontSize(const QelFont* font) { return font && font->driver ? font->size : 0; }
int qelFontFaceIdOf(const QelFont* font) { return font ? font->faceId : -1; }

int qelTextNextChar(const char** cursor, int mode) {
  const auto* p = reinterpret_cast<const unsigned char*>(*cursor);
  int c = p[0];
  if (!c) return 0;
  bool lead = mode == 2 ? c >= 0x80 : qelCp932IsLead(static_cast<unsigned char>(c));
  if (!lead) {
    *cursor += 1;
    return c;
  }
  if (!p[1]) {
    *cursor += 1;
    return c << 8;
  }
  *cursor += 2;
  return (c << 8) | p[1];
}
