// Golden pictures for results that depend on trigonometry (rotated and zoomed layers): the test's
// picture is compared with tests/golden/NAME.png, one step per channel allowed. A missing golden
// (or VN_REGEN_GOLDEN=1) is written from the picture instead, for review before it is committed;
// on a mismatch the picture is written next to the build as NAME.actual.png.
#pragma once
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/pixmap/QelPixmap.h"

namespace golden {

// An image as packed 8-bit RGB, three bytes a pixel with no row padding; write, read and the
// comparison all index it this way.
struct Rgb {
  int width = 0, height = 0;
  std::vector<uint8_t> bytes;  // R, G, B rows
};

// Copies the width × height rectangle at (x, y), taking bits 16–23 as red, 8–15 as green and 0–7
// as blue; any higher bits are dropped.
inline Rgb fromPixmap(QelPixmap* p, int x, int y, int width, int height) {
  Rgb out{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};
  for (int j = 0; j < height; ++j)
    for (int i = 0; i < width; ++i) {
      const uint32_t v = p->ops->getPixel(p, x + i, y + j);
      uint8_t* o = &out.bytes[(static_cast<size_t>(j) * width + i) * 3];
      o[0] = uint8_t(v >> 16), o[1] = uint8_t(v >> 8), o[2] = uint8_t(v);
    }
  return out;
}

inline bool write(const std::string& path, const Rgb& img) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by longjmp back here, where the struct and file are released and false
  // is returned.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, img.width, img.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Each row begins width × 3 bytes after the one before, matching the packed layout.
  for (int y = 0; y < img.height; ++y) png_write_row(png, &img.bytes[static_cast<size_t>(y) * img.width * 3]);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // The result of fclose is returned, so a failed final flush counts as a failed write.
  return std::fclose(f) == 0;
}

inline bool read(const std::string& path, Rgb* out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  // Asking for PNG_FORMAT_RGB makes libpng convert any stored format to packed RGB, so the buffer
  // sized next matches Rgb's layout.
  image.format = PNG_FORMAT_RGB;
  out->width = static_cast<int>(image.width);
  out->height = static_cast<int>(image.height);
  out->bytes.resize(PNG_IMAGE_SIZE(image));
  // A row stride of 0 means the rows are packed.
  return png_image_finish_read(&image, nullptr, out->bytes.data(), 0, nullptr) != 0;
}

inline void expectMatches(const std::string& name, const Rgb& actual) {
  const std::string path = std::string(VN_SOURCE_DIR) + "/tests/golden/" + name + ".png";
  const char* regen = std::getenv("VN_REGEN_GOLDEN");
  // A regenerated golden is written and the test returns without comparing, so that run passes.
  if ((regen && *regen == '1') || !std::filesystem::exists(path)) {
    ASSERT_TRUE(write(path, actual)) << path;
    std::printf("wrote golden %s: review it before committing\n", path.c_str());
    return;
  }
  Rgb want;
  ASSERT_TRUE(read(path, &want)) << path;
  ASSERT_EQ(want.width, actual.width);
  ASSERT_EQ(want.height, actual.height);
  // A difference of one per channel is allowed. The first larger one writes the actual picture and
  // fails, and FAIL returns, so later pixels go unchecked.
  for (size_t i = 0; i < want.bytes.size(); ++i) {
    if (std::abs(int(want.bytes[i]) - int(actual.bytes[i])) > 1) {
      const size_t px = i / 3;
      write(std::string(VN_BINARY_DIR) + "/" + name + ".actual.png", actual);
      FAIL() << name << ": pixel (" << px % actual.width << ", " << px / actual.width << ") channel " << i % 3
             << " is " << int(actual.bytes[i]) << ", golden " << int(want.bytes[i]);
    }
  }
}

}  // namespace golden
