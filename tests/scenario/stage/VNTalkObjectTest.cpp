// A talking stage object's message window: linked by textSet, shown, hidden and cleared through the
// stage, which learns of each visible change.
#include <gtest/gtest.h>

#include <utility>

#include "presentation/widget/VNMessageWindow.h"
#include "tests/scenario/stage/StageFixture.h"
#include "tests/scenario/stage/Talker.h"
#include "tests/engine/ScriptGlobal.h"

namespace {

using A = ScriptArgs;

class TalkObjectTest : public StageFixture {
 protected:
  void invoke(VNObject* o, int id, std::vector<A::Arg> args = {}, bool seeking = false) {
    StageCaller c(std::move(args));
    c.seeking = seeking;
    o->invoke(&c, id);
  }
};

class WindowArg : public StageCaller {
 public:
  explicit WindowArg(VNObject* window) : window_(window) {}
  int argCount() override { return 1; }
  int argType(int) override { return ARG_OBJECT; }
  VNObject* argObject(int index) override { return index == 0 ? window_ : nullptr; }

 private:
  VNObject* window_;
};

TEST_F(TalkObjectTest, TheMessageWindowIsShownHiddenAndClearedThroughTheStage) {
  openStage();
  auto* talker = new Talker(engine_.get(), env_);
  auto* window = new VNMessageWindow(engine_.get(), nullptr);
  WindowArg set(window);
  talker->invoke(&set, VNTalkObject::METHOD_TEXT_SET);
  EXPECT_EQ(talker->getMessageWindow(), window);
  window->release();  // the talker holds it now
  EXPECT_TRUE(talker->isTextHidden());
  EXPECT_FALSE(talker->isTextShown());

  invoke(talker, VNTalkObject::METHOD_TEXT_SHOW);
  EXPECT_TRUE(window->isShown());
  EXPECT_TRUE(env_->stageChanged());
  env_->clearStageChanged();
  ASSERT_FALSE(env_->stageChanged());
  invoke(talker, VNTalkObject::METHOD_TEXT_SHOW);
  EXPECT_FALSE(env_->stageChanged()) << "already shown: nothing changed";

  invoke(talker, VNTalkObject::METHOD_TEXT_CLEAR, {}, /*seeking=*/true);
  EXPECT_FALSE(env_->stageChanged()) << "a seeking caller clears nothing";
  invoke(talker, VNTalkObject::METHOD_TEXT_CLEAR);
  EXPECT_TRUE(env_->stageChanged());

  invoke(talker, VNTalkObject::METHOD_TEXT_HIDE);
  EXPECT_FALSE(window->isShown());
  EXPECT_TRUE(talker->isTextHidden());

  // Anything that is not a message window clears the link.
  WindowArg other(env_);
  talker->invoke(&other, VNTalkObject::METHOD_TEXT_SET);
  EXPECT_EQ(talker->getMessageWindow(), nullptr);
  EXPECT_FALSE(talker->isTextHidden());
  talker->release();
}

// The script names of the window methods, on the stage's own window: shown and hidden by name;
// textClear clears the text at once by default and, with false, only marks the clear for later.
TEST_F(TalkObjectTest, TheWindowMethodsByTheirScriptNames) {
  openStage();
  auto* window = new VNMessageWindow(engine_.get(), nullptr);
  WindowArg set(window);
  env_->invoke(&set, VNTalkObject::METHOD_TEXT_SET);
  window->release();  // the stage holds it
  struct Case {
    const char* method;
    bool shown;
  } shows[] = {{"textShow", true}, {"textHide", false}, {"テキスト出", true}, {"テキスト隠", false}};
  for (const Case& c : shows) {
    SCOPED_TRACE(c.method);
    env_->clearStageChanged();
    call(env_, c.method);
    EXPECT_EQ(window->isShown(), c.shown);
    EXPECT_TRUE(env_->stageChanged());
  }

  call(env_, "textShow");
  window->puts(0, 0, "abc", 0);
  ASSERT_FALSE(window->lines().empty());
  call(env_, "textClear", {A::b(false)});
  EXPECT_TRUE(window->pendingClear());
  EXPECT_FALSE(window->lines().empty());
  call(env_, "テキスト消");
  EXPECT_FALSE(window->pendingClear());
  EXPECT_TRUE(window->lines().empty());
}

// The stage hides its speaker's window for a while (a scene change, a voice heard without it) and
// shows it again as play goes on: the window answers its own press script and its frame button's
// command script as before, however often that happens.
TEST_F(TalkObjectTest, AWindowTheStageHidAndShowedAgainKeepsItsScripts) {
  openStage();
  engine_->scripting()->setGlobalObject("env", env_);
  lua("log = ''\n"
      "m = engine.createObject('MessageWindow', 100, 400, 400, 120, 16, 16, 16, 16, 10)\n"
      "m.setBackground(0xFF0000, 255)\n"
      "m.addEventScript(MOUSE_PRESS, function() log = log .. 'window;' end)\n"
      "b = engine.createObject('Button', 450, 410, 0, 5, 40, 20, 0xFFFFFF, 255)\n"
      "m.entryButton(b)\n"
      "b.addEventScript(COMMAND, function(name) log = log .. name .. ';' end)\n"
      "env.textSet(m)\n");
  const auto input = [&](int type, int x, int y, int button) {
    engine_->handleInput(InputEvent{type, 0, button, x, y, 0, {}});
  };
  const auto pressAll = [&] {
    lua("log = ''");
    for (auto [x, y] : {std::pair{200, 450}, std::pair{460, 415}}) {
      input(MOUSE_MOVE, x, y, 0);
      input(MOUSE_PRESS, x, y, MOUSE_LEFT);
      input(MOUSE_RELEASE, x, y, MOUSE_LEFT);
    }
    input(MOUSE_MOVE, 700, 100, 0);
    tick(*engine_, 0);
    return scriptGlobal(*engine_, "log");
  };
  call(env_, "textShow");
  const std::string before = pressAll();
  ASSERT_EQ(before, "window;enter;press;release;leave;");
  for (auto [hide, show] : {std::pair{"textHide", "textShow"}, std::pair{"テキスト隠", "テキスト出"},
                            std::pair{"textHide", "textShow"}}) {
    call(env_, hide);
    call(env_, show);
    EXPECT_EQ(pressAll(), before) << "after " << hide << " and " << show;
  }
  lua("m = nil; b = nil; env = nil; collectgarbage()");
}

}  // namespace
