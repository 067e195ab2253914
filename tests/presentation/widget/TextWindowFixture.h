// What the text, message and select window tests share: the widget fixture with the display open,
// the fixed-metric test font as the player's font setting (so reconfig picks it), and a blue
// screen behind everything.
#pragma once
#include "tests/common/QelTestFont.h"
#include "tests/presentation/widget/WidgetFixture.h"

class TextWindowFixture : public QelTestFontSuite<WidgetFixture> {
 protected:
  void SetUp() override {
    WidgetFixture::SetUp();
    open();
    engine_->settings().fontFace = "QelBox";
    engine_->settings().textMethod = 1;
    ColourLayer* bg = layer(800, 600, 0x0000FF);
    bg->storeLevel(50, 0);
    bg->show();
  }
};
