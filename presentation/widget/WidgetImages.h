// Pictures the widgets make themselves: solid colour images and the dimmed look of a disabled
// button.
#pragma once
#include <cstdint>

struct ImageBuffer;

// A width x height picture of one colour (0xRRGGBB) with an alpha plane of one value (0-255, kept
// on the 0..128 scale), as a buffer; null for a side below 1 or above the layers' limit.
ImageBuffer* vnWidgetSolidImage(int width, int height, uint32_t colour, int alpha);
class ImageSource;
class VNEngine;

// The still picture called name, as a new reference, through the layers' image lookup; null when
// there is none. A test may put its own lookup in front (null puts the layers' one back).
ImageBuffer* vnWidgetLookUpImage(VNEngine* engine, const char* name);
using VNWidgetImageLookUp = ImageBuffer* (*)(VNEngine* engine, const char* name);
void vnWidgetSetImageLookUp(VNWidgetImageLookUp lookUp);
// The whole lookup of name (an image file, an Image row or an animation) as a new source; null when
// nothing matches. A test's lookup, when set, gives still pictures only.
ImageSource* vnWidgetLookUpSource(VNEngine* engine, const char* name);

// Draws src onto dst stretched along one axis in three slices: the first half of the image as it
// is, its middle row or column repeated, and the rest flush with the far end; across the axis the
// image keeps its own size. Every copy is clipped to dst.
void vnWidgetStretchImage(ImageBuffer* dst, const ImageBuffer* src, bool vertical);
