// The stage on the headless screen: stages and times of day reach the screen through swap,
// change and one transition of every kind; skipping draws nothing and changeAll catches up;
// backgrounds are reused or rebuilt; env layers come and go by name; the borders slide.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "presentation/image/ImageSource.h"
#include "presentation/layer/VNLayer.h"
#include "presentation/transition/VNTransition.h"
#include "scenario/stage/VNCharacter.h"
#include "scenario/stage/VNEnvLayer.h"
#include "scenario/stage/VNEnvironment.h"
#include "tests/common/LogCapture.h"
#include "tests/scenario/stage/EnvironmentFixture.h"
#include "tests/scenario/stage/StageFixture.h"

namespace {

constexpr uint32_t kDay = 0xC03020;      // bg_school_d
constexpr uint32_t kEvening = 0x2040C0;  // bg_school_e
constexpr uint32_t kRoom = 0x30A040;     // bg_room_d

class Stage : public VNEnvironment {
 public:
  using VNEnvironment::VNEnvironment;
  int timeIndex() const { return timeIndex_; }
  int displayModeNow() const { return displayMode_; }
  VNLayer* topBorder() const { return topBorder_; }
  VNLayer* bottomBorder() const { return bottomBorder_; }
};

class EnvironmentStageTest : public EnvironmentFixture {
 protected:
  Stage* build(const std::string& extra = "") {
    writePicture("bg_school_d", 800, 600, kDay);
    writePicture("bg_school_e", 800, 600, kEvening);
    writePicture("bg_room_d", 800, 600, kRoom);
    writePicture("fg_room_desk_d", 200, 100, 0xE0E0E0);
    env_ = makeEnvironment<Stage>(extra);
    return env_;
  }
  // How many points of a grid over the screen show the colour. The grid's step of 13 pixels is
  // prime, so it never meets only one phase of a transition's tiles or lines.
  int shownCount(uint32_t colour) const {
    int n = 0;
    for (int y = 6; y < 600; y += 13)
      for (int x = 6; x < 800; x += 13) n += shown(x, y) == colour;
    return n;
  }
  static constexpr int kPoints = 62 * 46;
  // The protocol of a scene step: swap, record, change, update.
  void changeTime(const char* time, int effect, int ms) {
    env_->swap(&caller_);
    ASSERT_TRUE(env_->setTime(time));
    env_->change(&caller_, false, true, true);
    env_->update(&caller_, effect, ms, 0, nullptr);
  }
  // Engine ticks of one frame each: the display draws and the layers' animation threads run.
  void frames(int n) {
    for (int i = 0; i < n; ++i) tick(*engine_, 34);
  }

