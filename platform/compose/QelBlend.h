// The 15 blend modes on one 0x??RRGGBB pixel, their 64 KiB channel tables, the per-pixel functions
// and the row functions of the fast compositor. Results match the integer formulas bit for bit;
// each channel is independent and the top byte of a result is the destination's.
#pragma once
#include <cstddef>
#include <cstdint>

enum QelBlendMode {
  LAYERTYPE_NORMAL = 0, LAYERTYPE_ADD, LAYERTYPE_SUBTRACT, LAYERTYPE_MULTIPLY, LAYERTYPE_SCREEN,
  LAYERTYPE_OVERLAY, LAYERTYPE_HARDLIGHT, LAYERTYPE_SOFTLIGHT, LAYERTYPE_COLORDODGE, LAYERTYPE_COLORBURN,
  LAYERTYPE_LIGHTEN, LAYERTYPE_DARKEN, LAYERTYPE_DIFFERENCE, LAYERTYPE_EXCLUSION, LAYERTYPE_MONOCHROME,
  QEL_BLEND_MODE_COUNT
};

// [table][d * 256 + s]: overlay, colour burn, screen, colour dodge, soft light, multiply, exclusion, hard light.
extern uint8_t qelBlendTables[8][65536];
// The same values in the order exclusion, overlay, soft light, hard light, colour burn, colour dodge.
extern uint8_t qelBlendMmxTables[6][65536];

using QelBlendPixelFn = uint32_t (*)(uint32_t source, uint32_t destination, int weight);
using QelBlendRowFn = void (*)(const uint8_t* src, const uint8_t* alpha, uint8_t* dst, ptrdiff_t srcSkip,
                               ptrdiff_t alphaSkip, ptrdiff_t dstSkip, int width, int height, int opacity);

extern QelBlendPixelFn qelBlendPixelOps[QEL_BLEND_MODE_COUNT];
// Entry variant * 15 + mode. Variants: 0 alpha and opacity < 128, 1 alpha at full opacity,
// 2 no alpha and opacity < 128, 3 no alpha at full opacity.
extern QelBlendRowFn qelBlendRowOps[4 * QEL_BLEND_MODE_COUNT];

void qelBlendInitTables();
// Fills the MMX-order tables from the plain ones, which qelBlendInitTables has filled.
void qelBlendInitMmxTables();

// The plain-profile and MMX-profile functions of one mode, for tests and the fast compositor.
QelBlendPixelFn qelBlendPlainPixel(int mode);
QelBlendPixelFn qelBlendMmxPixel(int mode);
