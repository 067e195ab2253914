// The text context writing into a real text layer: layout, pixels, clear and the waiting cursor.
#include "platform/font/QelFont.h"
#include "presentation/text/VNTextContext.h"
#include "presentation/text/VNTextLayer.h"
#include "tests/common/LogCapture.h"
#include "tests/common/QelTestFont.h"
#include "tests/presentation/DisplayFixture.h"

namespace {

class TextLayerContextTest : public QelTestFontSuite<DisplayFixture> {
 protected:
  void SetUp() override {
    DisplayFixture::SetUp();
    qelFontModuleStart();
    open();
  }
  void TearDown() override {
    DisplayFixture::TearDown();
    qelFontModuleStop();
  }
};

TEST_F(TextLayerContextTest, AContextWritesShiftJisTextIntoTheLayerToExactPixels) {
  lua("t = engine.createObject('TextLayer', 0, 0, 400, 200)\n"
      "t.setFont('QelBox', 1); t.show(true)\n"
      "c = t.getContext()\n"
      "c.write('あア', true)\n");
  auto* t = dynamic_cast<VNTextLayer*>(engine_->scripting()->getGlobalObject("t"));
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->contexts().size(), 1u);
  ASSERT_EQ(t->lines().size(), 1u);
  EXPECT_EQ(t->lines()[0]->width, 48);
  frame();
  EXPECT_EQ(shown(16 + 3, 16 + 3), 0xFFFFFFu);
  EXPECT_EQ(shown(16 + 2, 16 + 3), 0u);
  EXPECT_EQ(shown(16 + 24 + 3, 16 + 3), 0xFFFFFFu);
  EXPECT_EQ(shown(16 + 24 + 10, 16 + 10), 0u);  // the katakana's hole
  lua("t.clear(); c.write('い', true)");
  ASSERT_EQ(t->lines().size(), 1u);
  EXPECT_EQ(t->lines()[0]->x, 0);
  EXPECT_EQ(t->lines()[0]->y, 0);
  frame();
  EXPECT_EQ(shown(16 + 24 + 3, 16 + 3), 0u);
  // The waiting cursor is placed behind the text by the last writing context.
  t->showCursor(true);
  tick(*engine_, 34);
  EXPECT_EQ(t->cursorX(), 24);
  EXPECT_EQ(t->cursorY(), 16);
  lua("c = nil; t = nil; collectgarbage()");
}

// A size far past the screen in the markup is drawn at the largest size a font is made at, with a
// line in the log, by both kinds of glyphs: the character covers the screen from its cell's corner.
TEST_F(TextLayerContextTest, AHugeSizeInTheMarkupIsDrawnAtTheLargestFontSize) {
  for (int flags : {1, 0}) {  // anti-aliased outline and two-level glyphs
    SCOPED_TRACE(flags);
    LogCapture log;
    lua("t = engine.createObject('TextLayer', 0, 0, 800, 600, 0)\n"
        "t.setFont('QelBox', " + std::to_string(flags) + "); t.show(true)\n"
        "c = t.getContext()\n"
        "c.write('\\\\s99999999あ', true)\n");
    auto* t = dynamic_cast<VNTextLayer*>(engine_->scripting()->getGlobalObject("t"));
    ASSERT_NE(t, nullptr);
    ASSERT_FALSE(t->lines().empty());
    EXPECT_EQ(t->lines()[0]->size, 23999999);
    EXPECT_NE(log.text().find("font: size 23999999 is larger than a screen shows, drawn at 4096"), std::string::npos);
    frame();
    // QelBox draws a hiragana as the box 3/24 .. 21/24 of its cell: from 512 on at 4096.
    EXPECT_EQ(shown(600, 550), 0xFFFFFFu);
    EXPECT_EQ(shown(500, 550), 0u);
    lua("c = nil; t = nil; collectgarbage()");
    frame();
  }
}

}  // namespace
