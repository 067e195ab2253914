// Characters of the authors' reference tables: image names from pose, face and depth, the body
// built from its cached picture and the merged face, placement by the stage's perspective, named
// positions and moves, the emotion mark and the effect switch, skipped changes caught up later,
// and the messages of names that do not exist.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files/QelFile.h"
#include "platform/files/QelPath.h"

#include "presentation/image/ImageBuffer.h"
#include "presentation/layer/VNLayer.h"
#include "presentation/widget/VNMessageWindow.h"
#include "scenario/stage/VNCharacter.h"
#include "tests/scenario/stage/EnvironmentFixture.h"
#include "tests/scenario/stage/StageFixture.h"

namespace {

using A = ScriptArgs;

// Every test starts from the stage tables written by writeStageDb and a character named mika found
// in them. The picture names used below follow what the tests check: a body ends in _0, and a face
// picture carries the face's number in the last place.
class CharacterTest : public EnvironmentFixture {
 protected:
  void SetUp() override {
    EnvironmentFixture::SetUp();
    writeStageDb();
    // Written before the engine starts: the file layer keeps its listing of a folder once read.
    writePicture("mika_2_1_0", 40, 60, 0xFF0000);
    writePicture("mika_2_1_3", 10, 10, 0x00FF00);
    writePicture("mika_2_1_4", 10, 10, 0x0000FF);
    writePicture("mika_0_1_0", 20, 30, 0xFF0000);
    writePicture("mika_9999_1_0", 8, 8, 0xFFFF00);
    // The engine opens only after all five pictures are written, so its folder listing includes
    // them.
    open();
    env_ = new VNEnvironment(engine_.get(), nullptr);
    // The character is held by the environment, so TearDown releases only env_; mika_ is never
    // released here.
    mika_ = env_->getCharacter("mika");
    ASSERT_NE(mika_, nullptr);
  }
  void TearDown() override {
    if (env_) env_->release();
    EnvironmentFixture::TearDown();
  }
  // Looks the method up by its script name, and the Japanese aliases resolve the same way. An
  // unknown name fails the EXPECT and is not invoked. Returns the messages the call printed, so a
  // test can check for an exact log or for none.
  Log call(const char* method, std::vector<A::Arg> args = {}, bool skipping = false) {
    const int id = mika_->methodIdOf(method);
    EXPECT_GE(id, 0) << method;
    StageCaller caller(std::move(args));
    caller.skipping = skipping;
    if (id >= 0) mika_->invoke(&caller, id);
    return caller.messages;
  }
  // Every change here passes the same three flags. Only skipping varies, which lets a test reach
  // the path where the change is put off for later.
  Log change(bool skipping = false) {
    StageCaller caller;
    caller.skipping = skipping;
    mika_->change(&caller, false, true, true);
    return caller.messages;
  }
  // Reads the colour plane of the layer image's source buffer. The top byte is masked off so a
  // pixel compares as plain 0xRRGGBB.
  static uint32_t pixel(VNLayer* layer, int x, int y) {
    ImageBuffer* b = layer->image()->source();
    return b->colour->ops->getPixel(b->colour, x, y) & 0xFFFFFF;
  }
  // The offsets and the reverse flag that composeImageNames also fills are thrown away. Only the
  // two names are kept.
  void names(std::string* body, std::string* face, int depth) {
    int ex = 0, ey = 0;
    bool rev = false;
    EXPECT_TRUE(mika_->composeImageNames(depth, &ex, &ey, &rev, body, face));
  }

