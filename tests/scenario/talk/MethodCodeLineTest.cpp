// Method-code lines on a headless stage: a scene's blobs select an env layer, draw, show and move
// it, and the screen shows each state; unknown methods, missing objects and a cut blob are
// reported with the scene and line and the scene goes on. The thread's argument answers for every
// stored argument type.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "engine/object/VNObject.h"
#include "presentation/widget/VNMessageWindow.h"
#include "scenario/scene/VNScenePlayer.h"
#include "scenario/stage/VNEnvLayer.h"
#include "scenario/stage/VNEnvironment.h"
#include "scenario/talk/VNMethodCode.h"
#include "tests/common/LogCapture.h"
#include "tests/scenario/scene/SceneDbFixture.h"
#include "tests/scenario/stage/EnvironmentFixture.h"
#include "tests/scenario/stage/Talker.h"

namespace {

constexpr uint32_t kMoon = 0xFFEE88;  // the Image row "moon", 64 x 64

// A scene without a predecessor starts on a reset stage, which lets go of every stage object:
// the moon is made again on the fresh stage.
class Stage : public VNEnvironment {
 public:
  using VNEnvironment::VNEnvironment;
  void reset() override {
    VNEnvironment::reset();
    objects_["moon"] = new VNEnvLayer(engine(), this, "nofile", 0, 100, 1, 0, 0, 0, 0, 8, 200, false);
  }
  void add(const std::string& name, VNEnvObject* object) { objects_[name] = object; }  // takes the reference
  void clearStageChanged() { stageChanged_ = false; }
};

// Atoms 1 moon, 2 draw, 3 show, 4 setOffset, 5 fly, 6 ghost.
// Line 0: [select moon][draw "moon"][show][end, change].
// Line 2: [select moon][setOffset -100 0][fly][end, change][select ghost][show][end].
// Line 4: [select moon][setOffset 0 -100][end, change][select moon][draw: an int cut short].
// Lines 1, 3 and 5 wait a second each.
const char kScene[] =
    "INSERT INTO AtomTable VALUES (1, 'moon'), (2, 'draw'), (3, 'show'), (4, 'setOffset'), (5, 'fly'),"
    "  (6, 'ghost');\n"
    "INSERT INTO scene VALUES (1, 0, 'stage', NULL, NULL);\n"
    "INSERT INTO line VALUES"
    "  (1, 0, 2, X'4000000001' || X'8100000002036D6F6F6E00' || X'8000000003' || X'20'),"
    "  (1, 1, 4, 'engine.wait(1000);'),"
    "  (1, 2, 2, X'4000000001' || X'8200000004' || X'02FFFFFF9C' || X'0200000000' || X'8000000005' || X'20'"
    "            || X'4000000006' || X'8000000003' || X'00'),"
    "  (1, 3, 4, 'engine.wait(1000);'),"
    "  (1, 4, 2, X'4000000001' || X'8200000004' || X'0200000000' || X'02FFFFFF9C' || X'20'"
    "            || X'4000000001' || X'810000000202FFFF'),"
    "  (1, 5, 4, 'engine.wait(1000);');\n";

class MethodCodeLineTest : public EnvironmentFixture {
 protected:
  void makeSceneDb(const std::string& sql) { makeSceneDbIn(dir_, game_, sql); }
  Stage* stage() {
    return makeEnvironment<Stage>();
  }
};

TEST_F(MethodCodeLineTest, LinesDrawShowAndMoveAStageObjectOnScreenAndReportBadItems) {
  makeSceneDb(kScene);
  Stage* env = stage();
  auto* player = new VNScenePlayer(engine_.get(), std::make_unique<CScene>(engine_.get(), env));
  LogCapture log;
  player->seekTo(1, 0, false);
  tick(*engine_, 34);
  tick(*engine_, 34);
  EXPECT_EQ(player->lineNo(), 1);
  EXPECT_EQ(shown(400, 300), kMoon);
  EXPECT_EQ(shown(400 - 100, 300), 0u);
  EXPECT_EQ(log.taken().find("不明なメソッド"), std::string::npos);

  tick(*engine_, 1000);
  tick(*engine_, 34);
  EXPECT_EQ(player->lineNo(), 3);
  EXPECT_EQ(shown(400, 300), 0u);
  EXPECT_EQ(shown(400 - 100, 300), kMoon);
  const std::string messages = log.taken();
  EXPECT_NE(messages.find("1:2 不明なメソッド:fly"), std::string::npos) << messages;
  EXPECT_NE(messages.find("1:2 指定されたオブジェクト ghost は存在しません"), std::string::npos) << messages;

  // The cut item is dropped with a message; the items before it still run.
  tick(*engine_, 1000);
  tick(*engine_, 34);
  EXPECT_EQ(player->lineNo(), 5);
  EXPECT_EQ(shown(400, 300 - 100), kMoon);
  EXPECT_EQ(shown(400 - 100, 300), 0u);
  const std::string cut = log.taken();
  EXPECT_NE(cut.find("1:4 method code of 34 bytes: the item at byte 26 runs past the end"), std::string::npos) << cut;
  player->stop();
  player->release();
}

// A select with the hide bit hides a shown message window through its talking object, so the
// stage learns of it and the update of type 7 (a 150 ms fade in the reference tables) runs and is
// waited for; a hidden window gives nothing to wait for.
TEST_F(MethodCodeLineTest, SelectWithTheHideBitHidesTheMessageWindowWithItsTransition) {
  makeSceneDb("INSERT INTO AtomTable VALUES (1, 'talker');\n");
  Stage* env = makeEnvironment<Stage>();
  CScene scene(engine_.get(), env);
  auto* talker = new Talker(engine_.get(), env);
  env->add("talker", talker);
  auto* window = new VNMessageWindow(engine_.get(), nullptr);
  talker->setMessageWindow(window);
  window->release();  // the talker holds it
  const unsigned char blob[] = {MC_SELECT | MC_HIDE_WINDOW, 0, 0, 0, 1, 0x00};
  struct Case {
    bool shown;
    bool waits;
  };
  for (const Case c : {Case{true, true}, Case{false, false}}) {
    SCOPED_TRACE(c.shown ? "shown" : "hidden");
    if (c.shown) window->show();
    env->clearStageChanged();
    VNThread* code = scene.newMethodCode(nullptr, blob, sizeof blob);
    ASSERT_NE(code, nullptr);
    code->start();
    tick(*engine_, 16);
    EXPECT_FALSE(window->isShown());
    EXPECT_EQ(code->isEnded(), !c.waits);
    for (int ms = 0; ms < 400 && !code->isEnded(); ms += 34) tick(*engine_, 34);
    EXPECT_TRUE(code->isEnded());
    code->release();
  }
}

// The thread answers its call's arguments as the called method reads them.
class ArgReader : public VNObject {
 public:
  using VNObject::VNObject;
  const char* typeName() const override { return "ArgReader"; }
  void invoke(IScriptThread* args, int id) override {
    ids.push_back(id);
    read.clear();
    for (int i = 0; i <= args->argCount(); ++i) {
      read += std::to_string(args->argType(i)) + "|" + args->argString(i, "def") + "|" +
              (args->argBool(i, true) ? "t" : "f") + "|" + std::to_string(args->argInt(i, 77)) + "|" +
              (args->argObject(i) ? "obj" : "-") + " ";
    }
  }
  std::vector<int> ids;
  std::string read;
};

TEST_F(MethodCodeLineTest, ArgumentsAnswerByTheirTypeAndAtomMinusOneCallsTheByNameMethod) {
  makeSceneDb("INSERT INTO AtomTable VALUES (1, 'reader');\n");
  Stage* env = makeEnvironment<Stage>();
  CScene scene(engine_.get(), env);
  auto* reader = new ArgReader(engine_.get());
  engine_->scripting()->setGlobalObject("reader", reader);
  // [select reader][call -1: nil, true, -2, "12abc", "", object reader, bad type 9]
  const unsigned char blob[] = {0x40, 0, 0, 0, 1, 0x87, 0xFF, 0xFF, 0xFF, 0xFF, 0, 1, 1, 2, 0xFF, 0xFF, 0xFF, 0xFE,
                                3, '1', '2', 'a', 'b', 'c', 0, 3, 0, 4, 0, 0, 0, 1, 9, 0x00};
  LogCapture log;
  VNThread* code = scene.newMethodCode(nullptr, blob, sizeof blob);
  ASSERT_NE(code, nullptr);
  EXPECT_NE(log.text().find("invalid type:9"), std::string::npos);
  code->start();
  tick(*engine_, 16);
  EXPECT_TRUE(code->isEnded());
  EXPECT_EQ(reader->ids, std::vector<int>{MC_METHOD_BY_NAME});
  EXPECT_EQ(reader->read,
            "0|def|t|77|- 1|true|t|1|- 2|-2|t|-2|- 3|12abc|t|12|- 3||f|0|- 4|reader|f|0|obj 2|0|f|0|- 0|def|t|77|- ");
  code->release();
  engine_->scripting()->setGlobalObject("reader", nullptr);
  reader->release();
}

}  // namespace
