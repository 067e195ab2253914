// The dialogs the engine opens for a script or a menu command belong to the game window, so the
// window manager keeps them in front of it (in full screen too).
#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/VNEngine.h"
#include "engine/object/VNTypeRegistry.h"
#include "platform/app/QelMessageBox.h"
#include "platform/files/QelFileDialog.h"
#include "tests/engine/VNEngineFixture.h"

namespace {

QelScreen* gDialogOwner = nullptr;
int gDialogs = 0;
int recordDialog(QelFileDialogRequest* request) {
  gDialogOwner = request->owner;
  ++gDialogs;
  std::strncpy(request->path, "/saves/a.dat", request->pathSize - 1);
  return 0;
}

QelWindow* gBoxOwner = nullptr;
int gBoxes = 0;
int recordBox(QelWindow* owner, const char*, const char*, unsigned) {
  gBoxOwner = owner;
  ++gBoxes;
  return QEL_IDNO;
}
const QelMessageBoxEnv kRecordingBox = {"recording", recordBox};

class DialogOwnerTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    vnRegisterAllTypes();
    savedBox_ = gsQelMessageBoxEnv;
    gsQelMessageBoxEnv = &kRecordingBox;
    qelFileDialogSetHandler(recordDialog);
    gDialogOwner = nullptr;
    gBoxOwner = nullptr;
    gDialogs = gBoxes = 0;
  }
  void TearDown() override {
    qelFileDialogSetHandler(nullptr);
    gsQelMessageBoxEnv = savedBox_;
    EngineFixture::TearDown();
  }
  const QelMessageBoxEnv* savedBox_ = nullptr;
  // Stand-ins for the game window and its screen: only their addresses are handed on.
  int window_ = 0, screen_ = 0;
};

TEST_F(DialogOwnerTest, TheFileDialogAndTheTitleQuestionBelongToTheGameWindow) {
  VNEngine engine(game_);
  auto* display = static_cast<VNTestDisplay*>(engine.display());
  ASSERT_NE(display, nullptr);
  auto* window = reinterpret_cast<QelWindow*>(&window_);
  auto* screen = reinterpret_cast<QelScreen*>(&screen_);
  display->setGameWindow(window, screen);

  ScriptArgs args({ScriptArgs::i(0), ScriptArgs::s("open"), ScriptArgs::s("dat")});
  engine.invoke(&args, engine.methodIdOf("openFileDialog"));
  EXPECT_EQ(gDialogs, 1);
  EXPECT_EQ(gDialogOwner, screen);
  EXPECT_STREQ(args.resultString(), "/saves/a.dat");

  engine.confirmTitle();  // no titleCheck script: the question, answered No
  EXPECT_EQ(gBoxes, 1);
  EXPECT_EQ(gBoxOwner, window);
  EXPECT_TRUE(engine.running().empty());
}

}  // namespace