  VNEnvironment* env_ = nullptr;
  VNCharacter* mika_ = nullptr;
};

TEST_F(CharacterTest, ImageNamesComeFromPoseFaceAndDepthIndex) {
  std::string body, face;
  call("setPose", {A::s("normal")});
  call("表情", {A::s("smile")});
  names(&body, &face, 200);
  EXPECT_EQ(body, "mika_2_1_0");
  EXPECT_EQ(face, "mika_2_1_3");
  // Depth 280 gives the middle index even though no mika_1 picture exists, because composing names
  // reads no files.
  names(&body, &face, 280);
  EXPECT_EQ(body, "mika_1_1_0");
  EXPECT_EQ(face, "mika_1_0_3") << "no picture of the dressed face: the undressed one";
  names(&body, &face, 360);
  EXPECT_EQ(body, "mika_0_1_0");
  // FACE_DEPTH gives size code 9999, the picture that the face-only window uses in the last test.
  names(&body, &face, VNCharacter::FACE_DEPTH);
  EXPECT_EQ(body, "mika_9999_1_0");
  call("setFace", {A::s("plain")});
  names(&body, &face, 200);
  EXPECT_EQ(body, "mika_2_1_0");
  EXPECT_EQ(face, "") << "face id 0 has no picture";
  call("setPose", {A::i(1)});
  names(&body, &face, 200);
  EXPECT_EQ(body, "mika_2_2_0");
  // The outputs start non-zero so the failing call can be seen to write empty and 0 rather than
  // leave them as they were.
  int ex = 1, ey = 1;
  bool rev = true;
  EXPECT_FALSE(mika_->composeImageNames(123, &ex, &ey, &rev, &body, &face)) << "a depth outside the table";
  EXPECT_EQ(body, "");
  EXPECT_EQ(ey, 0);
}

TEST_F(CharacterTest, TheBodyKeepsItsPictureWithoutFaceSoAFaceChangeNeverReadsItAgain) {
  call("setPose", {A::s("normal")});
  call("setFace", {A::s("smile")});
  call("setPosition", {A::s("left")});
  EXPECT_EQ(mika_->bodyLayer(), nullptr) << "nothing before the change";
  EXPECT_TRUE(change().empty());
  VNLayer* body = mika_->bodyLayer();
  ASSERT_NE(body, nullptr);
  EXPECT_TRUE(body->isShown());
  // The 10 x 10 face (green) is merged into the top-left corner of the 40 x 60 body. A point at
  // (20, 30) lies outside the face, so it stays the body's red.
  EXPECT_EQ(pixel(body, 2, 2), 0x00FF00u);
  EXPECT_EQ(pixel(body, 20, 30), 0xFF0000u);
  int x = 0, y = 0, sx = 0, sy = 0;
  body->getOffset(&x, &y);
  // "left" stands at stage (-200, 200), and the layer's offset is exactly that point mapped to the
  // screen.
  env_->stageToScreen(-200, 200, 0, &sx, &sy);
  EXPECT_EQ(x, sx);
  EXPECT_EQ(y, sy);
  EXPECT_TRUE(env_->stageChanged());

  // With the body's file deleted, the face change below can only succeed from the cached faceless
  // body. The new face (blue) is read, and the body's red is unchanged.
  std::filesystem::remove(game_ + "cg/mika_2_1_0.png");
  call("setFace", {A::s("angry")});
  EXPECT_TRUE(change().empty());
  EXPECT_EQ(mika_->bodyLayer(), body) << "same size: the layer stays";
  EXPECT_EQ(pixel(body, 2, 2), 0x0000FFu);
  EXPECT_EQ(pixel(body, 20, 30), 0xFF0000u);
  // A new depth reads its own body, of another size, and has no picture of that face.
  call("setZ", {A::i(0)});
  // The message names the fallback face name, as at depth 280, because no face 4 exists at depth
  // code 0.
  EXPECT_EQ(change(), Log{"指定された表情画像をロードできません: mika_0_0_4"});
  ASSERT_NE(mika_->bodyLayer(), nullptr);
  int w = 0, h = 0;
  mika_->bodyLayer()->getSize(&w, &h);
  EXPECT_EQ(w, 20);
  EXPECT_EQ(h, 30);
  // The body of the first depth is gone: going back reads it again and fails.
  call("setZ", {A::i(2)});
  EXPECT_EQ(change(), Log{"指定された立ち絵画像をロードできません: mika_2_1_0"});
}

TEST_F(CharacterTest, DepthsAndTheirYOffsetPlaceTheBody) {
  call("setPose", {A::s("normal")});
  // Both names are used, and the result takes x from "left" and the depth from "far". So one named
  // position can set just part of the placement.
  call("位置", {A::s("left")});
  call("位置", {A::s("far")});
  change();
  ASSERT_NE(mika_->bodyLayer(), nullptr);
  int x = 0, y = 0, sx = 0, sy = 0;
  mika_->bodyLayer()->getOffset(&x, &y);
  env_->stageToScreen(-200, 360, 0, &sx, &sy);
  EXPECT_EQ(x, sx);
  EXPECT_EQ(y, sy - 20) << "the character's own y offset at that depth";
  // The layer's level equals the stage depth of 360.
  EXPECT_EQ(mika_->bodyLayer()->level(), 360);
}

// addYoffset sets the character's own y offset at a row of the depth table (index 0 is the
// depth "far" stands at, with -20 from the table); 0 removes it; an index past the table does
// nothing.
TEST_F(CharacterTest, AddYoffsetChangesTheOffsetAtOneDepth) {
  call("setPose", {A::s("normal")});
  int sx = 0, sy = 0;
  env_->stageToScreen(-200, 360, 0, &sx, &sy);
  const struct {
    int index, offset, shift;
  } cases[] = {{9, 50, -20}, {0, -35, -35}, {0, 0, 0}, {-1, 12, 0}};
  for (const auto& c : cases) {
    // Tags each round, for example index 0 and offset -35 give -35, and index 9 and offset 50 give
    // 9050.
    SCOPED_TRACE(c.index * 1000 + c.offset);
    // Each round first stands at "near" and changes. This makes the later move to "far" a real
    // change of depth.
    call("位置", {A::s("near")});
    change();
    call("addYoffset", {A::i(c.index), A::i(c.offset)});
    call("位置", {A::s("left")});
    call("位置", {A::s("far")});
    change();
    ASSERT_NE(mika_->bodyLayer(), nullptr);
    int x = 0, y = 0;
    mika_->bodyLayer()->getOffset(&x, &y);
    EXPECT_EQ(x, sx);
    EXPECT_EQ(y, sy + c.shift);
  }
}

// clearCharacter takes every character off the stage and keeps it; destroyCharacter drops one by
// name, and a name that is no character (an env layer) is left alone.
TEST_F(CharacterTest, TheStageClearsAndDestroysItsCharacters) {
  call("setPose", {A::s("normal")});
  call("位置", {A::s("left")});
  change();
  ASSERT_NE(mika_->bodyLayer(), nullptr);
  ASSERT_TRUE(mika_->bodyLayer()->isShown());
  // "flash" comes from the stage tables as an env layer and not as a character. It is the name
  // that destroyCharacter must leave alone.
  ASSERT_NE(env_->getObject("flash", nullptr), nullptr);
  auto envCall = [&](const char* method, std::vector<A::Arg> args = {}) {
    const int id = env_->methodIdOf(method);
    ASSERT_GE(id, 0) << method;
    StageCaller caller(std::move(args));
    env_->invoke(&caller, id);
  };
  std::string names;
  envCall("clearCharacter");
  VNLayer* body = mika_->bodyLayer();
  // Either the body is released or it stays allocated but hidden. The test only asks that it is no
  // longer on screen.
  EXPECT_TRUE(body == nullptr || !body->isShown());
  env_->getCharNames(&names);
  EXPECT_EQ(names, "mika");

  envCall("キャラ削除", {A::s("flash")});
  // Called first without a name and then with mika's name. After both calls no character is left,
  // while flash is still there.
  envCall("destroyCharacter");
  envCall("destroyCharacter", {A::s("mika")});
  mika_ = nullptr;  // released with the stage's reference
  env_->getCharNames(&names);
  EXPECT_EQ(names, "");
  env_->getLayerNames(&names);
  EXPECT_EQ(names, "flash");
}

TEST_F(CharacterTest, AMoveFromANamedPositionStartsThereAndEndsAtTheTarget) {
  call("setPose", {A::s("normal")});
  // The arguments are the target, the time, then the start. So the body begins at "left" and
  // travels to "right" over 300.
  call("setPosition", {A::s("right"), A::i(300), A::s("left")});
  change();
  VNLayer* body = mika_->bodyLayer();
  ASSERT_NE(body, nullptr);
  int x = 0, y = 0, left = 0, right = 0;
  env_->stageToScreen(-200, 200, 0, &left, &y);
  env_->stageToScreen(200, 200, 0, &right, &y);
  body->getOffset(&x, &y);
  EXPECT_EQ(x, left);
  EXPECT_TRUE(body->modulesRunning());
  // Thirty ticks of 20 give 600, which is well past the move's 300.
  for (int i = 0; i < 30; ++i) tick(*engine_, 20);
  body->getOffset(&x, &y);
  EXPECT_EQ(x, right);

  // A skipping caller's move is instant; the change waits for changeAll.
  call("setPosition", {A::s("left"), A::i(300)});
  // The flag is cleared first, so the check that follows shows that the skipped change set it
  // again.
  mika_->setChanged(false);
  change(/*skipping=*/true);
  EXPECT_TRUE(mika_->isChanged()) << "a skipped change is caught up later";
  // A change with no caller is the catch-up pass. The recorded move to "left" lands at once,
  // without animating.
  mika_->change(nullptr, false, false, false);
  body->getOffset(&x, &y);
  EXPECT_EQ(x, left);
}

TEST_F(CharacterTest, TheEmotionMarkWaitsForTheEffectSwitchAndStandsInFront) {
  call("setPose", {A::s("normal")});
  call("setPosition", {A::s("center")});
  change();
  // With only bit 0x10 cleared, the emotion is recorded, but the change that follows shows no
  // mark.
  engine_->settings().eachEffectFlag = 0xffff & ~0x10;
  EXPECT_TRUE(call("エモ", {A::s("sweat")}).empty());
  change();
  EXPECT_EQ(mika_->emotionLayer(), nullptr);
  engine_->settings().eachEffectFlag = 0xffff;
  // Nothing calls the emotion method again. Once the bit is back, the recorded emotion appears at
  // this change.
  change();
  VNLayer* mark = mika_->emotionLayer();
  ASSERT_NE(mark, nullptr) << "the recorded emotion shows once it may";
  EXPECT_TRUE(mark->isShown());
  EXPECT_TRUE(mark->modulesRunning());
  // An order one below the body's order is what puts the mark in front of the body.
  EXPECT_EQ(mark->order(), mika_->bodyLayer()->order() - 1);
  // Without an argument the emotion is cleared, and the next change removes the mark.
  call("setEmotion");
  change();
  EXPECT_EQ(mika_->emotionLayer(), nullptr);
}

TEST_F(CharacterTest, NamesThatDoNotExistAreReported) {
  const struct {
    const char* method;
    std::vector<A::Arg> args;
    const char* message;
  } cases[] = {
      {"setPose", {A::s("nosuch")},
       "不明なポーズ指定: nosuch (character 'mika' has no such pose in envCharacterPose; its poses: normal, casual)"},
      {"setPose", {A::i(9)}, "不明なポーズID指定: 9 (character 'mika' has poses 0 to 1 in envCharacterPose: normal, casual)"},
      {"setFace", {A::s("%n")}, "不明な表情指定: %n"},
      {"setFace", {A::i(-1)}, "不明な表情ID指定: -1"},
      {"setPosition", {A::s("nowhere")}, "不明な位置指定: nowhere"},
      {"setEmotion", {A::s("glee")}, "不明なエモーション指定: glee"},
  };
  // Each bad name is printed verbatim, format signs included, as the whole log.
  for (const auto& c : cases) EXPECT_EQ(call(c.method, c.args), Log{c.message}) << c.method;
  // None of the failed setPose calls moved the pose from 0.
  EXPECT_EQ(mika_->pose(), 0);
  VNCharacter* ky = env_->getCharacter("ky");  // a character without rows in the pose table
  ASSERT_NE(ky, nullptr);
  StageCaller pose({A::s("normal")});
  ky->invoke(&pose, ky->methodIdOf("setPose"));
  EXPECT_EQ(pose.messages, Log{"不明なポーズ指定: normal (character 'ky' has no poses in envCharacterPose)"});
  StageCaller none;
  mika_->invoke(&none, VNEnvImage::METHOD_BY_NAME);
  EXPECT_EQ(none.messages, Log{"指定がありません"});
  // By name: the pose-face pair when nothing else has the name.
  StageCaller happy({A::s("happy")});
  mika_->invoke(&happy, VNEnvImage::METHOD_BY_NAME);
  EXPECT_EQ(mika_->pose(), 1);
  EXPECT_EQ(mika_->face(), 1);
  StageCaller getPose;
  mika_->invoke(&getPose, mika_->methodIdOf("getPose"));
  // getPose hands the current pose back through the caller's integer result.
  EXPECT_EQ(getPose.resultInt(), 1);
}

TEST_F(CharacterTest, OffStageTheBodyGoesAndResetBringsEverythingBack) {
  call("setPose", {A::s("normal")});
  call("setX", {A::i(50)});
  change();
  ASSERT_NE(mika_->bodyLayer(), nullptr);
  call("hide");
  // A hide followed by a change releases the body layer and marks the character off stage.
  change();
  EXPECT_EQ(mika_->bodyLayer(), nullptr);
  EXPECT_EQ(mika_->stageState(), VNCharacter::STATE_OFF_STAGE);
  // These settings are recorded off stage. The change after them must not bring back a body that
  // reset would then have to drop.
  call("setX", {A::i(50)});
  call("setFace", {A::i(2)});
  change();
  mika_->reset();
  EXPECT_EQ(mika_->bodyLayer(), nullptr);
  EXPECT_EQ(mika_->x(), 0);
  EXPECT_EQ(mika_->face(), 0);
  // A reset puts the depth back to the stage's origin depth and not to 0.
  EXPECT_EQ(mika_->z(), env_->originZ());
}

TEST_F(CharacterTest, FaceOnlyShowsInTheMessageWindowAndSwapKeepsTheOldPictureForTheTransition) {
  // The window keeps the face layer and the character keeps the window. The test's own references
  // are released at once but the pointers are still used after, so they stay alive through those
  // holders.
  auto* window = new VNMessageWindow(engine_.get(), nullptr);
  auto* faceLayer = new VNLayer(engine_.get(), 0, 0, 8, 8, true, 0, 0, 0);
  window->setNameFace(nullptr, faceLayer);
  faceLayer->release();
  mika_->setMessageWindow(window);
  window->release();
  call("setPose", {A::s("normal")});
  // "faceonly" shows no body. The face goes into the message window using the 9999 picture
  // (yellow).
  call("setPosition", {A::s("faceonly")});
  change();
  EXPECT_EQ(mika_->bodyLayer(), nullptr);
  EXPECT_TRUE(window->faceShown());
  EXPECT_EQ(pixel(faceLayer, 1, 1), 0xFFFF00u) << "the window face of size code 9999";
  call("setPosition", {A::s("center")});
  change();
  VNLayer* old = mika_->bodyLayer();
  ASSERT_NE(old, nullptr);
  // An extra reference keeps the old body alive after the swap replaces it, so the test can still
  // inspect it.
  old->addRef();
  window->show();
  // The planes are swapped before the character's swap, which is the order the transition needs.
  display_->swapPlanes();
  StageCaller skipping;
  skipping.skipping = true;
  mika_->swap(&skipping);
  EXPECT_EQ(mika_->bodyLayer(), old) << "a skipping caller keeps the layer";
  // A swap with no caller builds a new body on the new plane. The old one stays on the other plane
  // for the transition.
  mika_->swap(nullptr);
  ASSERT_NE(mika_->bodyLayer(), old);
  EXPECT_TRUE(mika_->bodyLayer()->isShown());
  EXPECT_TRUE(old->isShownOnOtherPlane());
  EXPECT_TRUE(window->isShown()) << "shown again on the new plane";
  old->release();
  // The window reference is dropped before teardown.
  mika_->setMessageWindow(nullptr);
}

}  // namespace
