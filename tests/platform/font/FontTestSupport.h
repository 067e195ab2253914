// Shared set-up of the font tests: the module started once per test with the generated "QelBox"
// face known, fonts owned by the test, and coverage read-outs.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/blit/QelBpix.h"
#include "platform/font/QelFont.h"
#include "platform/font/font_internal.h"
#include "tests/common/QelTestFont.h"

class FontTest : public QelTestFontSuite<::testing::Test> {
 protected:
  void SetUp() override {
    qelBpixModuleStart();
    qelFontModuleStart();
  }
  void TearDown() override { qelFontModuleStop(); }

};

struct FontDeleter {
  void operator()(QelFont* f) const { qelFontDestroy(f); }
};
using FontPtr = std::unique_ptr<QelFont, FontDeleter>;

inline FontPtr makeFont(const char* face, int size, int flags = QEL_FONT_FACE_TEXT) {
  return FontPtr(qelFontCreate(size, flags, face));
}

inline int cacheEntries(const QelFont* f) {
  int n = 0;
  for (QelFontCacheEntry* e = f->lruHead; e; e = e->lruNext) ++n;
  return n;
}

inline bool cached(const QelFont* f, int code, int size) {
  for (QelFontCacheEntry* e = f->lruHead; e; e = e->lruNext) {
    if (e->code == code && e->size == size) return true;
  }
  return false;
}
