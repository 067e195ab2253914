// Levels a script gives at the ends of the int range: the parts a widget keeps a few levels from
// itself (a window's frame and buttons, a slide bar's knob, a text window's frame, name plate and
// face) stay in range, as near to their places as the range allows.
#include <algorithm>
#include <climits>
#include <initializer_list>

#include "presentation/widget/VNButton.h"
#include "presentation/widget/VNMessageWindow.h"
#include "presentation/widget/VNSlideBar.h"
#include "presentation/widget/VNWindow.h"
#include "tests/presentation/widget/WidgetFixture.h"

namespace {

class WidgetLevelRangeTest : public WidgetFixture {
 protected:
  template <class T>
  T* global(const char* name) {
    return dynamic_cast<T*>(engine_->scripting()->getGlobalObject(name));
  }
};

TEST_F(WidgetLevelRangeTest, LevelsPastTheIntRangeKeepEveryPartInRange) {
  open();
  lua("win = engine.createObject('Window', 10, 10, 200, 100, 10)\n"
      "win.setFrame('c8080FF_8x4', 'c8080FF_4x8')\n"
      "button = engine.createObject('Button', 20, 20, 0, 1, 50, 20, 0xFFFFFF, 255)\n"
      "win.entryButton(button)\n"
      "bar = engine.createObject('SlideBar', 20, 60, 100, 10, 0, 9)\n"
      "msg = engine.createObject('MessageWindow', 10, 300, 300, 100, 8, 8, 8, 8, 10)\n"
      "msg.setFrame('c8080FF_8x4', 'c8080FF_4x8')\n"
      "plate = engine.createObject('TextWindow', 10, 250, 100, 40, 8)\n"
      "face = engine.createObject('Layer', 400, 300, 32, 32)\n"
      "msg.setNameFace(plate, face)\n"
      "sel = engine.createObject('SelectWindow', 400, 10, 200, 100, 8, 8, 8, 8, 10)\n"
      "sel.setFrame('c8080FF_8x4', 'c8080FF_4x8')\n"
      "win.show(true); bar.show(true); msg.show(true); sel.show(true)\n");
  auto* win = global<VNWindow>("win");
  auto* button = global<VNButton>("button");
  auto* bar = global<VNSlideBar>("bar");
  auto* msg = global<VNMessageWindow>("msg");
  ASSERT_TRUE(win && button && bar && msg && global<VNLayerBase>("sel"));
  ASSERT_NE(win->frameLayer(), nullptr);
  ASSERT_NE(msg->frame()->frameLayer(), nullptr);

  // A level some steps from another, each step held in the int range.
  auto from = [](int level, std::initializer_list<int> steps) {
    long long at = level;
    for (int step : steps) at = std::clamp<long long>(at + step, INT_MIN, INT_MAX);
    return static_cast<int>(at);
  };
  struct Case {
    const char* level;  // as the script writes it
    int expected;       // the widget's: the nearest int
  };
  for (const Case& c : {Case{"-2147483649", INT_MIN}, Case{"2147483648", INT_MAX}, Case{"-1e300", INT_MIN}}) {
    SCOPED_TRACE(c.level);
    // The slide bar places its knob when its images are set.
    lua(std::string("for _, o in ipairs({win, bar, msg, sel}) do o.setLevel(") + c.level + ") end\n"
        "bar.setImage('c404040_100x10', 'cFFC000_10x10')\n");
    frame();
    const int level = c.expected;
    EXPECT_EQ(win->level(), level);
    EXPECT_EQ(win->frameLayer()->level(), from(level, {-2}));
    EXPECT_EQ(button->level(), from(level, {-3}));
    ASSERT_NE(bar->knobLayer(), nullptr);
    EXPECT_EQ(bar->knobLayer()->level(), from(level, {-1}));
    EXPECT_EQ(msg->level(), level);
    EXPECT_EQ(msg->frame()->level(), from(level, {1}));
    EXPECT_EQ(msg->frame()->frameLayer()->level(), from(level, {1, -2}));
    EXPECT_EQ(msg->nameWindow()->level(), from(level, {-4}));
    EXPECT_EQ(msg->faceLayer()->level(), from(level, {-1}));
  }
}

}  // namespace