  Stage* env_ = nullptr;
  StageCaller caller_;
};

TEST_F(EnvironmentStageTest, ChosenStageIsShownCentredAtTheBackgroundDepth) {
  Stage* env = build();
  frames(1);
  EXPECT_EQ(shownCount(0x000000), kPoints);  // the base layer alone: black
  ASSERT_TRUE(env->setStageByName("school"));
  env->change(&caller_, false, true, true);
  ASSERT_NE(env->backgroundLayer(), nullptr);
  EXPECT_EQ(env->backgroundLayer()->level(), 452);
  int x = 0, y = 0;
  env->backgroundLayer()->getOffset(&x, &y);
  EXPECT_EQ(x, 400);
  EXPECT_EQ(y, 300);
  EXPECT_EQ(env->foregroundLayer(), nullptr);  // the school has none
  frames(1);
  EXPECT_EQ(shownCount(kDay), kPoints);
  std::string name;
  env->getStageName(&name);
  EXPECT_EQ(name, "school");
}

// Every transition kind goes from the old picture to the new one: before the first frame the old
// one is shown, halfway the picture is neither all old nor all new, at the end it is all new.
TEST_F(EnvironmentStageTest, TimeOfDayChangesThroughEveryTransitionKind) {
  const int kinds[] = {
      EFFECT_FADE,           EFFECT_FADE_TILE,        EFFECT_WIPE_TILE_TTOB,   EFFECT_WIPE_TILE_BTOT,
      EFFECT_WIPE_TILE_LTOR, EFFECT_WIPE_TILE_RTOL,   EFFECT_WIPE_TTOB,        EFFECT_WIPE_BTOT,
      EFFECT_WIPE_LTOR,      EFFECT_WIPE_RTOL,        EFFECT_BLIND_TTOB,       EFFECT_BLIND_BTOT,
      EFFECT_BLIND_LTOR,     EFFECT_BLIND_RTOL,       EFFECT_FADE_CIRCLE,      EFFECT_WIPE_CIRCLE_TTOB,
      EFFECT_WIPE_CIRCLE_BTOT, EFFECT_WIPE_CIRCLE_LTOR, EFFECT_WIPE_CIRCLE_RTOL, EFFECT_FADE_DIA,
      EFFECT_WIPE_DIA_TTOB,  EFFECT_WIPE_DIA_BTOT,    EFFECT_WIPE_DIA_LTOR,    EFFECT_WIPE_DIA_RTOL,
      EFFECT_FADE_SQUARE,    EFFECT_WIPE_SQUARE_TTOB, EFFECT_WIPE_SQUARE_BTOT, EFFECT_WIPE_SQUARE_LTOR,
      EFFECT_WIPE_SQUARE_RTOL, EFFECT_SLANT_SQUARE_RT, EFFECT_SLANT_SQUARE_RB, EFFECT_SLANT_SQUARE_LT,
      EFFECT_SLANT_SQUARE_LB, EFFECT_WIPE_LINE_TB,    EFFECT_WIPE_LINE_LR,     EFFECT_CIRCLE_SHRINK,
      EFFECT_CIRCLE_ENLARGE, EFFECT_SQUARE_SHRINK,    EFFECT_SQUARE_ENLARGE,   EFFECT_SQUARE_ENLARGEA,
      EFFECT_SQUARE_SHRINKA, EFFECT_SCROLL_UP,        EFFECT_SCROLL_DOWN,      EFFECT_SCROLL_LEFT,
      EFFECT_SCROLL_RIGHT,   EFFECT_SLIDE_FROMTOP,    EFFECT_SLIDE_FROMBOTTOM, EFFECT_SLIDE_FROMLEFT,
      EFFECT_SLIDE_FROMRIGHT, EFFECT_SLIDE_TOTOP,     EFFECT_SLIDE_TOBOTTOM,   EFFECT_SLIDE_TOLEFT,
      EFFECT_SLIDE_TORIGHT,  EFFECT_TURN_SQUARE,      EFFECT_COMPOSITION_V,    EFFECT_RANDOM_LINEV,
      EFFECT_RANDOM_LINEH,   EFFECT_CROSSDIV,         EFFECT_CROSSDIV_TURN,    EFFECT_CROSSDIV_CIRCLE,
      EFFECT_FADE_COLOR,
  };
  Stage* env = build();
  ASSERT_TRUE(env->setStageByName("school"));
  env->change(&caller_, false, true, true);
  frames(1);
  uint32_t before = kDay;
  for (int kind : kinds) {
    const char* time = before == kDay ? "evening" : "day";
    const uint32_t after = before == kDay ? kEvening : kDay;
    changeTime(time, kind, 340);
    EXPECT_EQ(shownCount(before), kPoints) << kind;
    frames(5);  // 170 of 340 ms
    EXPECT_LT(shownCount(after), kPoints) << kind;
    EXPECT_LT(shownCount(before), kPoints) << kind;
    frames(6);
    EXPECT_EQ(shownCount(after), kPoints) << kind;
    before = after;
  }
}

// The update rows of envUpdate: type 4 is the stage's own change, and a type without a row (5)
// or outside 0..7 falls back to row 0 (a fade of 500 ms in the reference).
TEST_F(EnvironmentStageTest, UpdateTypesUseTheirRows) {
  Stage* env = build();
  ASSERT_TRUE(env->setStageByName("school"));
  env->change(&caller_, false, true, true);
  frames(1);
  for (int type : {4, 5, 9, -1}) {
    env->swap(&caller_);
    ASSERT_TRUE(env->setTime(env->timeIndex() == 0 ? "evening" : "day"));
    env->change(&caller_, false, true, true);
    const uint32_t after = env->timeIndex() == 0 ? kDay : kEvening;
    env->updateType(&caller_, type);
    const int ms = type == 4 ? 800 : 500;
    frames((ms - 100) / 34);
    EXPECT_LT(shownCount(after), kPoints) << type;
    frames(5);
    EXPECT_EQ(shownCount(after), kPoints) << type;
  }
}

// A skipping caller's change is cancelled and nothing is shown; changeAll later applies it, and
// the picture is the final one at the next frame, without a transition.
TEST_F(EnvironmentStageTest, SkippedChangeIsCaughtUpByChangeAll) {
  Stage* env = build();
  ASSERT_TRUE(env->setStageByName("school"));
  env->change(&caller_, false, true, true);
  env->update(&caller_, EFFECT_NONE, 0, 0, nullptr);
  frames(1);
  env->changeAll(&caller_);  // the first catch-up of a new stage
  caller_.skipping = true;
  changeTime("evening", EFFECT_FADE, 1000);
  frames(3);
  EXPECT_EQ(shownCount(kDay), kPoints);
  EXPECT_TRUE(env->isChanged());
  caller_.skipping = false;
  env->changeAll(&caller_);
  EXPECT_FALSE(env->isChanged());
  frames(1);
  EXPECT_EQ(shownCount(kEvening), kPoints);
}

TEST_F(EnvironmentStageTest, UpdateWithoutChangeAndASecondSwapDoNothing) {
  Stage* env = build();
  ASSERT_TRUE(env->setStageByName("school"));
  env->change(&caller_, false, true, true);
  env->update(&caller_, EFFECT_NONE, 0, 0, nullptr);
  frames(1);
  EXPECT_FALSE(env->stageChanged());
  env->swap(&caller_);
  env->update(&caller_, EFFECT_FADE, 1000, 0, nullptr);
  EXPECT_FALSE(display_->transition().running());
  // Swapped once: a second swap keeps the planes as they are.
  const int plane = display_->currentPlane();
  env->swap(&caller_);
  EXPECT_EQ(display_->currentPlane(), plane);
}

// A background no larger than the layer shown reuses it, and a smaller one shows at its own size,
// centred.
TEST_F(EnvironmentStageTest, BackgroundLayersAreReusedAndShowAtThePicturesSize) {
  Stage* env = build();
  writePicture("bg_school_e", 400, 300, kEvening);
  writePicture("bg_room_d", 800, 600, kRoom);
  ASSERT_TRUE(env->setStageByName("school"));
  env->change(&caller_, false, true, true);
  VNLayer* day = env->backgroundLayer();
  ASSERT_TRUE(env->setStageByName("room"));
  env->change(&caller_, false, true, true);
  EXPECT_EQ(env->backgroundLayer(), day);
  ASSERT_NE(env->foregroundLayer(), nullptr);
  EXPECT_EQ(env->foregroundLayer()->level(), 280);
  ASSERT_TRUE(env->setStageByName("school"));
  ASSERT_TRUE(env->setTime("evening"));
  env->change(&caller_, false, true, true);
  EXPECT_EQ(env->foregroundLayer(), nullptr);
  int w = 0, h = 0;
  env->backgroundLayer()->getSize(&w, &h);
  EXPECT_EQ(w, 400);
  EXPECT_EQ(h, 300);
  frames(1);
  EXPECT_EQ(shown(400, 300), kEvening);
  EXPECT_EQ(shown(201, 151), kEvening);
  EXPECT_EQ(shown(199, 149), 0u);  // the black base around it
}

// A time whose picture is missing falls back to the first time's; a picture that exists under
// neither name shows no background, and one whose file cannot be read says so.
TEST_F(EnvironmentStageTest, StagePicturesByTimeWithFallbacks) {
  Stage* env = build("insert into envStage values ('void', 'nothing', NULL, NULL, NULL, NULL, NULL, NULL),"
                     "('bad', 'broken', NULL, NULL, NULL, NULL, NULL, NULL);");
  std::ofstream(game_ + "cg/broken_d.png", std::ios::binary) << "not a picture";
  ASSERT_TRUE(env->setStageByName("room"));
  ASSERT_TRUE(env->setTime("night"));
  std::string name = "unchanged";
  env->getNewStageFilename("bg_room", &name);
  EXPECT_EQ(name, "bg_room_d");
  name = "unchanged";
  env->getNewStageFilename("nothing", &name);
  EXPECT_EQ(name, "unchanged");
  // A picture found under none of its names leaves the stage black, and the log says what was
  // looked for where, once.
  ASSERT_TRUE(env->setStageByName("void"));
  env->change(&caller_, false, true, true);
  EXPECT_EQ(env->backgroundLayer(), nullptr);
  const std::string missing = "envStage row 'void': no picture for background 'nothing' (time night); tried "
                              "cg/nothing_n.png, cg/nothing_n.zaw, cg/nothing_d.png, cg/nothing_d.zaw in " +
                              game_ + " (each with the archives of its folders); the stage shows no background";
  EXPECT_EQ(caller_.messages, Log{missing});
  ASSERT_TRUE(env->setStageByName("bad"));
  env->change(&caller_, false, true, true);
  EXPECT_EQ(env->backgroundLayer(), nullptr);
  EXPECT_EQ(caller_.messages, (Log{missing, "背景ファイル broken_d を読みこめません"}));
  ASSERT_TRUE(env->setStageByName("void"));
  env->change(&caller_, false, true, true);
  EXPECT_EQ(caller_.messages.size(), 2u);
  EXPECT_FALSE(env->setStageByName("nowhere"));
  EXPECT_FALSE(env->setTime("noon"));
  // A stage by file name has no background; its name is what was given.
  env->setStageFile("ev_01");
  env->change(&caller_, false, true, true);
  env->getStageName(&name);
  EXPECT_EQ(name, "ev_01");
}

// A stage or time change drops the env layers of clear mode 1 and keeps the others; the dropped
// layer leaves the screen even while a script still holds it.
TEST_F(EnvironmentStageTest, StageChangesDropLayersOfTheScene) {
  Stage* env = build();
  ScriptArgs flash({ScriptArgs::s("flash")});
  ScriptArgs cloud({ScriptArgs::s("sky"), ScriptArgs::s("cloud")});
  ASSERT_TRUE(env->createLayer(&flash));
  ASSERT_TRUE(env->createLayer(&cloud));
  std::string names;
  env->getLayerNames(&names);
  EXPECT_EQ(names, "flash,sky");
  auto* held = dynamic_cast<VNEnvLayer*>(env->getObject("flash", nullptr));
  ASSERT_NE(held, nullptr);
  held->addRef();
  ASSERT_NE(held->layer(), nullptr);
  EXPECT_TRUE(held->layer()->isShown());
  ASSERT_TRUE(env->setTime("evening"));
  env->getLayerNames(&names);
  EXPECT_EQ(names, "sky");
  EXPECT_FALSE(held->layer()->isShown());
  EXPECT_EQ(held->environment(), nullptr);
  held->release();
}

// A failed createLayer leaves the object of that name as it was; a successful one replaces it.
TEST_F(EnvironmentStageTest, CreateLayerReplacesOnlyOnSuccess) {
  Stage* env = build();
  VNCharacter* mika = env->getCharacter("mika");
  ASSERT_NE(mika, nullptr);
  ScriptArgs missing({ScriptArgs::s("mika"), ScriptArgs::s("nosuchrow")});
  EXPECT_FALSE(env->createLayer(&missing));
  EXPECT_EQ(env->getCharacter("mika"), mika);
  ScriptArgs replace({ScriptArgs::s("mika"), ScriptArgs::s("moon")});
  EXPECT_TRUE(env->createLayer(&replace));
  EXPECT_EQ(env->getCharacter("mika"), nullptr);
  auto* moon = dynamic_cast<VNEnvLayer*>(env->getObject("mika", nullptr));
  ASSERT_NE(moon, nullptr);
  EXPECT_EQ(moon->image(), "moon");
  EXPECT_TRUE(env->stageChanged());
  EXPECT_TRUE(env->destroyLayer("mika"));
  EXPECT_FALSE(env->destroyLayer("mika"));
  std::string names;
  env->getCharNames(&names);
  EXPECT_EQ(names, "");
}

// reset empties the stage; clear keeps the characters (hidden) and drops the env layers.
TEST_F(EnvironmentStageTest, ResetAndClear) {
  Stage* env = build();
  ScriptArgs flash({ScriptArgs::s("flash")});
  ASSERT_TRUE(env->createLayer(&flash));
  ASSERT_NE(env->getCharacter("mika"), nullptr);
  ASSERT_TRUE(env->setStageByName("school"));
  env->change(&caller_, false, true, true);
  env->clear(0x102030);
  std::string names;
  env->getLayerNames(&names);
  EXPECT_EQ(names, "");
  env->getCharNames(&names);
  EXPECT_EQ(names, "mika");
  env->change(nullptr, false, false, true);
  EXPECT_EQ(env->backgroundLayer(), nullptr);
  frames(1);
  EXPECT_EQ(shownCount(0x102030), kPoints);
  env->reset();
  EXPECT_EQ(env->objects().size(), 0u);
}

// Borders slide in and out over their time and stay made; at once they are placed or released.
TEST_F(EnvironmentStageTest, BordersSlideInAndOut) {
  Stage* env = build();
  env->displayMode(&caller_, 1, 340);
  ASSERT_NE(env->topBorder(), nullptr);
  ASSERT_NE(env->bottomBorder(), nullptr);
  EXPECT_EQ(env->topBorder()->level(), 240);
  frames(12);
  int x = -1, y = -1;
  env->topBorder()->getOffset(&x, &y);
  EXPECT_EQ(y, 0);
  env->bottomBorder()->getOffset(&x, &y);
  EXPECT_EQ(y, 525);
  EXPECT_EQ(shown(400, 10), 0x222222u);
  EXPECT_EQ(shown(400, 590), 0x222222u);
  env->displayMode(&caller_, 0, 340);
  frames(12);
  env->topBorder()->getOffset(&x, &y);
  EXPECT_EQ(y, -75);
  env->bottomBorder()->getOffset(&x, &y);
  EXPECT_EQ(y, 600);
  env->displayMode(&caller_, 1, 0);
  env->topBorder()->getOffset(&x, &y);
  EXPECT_EQ(y, 0);
  env->displayMode(&caller_, 0, 0);
  EXPECT_EQ(env->topBorder(), nullptr);
  EXPECT_EQ(env->displayModeNow(), 0);
}

// The calling thread waits on the transition and goes on when it ends; a seeking caller shows
// nothing; without a caller the transition runs without anyone waiting.
TEST_F(EnvironmentStageTest, CallersWaitForTheTransitionSeekersSeeNothing) {
  Stage* env = build();
  ASSERT_TRUE(env->setStageByName("school"));
  env->change(&caller_, false, true, true);
  frames(1);
  auto* thread = new EngineThread(engine_.get(), "scene");
  StageCaller waiting({}, thread);
  env->swap(&waiting);
  ASSERT_TRUE(env->setTime("evening"));
  env->change(&waiting, false, true, true);
  env->update(&waiting, EFFECT_FADE, 340, 0, nullptr);
  EXPECT_TRUE(thread->isWaiting());
  frames(11);
  EXPECT_FALSE(thread->isWaiting());
  EXPECT_EQ(shownCount(kEvening), kPoints);

  caller_.seeking = true;
  changeTime("day", EFFECT_FADE, 340);
  EXPECT_TRUE(env->stageChanged());  // kept for the update after the seek
  EXPECT_FALSE(display_->transition().running());
  caller_.seeking = false;

  env->update(nullptr, EFFECT_FADE, 340, 0, nullptr);
  EXPECT_TRUE(display_->transition().running());
  frames(11);
  EXPECT_EQ(shownCount(kDay), kPoints);
  thread->release();
}

}  // namespace
