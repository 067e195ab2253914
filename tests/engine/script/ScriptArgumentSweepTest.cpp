// Script methods given arguments of the wrong kind: a bug in game code must not take the engine
// with it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/files/QelFile.h"
#include "platform/files/QelFileDialog.h"
#include "tests/common/ScriptMethodSweep.h"
#include "tests/engine/ScriptGlobal.h"
#include "tests/engine/VNEngineFixture.h"

namespace {

// Cancels every dialog, after checking that the request it was given is whole.
int gDialogs = 0;
int cancelDialog(QelFileDialogRequest* request) {
  if (request->title && request->defaultExtension && request->filter && request->path) ++gDialogs;
  return -1;
}

class ScriptArgumentSweepTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    vnRegisterAllTypes();
    // Names a call turns into files or folders (existOrCreateDir(1e300) makes "1e+300") land in
    // the test's own folder.
    useGameFolder();
    qelFileDialogSetHandler(cancelDialog);
    gDialogs = 0;
  }
  void TearDown() override {
    qelFileDialogSetHandler(nullptr);
    EngineFixture::TearDown();
  }
};

TEST_F(ScriptArgumentSweepTest, ABooleanOrTableWhereATextBelongsIsTakenAsTheDefault) {
  VNEngine engine(game_);
  const std::string face = engine.settings().fontFace;
  for (const char* call : {"engine.setFontFace(true)", "engine.setFontFace({})", "engine.createObject(true)",
                           "engine.createObject({})", "engine.createObject(function() end)"}) {
    ASSERT_TRUE(engine.runScript((std::string(call) + "; done = 1;").c_str(), nullptr, false)) << call;
    tick(engine);
    EXPECT_EQ(scriptGlobal(engine, "done"), "1") << call;
    engine.runScript("done = nil;", nullptr, false);
    tick(engine);
  }
  // A value without a text sets the method's default, the empty name.
  EXPECT_EQ(engine.settings().fontFace, "");
  engine.runScript("engine.setFontFace('abc');", nullptr, false);
  tick(engine);
  EXPECT_EQ(engine.settings().fontFace, "abc");
  EXPECT_NE(face, "abc");
}

TEST_F(ScriptArgumentSweepTest, EveryMethodOfEveryTypeSurvivesWrongArguments) {
  VNSweepRegistryScope registry;
  vnRegisterAllTypes();
  VNSweepEngine engine(game_);
  VNScriptSweep sweep(engine, [&] { tick(engine); });
  // Nothing is skipped here. Methods that end or block run too, made safe by the sweep itself:
  // exit and terminate only ask to quit (the sweep takes the request back; without an input
  // listener terminate's close event goes nowhere), openFileDialog goes to the cancelling handler
  // above, and wait, pauseToAllThread and the exec family leave the calling thread waiting or
  // stopped, which the sweep ends after each call.
  const std::vector<std::string> failures = sweep.run();
  EXPECT_TRUE(failures.empty()) << testing::PrintToString(failures);
  EXPECT_TRUE(sweep.skippedList().empty());
  EXPECT_GT(sweep.calls(), 1000);  // about a hundred methods, ten argument lists each
  // The dialog was really reached, with texts in place of the wrong arguments.
  EXPECT_GT(gDialogs, 0);
  // And the engine still runs scripts.
  ASSERT_TRUE(engine.runScript("after = 'ok';", nullptr, false));
  tick(engine);
  EXPECT_EQ(scriptGlobal(engine, "after"), "ok");
}

}  // namespace
