// A headless game driven by Lua: a message window with a name plate and a face speaks marked-up
// text, the display mode hides and restores it, and a select window takes a choice by the keys and
// by the mouse. What the screen shows and the commands the script receives are checked.
#include <filesystem>
#include <fstream>

#include "presentation/widget/VNMessageWindow.h"
#include "presentation/widget/VNSelectWindow.h"
#include "tests/common/QelTestFont.h"
#include "tests/platform/FileTestTree.h"
#include "tests/presentation/image/ImageTestGame.h"
#include "tests/presentation/widget/WidgetFixture.h"

namespace {

class WindowScriptTest : public QelTestFontSuite<WidgetFixture> {
 protected:
  template <class T>
  T* global(const char* name) {
    return dynamic_cast<T*>(engine_->scripting()->getGlobalObject(name));
  }
};

TEST_F(WindowScriptTest, ScriptsSpeakThroughAMessageWindowAndChooseInASelectWindow) {
  std::filesystem::create_directories(game_ + "/cg");
  std::ofstream(game_ + "/cg/face_a.png", std::ios::binary) << solidPng(32, 32, 0x00FF00);
  FileModuleScope files(game_);
  open();
  engine_->settings().fontFace = "QelBox";
  engine_->settings().textMethod = 1;

  lua("bg = engine.createObject('Layer', 0, 0, 800, 600, false); bg.draw(0x000080, 255, true); bg.setLevel(100)\n"
      "msg = engine.createObject('MessageWindow', 100, 400, 400, 120, 16, 16, 16, 16, 10)\n"
      "msg.setBackground(0x400000, 255)\n"
      "plate = engine.createObject('TextWindow', 100, 350, 120, 40, 8)\n"
      "plate.setFont('QelBox', 1)\n"
      "plate.setBackground(0x004040, 255)\n"
      "face = engine.createObject('Layer', 600, 300, 32, 32)\n"
      "msg.setNameFace(plate, face)\n"
      "msg.show(true)\n"
      "c = msg.getContext()\n"
      "c.write('あ\\\\c16711680ア', true)\n");
  auto* msg = global<VNMessageWindow>("msg");
  ASSERT_NE(msg, nullptr);
  // The stage gives the speaker's name and face, as a character does.
  msg->setName("ゆき");
  msg->setFace("face_a");
  frame();
  EXPECT_EQ(shown(116 + 3, 416 + 3), 0xFFFFFFu);        // "あ" in the layer colour
  EXPECT_EQ(shown(116 + 24 + 3, 416 + 3), 0xFF0000u);   // "ア" in the colour of the markup
  EXPECT_EQ(shown(116 + 24 + 10, 416 + 10), 0x400000u); // its hole shows the window's background
  EXPECT_EQ(shown(108 + 28 + 3, 358 + 3), 0xFFFFFFu);   // the name, centred on the plate
  EXPECT_EQ(shown(108 + 2, 358 + 3), 0x004040u);
  EXPECT_EQ(shown(610, 310), 0x00FF00u);                // the face

  lua("engine.setDispMode(true)");
  frame();
  for (auto [x, y] : {std::pair{119, 419}, {139, 361}, {610, 310}}) EXPECT_EQ(shown(x, y), 0x000080u) << x << "," << y;
  lua("engine.setDispMode(false)");
  frame();
  EXPECT_EQ(shown(116 + 24 + 3, 416 + 3), 0xFF0000u);
  EXPECT_EQ(shown(139, 361), 0xFFFFFFu);
  EXPECT_EQ(shown(610, 310), 0x00FF00u);

  // The choice: three entries, the second one taken by the keys, the third by the mouse.
  lua("selectWin = engine.createObject('SelectWindow', 200, 100, 300, 200, 16, 16, 16, 16, 5, false, false, false, "
      "true)\n"
      "selectWin.setSelectCursor(0x00FF00, 255)\n"
      "selectWin.entrySelect(-1, -1, 'あい', 1)\n"
      "selectWin.entrySelect(-1, -1, 'うえ', 2)\n"
      "selectWin.entrySelect(-1, -1, 'おか', 3)\n"
      "got = ''\n"
      "selectWin.addScript('select', function(param, value) got = got .. 'select:' .. param .. ':' .. value .. ' ' "
      "end)\n"
      "selectWin.addScript('cancel', function(param, value) got = got .. 'cancel:' .. param .. ':' .. value .. ' ' "
      "end)\n"
      "selectWin.show(true)\n"
      "selectWin.getFocus()\n");
  auto* sel = global<VNSelectWindow>("selectWin");
  ASSERT_NE(sel, nullptr);
  key(KEY_DOWN);
  key(KEY_DOWN);
  frame();
  const int ex = 200 + 16 + 110, ey = 100 + 16;
  EXPECT_EQ(shown(ex + 3, ey + 33 + 3), 0xFF0000u);  // the highlighted entry's text
  EXPECT_EQ(shown(ex - 2, ey + 33 - 2), 0x00FF00u);  // its box
  EXPECT_EQ(shown(ex - 2, ey - 2), 0x000080u);
  key(KEY_RETURN);
  tick(*engine_, 0);
  mouse(MOUSE_MOVE, ex + 10, ey + 66 + 10);
  frame();
  EXPECT_EQ(shown(ex + 3, ey + 66 + 3), 0xFF0000u);
  EXPECT_EQ(shown(ex + 3, ey + 33 + 3), 0xFFFFFFu);
  EXPECT_EQ(shown(ex - 2, ey + 33 - 2), 0x000080u);
  click(ex + 10, ey + 66 + 10);
  tick(*engine_, 0);
  key(KEY_ESCAPE);
  tick(*engine_, 0);
  EXPECT_EQ(scriptGlobal(*engine_, "got"), "select:1:2 select:1:3 cancel:1:0 ");

  lua("msg = nil; plate = nil; face = nil; selectWin = nil; c = nil; bg = nil; collectgarbage()");
}

}  // namespace
