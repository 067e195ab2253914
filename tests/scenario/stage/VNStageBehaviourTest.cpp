// What the player sees of the stage, one scene step at a time on the headless screen: the message
// window kept through a swap, the transition a character's change asks for, the depth order on the
// screen (and an image's place at a new depth), a stage's own perspective and the stage images
// placed again for it, a single-display layer taking the place of the one shown, the camera back
// at the centre after a new time of day or a stage by file name, characters kept still by the
// camera and placed again by the swap, the emotion mark (its opacity, its mirrored image, its end
// at a new pose, its move with a new body), named positions read as the tables give them, colour
// draws, fades from a start opacity, borders with effects off, the name plate's face, the origin
// depth's offset, the fade after a reset, reloads from a script, and the player's voice switch.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "engine/db/Database.h"
#include "presentation/layer/VNLayer.h"
#include "presentation/transition/VNTransition.h"
#include "presentation/widget/VNMessageWindow.h"
#include "presentation/widget/VNWindow.h"
#include "scenario/stage/VNCharacter.h"
#include "scenario/stage/VNEnvLayer.h"
#include "scenario/stage/VNEnvironment.h"
#include "tests/scenario/stage/EnvironmentFixture.h"
#include "tests/scenario/sound/SoundGameFixture.h"
#include "tests/scenario/stage/StageFixture.h"

namespace {

using A = ScriptArgs;

constexpr uint32_t kDay = 0xC03020;      // bg_school_d
constexpr uint32_t kEvening = 0x2040C0;  // bg_school_e
constexpr uint32_t kBody = 0xE0B0A0;     // every body picture
constexpr uint32_t kWindow = 0x40C040;   // the message window's background
constexpr uint32_t kMark = 0x3399FF;     // emo_sweat
constexpr uint32_t kMarkReversed = 0x3333FF;  // emo_sweat_r
constexpr uint32_t kFace = 0xFFFF00;          // mika's face in the message window
constexpr uint32_t kBorder = 0x222222;        // a border layer without picture
constexpr uint32_t kFlake = 0x00FFFF;         // a weather particle

// Beside the reference tables: a stage with its own vanishing point and origin, transitions that
// tell rows 1, 2 and 3 apart, layers of one colour at one depth, layers of display mode 1, a locked
// layer, emotion rows without animation, a character whose emotion mark is mirrored, and positions
// the engine reads as they stand.
constexpr const char* kRows =
    "insert into Image values ('red', 200, 200, 16711680, 255), ('blue', 200, 200, 255, 255),"
    " ('green', 20, 20, 65280, 255);"
    "insert into envStage values ('hall', 'bg_school', NULL, 100, 50, 40, -250, NULL);"
    "update envUpdate set effectType = 22 where type = 2;"
    "update envUpdate set effectType = 20 where type = 3;"
    "insert into envLayerMode values (3, 'props', 0, 0, 0, 0, 8, 200, 0, 0),"
    " (4, 'single', 1, 0, 0, 0, 8, 200, 0, 0), (5, 'locked', 0, 0, 0, 0, 8, 280, 0, 1);"
    "insert into envLayer (name, mode, image) values ('red', 3, 'red'), ('blue', 3, 'blue'), ('sign', 5, 'green');"
    "insert into envLayer (name, mode, image, x) values ('pop1', 4, 'red', -250), ('pop2', 4, 'blue', 250);"
    "insert into envEmotion values ('blush', 'emo_sweat', 'emo_sweat_r', -30, 40, 50, NULL),"
    " ('mark', 'emo_sweat', 'emo_sweat_r', -30, 40, NULL, NULL);"
    "insert into envCharacter values ('aki', 'aki');"
    "insert into envCharacterBase values ('aki', 0, NULL, 'aki', 0, 420, 1);"
    "insert into envCharacterPose values ('aki', 'normal', 0, 1);"
    "insert into envPosition values ('wing', 3, 0), ('gone', 0, 5), ('deep', 2, 3);"
    "insert into envCharacter values ('kei', 'kei');"
    "insert into envCharacterBase values ('kei', 0, NULL, 'kei', 0, 420, 0);"
    "insert into envCharacterPose values ('kei', 'normal', 0, 1);";

class StageBehaviourTest : public EnvironmentFixture {
 protected:
  void SetUp() override {
    EnvironmentFixture::SetUp();
    writePicture("bg_school_d", 800, 600, kDay);
    writePicture("bg_school_e", 800, 600, kEvening);
    // Bodies at depth indexes 2 (z 200), 1 (z 280) and 3 (z 440, once a script adds it), poses
    // normal (dress 1) and casual (2).
    for (const char* body : {"mika_2_1_0", "mika_2_2_0", "mika_1_1_0", "mika_1_2_0", "mika_3_1_0", "aki_2_1_0",
                             "kei_2_1_0"}) {
      writePicture(body, 40, 60, kBody);
    }
    // kei's body 80 behind the origin plane is a picture of another size: a new body layer.
    writePicture("kei_1_1_0", 30, 45, kBody);
    writePicture("mika_9999_1_0", 8, 8, kFace);  // mika's face in the message window
    writePicture("flake", 16, 16, kFlake);
    env_ = makeEnvironment<VNEnvironment>(kRows);
    frames(1);
  }

  // Engine ticks of one frame each: the display draws and the layers' threads run.
  void frames(int n) {
    for (int i = 0; i < n; ++i) tick(*engine_, 34);
  }
  // A scene step as the method code runs it: swap, the calls, the change of every object named,
  // an update without transition; then the one frame that shows it.
  void sceneStep(const std::function<void()>& calls, std::vector<VNEnvObject*> changed = {}) {
    env_->swap(&caller_);
    calls();
    for (VNEnvObject* object : changed) object->change(&caller_, false, true, true);
    env_->change(&caller_, false, true, true);
    env_->update(&caller_, EFFECT_NONE, 0, 0, nullptr);
    frames(1);
  }
  Log call(VNObject* object, const char* method, std::vector<A::Arg> args = {}) {
    const int id = object->methodIdOf(method);
    EXPECT_GE(id, 0) << method;
    StageCaller caller(std::move(args));
    if (id >= 0) object->invoke(&caller, id);
    return caller.messages;
  }
  VNEnvLayer* layer(const char* name) {
    ScriptArgs args({A::s(name)});
    EXPECT_TRUE(env_->createLayer(&args)) << name;
    return dynamic_cast<VNEnvLayer*>(env_->getObject(name, nullptr));
  }
  VNCharacter* character(const char* name) {
    VNCharacter* c = env_->getCharacter(name);
    EXPECT_NE(c, nullptr) << name;
    return c;
  }
  // The first scene step of two tests: the school, mika standing 80 behind the origin plane.
  VNCharacter* mikaAtTheSchool() {
    VNCharacter* mika = character("mika");
    sceneStep([&] {
      EXPECT_TRUE(env_->setStageByName("school"));
      call(mika, "setPose", {A::s("normal")});
      call(mika, "setPosition", {A::s("mid")});
    }, {mika});
    return mika;
  }
  // How many points of a grid over the screen show the colour (13 apart: any picture of 16 x 16
  // or more that is on the screen is met).
  int shownCount(uint32_t colour) const {
    int n = 0;
    for (int y = 6; y < 600; y += 13)
      for (int x = 6; x < 800; x += 13) n += shown(x, y) == colour;
    return n;
  }
  static int red(uint32_t colour) { return static_cast<int>(colour >> 16 & 0xFF); }
  static void offsetOf(VNLayerBase* layer, int* x, int* y) {
    *x = *y = -1;
    ASSERT_NE(layer, nullptr);
    layer->getOffset(x, y);
  }

  VNEnvironment* env_ = nullptr;
  StageCaller caller_;
};

// The window the player reads stays on the screen through the transition of a new time of day.
TEST_F(StageBehaviourTest, SwapKeepsAShownMessageWindowOnTheNewPlane) {
  ScriptArgs rect({A::s("MessageWindow"), A::i(100), A::i(400), A::i(600), A::i(150)});
  auto* window = new VNMessageWindow(engine_.get(), &rect);
  window->frame()->setBackgroundColour(kWindow, 255);
  env_->setMessageWindow(window);
  window->release();  // the stage holds it
  sceneStep([&] {
    ASSERT_TRUE(env_->setStageByName("school"));
    window->show();
  });
  ASSERT_EQ(shown(400, 475), kWindow);
  env_->swap(&caller_);
  ASSERT_TRUE(env_->setTime("evening"));
  env_->change(&caller_, false, true, true);
  env_->update(&caller_, EFFECT_FADE, 340, 0, nullptr);
  frames(12);
  ASSERT_FALSE(display_->transition().running());
  EXPECT_EQ(shown(400, 200), kEvening);
  EXPECT_EQ(shown(400, 475), kWindow) << "the window is on the new picture too";
  env_->setMessageWindow(nullptr);
}

// The transition of a character's change: row 1 when it comes or goes, row 2 for a new pose or
// depth, row 3 for any other change (rows 1, 2 and 3 are a fade, a wipe from the left and a wipe
// from the top here).
TEST_F(StageBehaviourTest, ACharactersChangeRunsTheTransitionOfItsKind) {
  VNCharacter* mika = character("mika");
  const struct {
    const char* what;
    const char* method;
    std::vector<A::Arg> args;
    int effect;
    int ms;
  } cases[] = {
      {"comes on stage", "setPosition", {A::s("center")}, EFFECT_FADE, 300},
      {"a new pose", "setPose", {A::s("casual")}, EFFECT_WIPE_LTOR, 300},
      {"a new depth", "setPosition", {A::s("mid")}, EFFECT_WIPE_LTOR, 300},
      {"a new face", "setFace", {A::s("smile")}, EFFECT_WIPE_TTOB, 200},
      {"a new opacity", "setOpacity", {A::i(50)}, EFFECT_WIPE_TTOB, 200},
      {"leaves", "hide", {}, EFFECT_FADE, 300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    env_->swap(&caller_);
    call(mika, c.method, c.args);
    mika->change(&caller_, true, true, true);
    EXPECT_EQ(display_->transition().type(), c.effect);
    EXPECT_EQ(display_->transition().duration(), c.ms);
    frames(12);
    ASSERT_FALSE(display_->transition().running());
  }
}

// front, back and setLevel decide which of two layers the player sees where they overlap.
TEST_F(StageBehaviourTest, TheDepthOrderReachesTheScreen) {
  VNEnvLayer* red = layer("red");
  VNEnvLayer* blue = layer("blue");
  frames(1);
  ASSERT_EQ(shown(400, 300), 0xFF0000u) << "a layer joins its depth behind the others";
  const struct {
    const char* method;
    std::vector<A::Arg> args;
    uint32_t seen;
  } cases[] = {
      {"front", {}, 0x0000FF},
      {"back", {}, 0xFF0000},
      {"最前列", {}, 0x0000FF},
      {"最後列", {}, 0xFF0000},
      {"setLevel", {A::i(150)}, 0x0000FF},  // nearer than the red one's 200
      {"setLevel", {A::i(300)}, 0xFF0000},
      {"レベル", {A::i(200)}, 0xFF0000},     // back at the red one's depth, behind it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + (c.args.empty() ? "" : " " + std::to_string(c.args[0].value)));
    sceneStep([&] { call(blue, c.method, c.args); }, {blue});
    EXPECT_EQ(shown(400, 300), c.seen);
    EXPECT_EQ(shown(305, 205), c.seen);
  }
  EXPECT_EQ(red->layer()->level(), 200);
}

// A stage with its own vanishing point and origin places every stage image by them when it is
// applied, characters and locked layers alike, without the images being changed themselves.
TEST_F(StageBehaviourTest, AStagesPerspectivePlacesEveryStageImageAgain) {
  VNEnvLayer* sign = layer("sign");
  VNCharacter* mika = mikaAtTheSchool();
  int x = 0, y = 0;
  offsetOf(mika->bodyLayer(), &x, &y);
  EXPECT_EQ(x, 400);
  EXPECT_EQ(y, 540);  // 600 - 300 * 80 / 400
  offsetOf(sign->layer(), &x, &y);
  EXPECT_EQ(x, 400);
  EXPECT_EQ(y, 300);

  // hall: vanishing point (100, 50), origin (40, -250); both images stand 80 behind the origin.
  sceneStep([&] { ASSERT_TRUE(env_->setStageByName("hall")); });
  offsetOf(mika->bodyLayer(), &x, &y);
  EXPECT_EQ(x, 452);  // 400 + 40 + (100 - 40) * 80 / 400
  EXPECT_EQ(y, 490);  // 300 + 250 - (50 + 250) * 80 / 400
  offsetOf(sign->layer(), &x, &y);
  EXPECT_EQ(x, 420);  // 400 + 100 * 80 / 400
  EXPECT_EQ(y, 290);  // 300 - 50 * 80 / 400
  EXPECT_EQ(shown(420, 290), 0x00FF00u);
  EXPECT_EQ(shown(452, 480), kBody);
}

// Showing a layer of display mode 1 takes the one of that mode shown before off the stage; a layer
// of display mode 0 stays.
TEST_F(StageBehaviourTest, ASingleDisplayLayerReplacesTheOneShown) {
  layer("red");
  layer("pop1");
  frames(1);
  ASSERT_EQ(shown(150, 300), 0xFF0000u);  // pop1, 250 left of the centre
  VNEnvLayer* pop2 = layer("pop2");
  frames(1);
  EXPECT_EQ(shown(150, 300), 0u) << "pop1 has left the screen";
  EXPECT_EQ(shown(650, 300), 0x0000FFu);
  EXPECT_EQ(shown(400, 300), 0xFF0000u) << "display mode 0 stays";
  std::string names;
  env_->getLayerNames(&names);
  EXPECT_EQ(names, "pop2,red");
  EXPECT_EQ(pop2->environment(), env_);
  // The same through the script's show of a layer that is on the stage but not shown yet.
  layer("pop1");
  auto* hidden = dynamic_cast<VNEnvLayer*>(env_->getObject("pop2", nullptr));
  ASSERT_NE(hidden, nullptr);
  env_->getLayerNames(&names);
  ASSERT_EQ(names, "pop1,pop2,red");
  sceneStep([&] { call(hidden, "show"); }, {hidden});
  env_->getLayerNames(&names);
  EXPECT_EQ(names, "pop2,red");
  EXPECT_EQ(shown(150, 300), 0u);
  EXPECT_EQ(shown(650, 300), 0x0000FFu);
}

// A new time of day brings the camera back: the background is centred again and a character
// stands where it stands without the camera.
TEST_F(StageBehaviourTest, ANewTimeOfDayPutsTheCameraBack) {
  VNCharacter* mika = mikaAtTheSchool();
  call(env_, "setCamera", {A::i(100), A::i(0)});
  frames(1);
  int x = 0, y = 0;
  offsetOf(env_->backgroundLayer(), &x, &y);
  ASSERT_EQ(x, 363);  // 400 - 100 * 148 / 400
  ASSERT_EQ(shown(790, 300), 0u);
  offsetOf(mika->bodyLayer(), &x, &y);
  ASSERT_EQ(x, 480);  // 400 + 100 * 320 / 400

  sceneStep([&] { ASSERT_TRUE(env_->setTime("evening")); });
  EXPECT_EQ(env_->cameraX(), 0);
  offsetOf(env_->backgroundLayer(), &x, &y);
  EXPECT_EQ(x, 400);
  EXPECT_EQ(shown(790, 300), kEvening);
  EXPECT_EQ(shown(5, 300), kEvening);
  offsetOf(mika->bodyLayer(), &x, &y);
  EXPECT_EQ(x, 400);
}

// The emotion mark of a row: 30 left and 460 up of the body's foot (420 from the base, 40 from the
// row), at the row's opacity; a base with emoRev shows the reverse image mirrored, 30 right.
TEST_F(StageBehaviourTest, TheEmotionMarkShowsAsItsRowAndItsBaseSay) {
  const struct {
    const char* who;
    const char* emotion;
    int x;            // where the mark is
    int otherX;       // where the mirrored one would be
    uint32_t colour;  // what the player sees at x
  } cases[] = {
      {"mika", "mark", 370, 430, kMark},
      {"aki", "mark", 430, 370, kMarkReversed},
      {"mika", "blush", 370, 430, 0x194C7F},  // about half of 0x3399FF over black
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.who) + " " + c.emotion);
    VNCharacter* who = character(c.who);
    call(who, "setPose", {A::s("normal")});
    call(who, "setPosition", {A::s("center")});
    EXPECT_EQ(call(who, "setEmotion", {A::s(c.emotion)}), Log{});
    who->change(&caller_, false, true, true);
    frames(1);
    const uint32_t seen = shown(c.x, 140);
    for (int shift : {16, 8, 0}) {
      EXPECT_LE(std::abs(static_cast<int>((seen >> shift) & 0xFF) - static_cast<int>((c.colour >> shift) & 0xFF)), 4)
          << std::hex << seen;
    }
    EXPECT_EQ(shown(c.otherX, 140), 0u);
    call(who, "hide");
    who->change(&caller_, false, true, true);
    frames(1);
    EXPECT_EQ(shown(c.x, 140), 0u) << "the mark goes with the character";
  }
}

TEST_F(StageBehaviourTest, ANewPoseEndsTheEmotionMark) {
  VNCharacter* mika = character("mika");
  call(mika, "setPose", {A::s("normal")});
  call(mika, "setPosition", {A::s("center")});
  call(mika, "setEmotion", {A::s("mark")});
  mika->change(&caller_, false, true, true);
  frames(1);
  ASSERT_EQ(shown(370, 140), kMark);
  call(mika, "setPose", {A::s("casual")});
  mika->change(&caller_, false, true, true);
  frames(1);
  EXPECT_EQ(shown(370, 140), 0u);
  EXPECT_EQ(shown(400, 570), kBody);
}

// envPosition rows are kept as the table gives them and judged when used: a type the engine does
// not know changes nothing, a state other than on stage or face only keeps the character off the
// stage, and a depth index the depth table does not have yet changes nothing until addZorder
// makes it.
TEST_F(StageBehaviourTest, PositionsAreJudgedWhenACharacterTakesThem) {
  VNCharacter* mika = character("mika");
  sceneStep([&] {
    call(mika, "setPose", {A::s("normal")});
    call(mika, "setPosition", {A::s("center")});
  }, {mika});
  ASSERT_EQ(shown(400, 570), kBody);
  const struct {
    const char* position;
    uint32_t atFoot;  // what the player sees where the body stood
  } cases[] = {
      {"wing", kBody},
      {"deep", kBody},
      {"gone", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.position);
    EXPECT_EQ(call(mika, "setPosition", {A::s(c.position)}), Log{});
    sceneStep([] {}, {mika});
    EXPECT_EQ(shown(400, 570), c.atFoot);
  }
  EXPECT_EQ(mika->z(), 200) << "deep has no depth yet";
  call(env_, "addZorder", {A::i(40), A::i(0)});  // depth index 3: z 440
  EXPECT_EQ(call(mika, "setPosition", {A::s("deep")}), Log{});
  sceneStep([] {}, {mika});
  EXPECT_EQ(mika->z(), 440);
  EXPECT_EQ(shown(400, 410), kBody);  // the foot at 600 - 300 * 240 / 400
}

// A draw with a colour fills a layer that never drew a picture; after a picture it draws that
// picture again, as the colour alone does not name a new one.
TEST_F(StageBehaviourTest, AColourDrawKeepsThePictureDrawnBefore) {
  VNEnvLayer* red = layer("red");
  frames(1);
  ASSERT_EQ(shown(400, 300), 0xFF0000u);
  const struct {
    std::vector<A::Arg> args;
    uint32_t seen;
  } cases[] = {
      {{A::i(0x00FF00)}, 0x00FF00},
      {{A::s("blue")}, 0x0000FF},
      {{A::i(0x00FF00), A::i(255)}, 0x0000FF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0].kind == A::ARG_INT ? "colour" : c.args[0].text);
    sceneStep([&] { EXPECT_EQ(call(red, "draw", c.args), Log{}); }, {red});
    EXPECT_EQ(shown(400, 300), c.seen);
  }
}

// A character that comes on stage from a start opacity fades in from it over the move's time.
TEST_F(StageBehaviourTest, AStartOpacityFadesTheImageInFromIt) {
  VNCharacter* mika = character("mika");
  call(mika, "setPose", {A::s("normal")});
  call(mika, "setPosition", {A::s("center"), A::i(340), A::i(0), A::i(100), A::i(0)});
  mika->change(&caller_, false, true, true);
  frames(1);
  EXPECT_LT(red(shown(400, 570)), 0x30) << "it starts from nothing";
  frames(4);
  EXPECT_GT(red(shown(400, 570)), 0x30);
  EXPECT_LT(red(shown(400, 570)), 0xB0) << "half-way in";
  frames(8);
  EXPECT_EQ(shown(400, 570), kBody);
}

// An image that joins a depth stands behind the images already there, whether it is made there
// or comes from nearer; one that goes to a farther depth stands in front of the images there.
TEST_F(StageBehaviourTest, AnImageMovedToAnotherDepthTakesItsPlaceInTheOrder) {
  VNEnvLayer* blue = layer("blue");
  VNEnvLayer* red = layer("red");  // after blue in map order: a tie of levels would show it in front
  frames(1);
  EXPECT_EQ(shown(400, 300), 0x0000FFu) << "made behind the blue one";
  const struct {
    VNEnvLayer* image;
    int z;
    uint32_t seen;
  } cases[] = {
      {red, 300, 0x0000FF},   // alone at 300, behind blue at 200
      {red, 200, 0x0000FF},   // back from farther: behind blue
      {red, 300, 0x0000FF},
      {blue, 300, 0x0000FF},  // blue goes farther, to red's depth: in front of red
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.image == red ? "red" : "blue") + " to " + std::to_string(c.z));
    sceneStep([&] { call(c.image, "setLevel", {A::i(c.z)}); }, {c.image});
    EXPECT_EQ(shown(400, 300), c.seen);
  }
}

// A stage given by a file name (no envStage row) leaves the scene as a named stage does: the
// weather, the cut-in layers and the camera go.
TEST_F(StageBehaviourTest, AStageByFileNameLeavesTheScene) {
  VNCharacter* mika = mikaAtTheSchool();
  sceneStep([&] {
    layer("flash");
    call(env_, "setWeather", {A::i(0), A::s("flake"), A::i(0), A::i(100), A::i(0), A::i(900), A::i(0), A::i(0),
                               A::i(1), A::i(30)});
    call(env_, "setCamera", {A::i(100), A::i(0)});
  });
  frames(20);  // the flakes fall into the picture
  ASSERT_GT(shownCount(0xFFFFFF), 0);
  ASSERT_GT(shownCount(kFlake), 0);
  int x = 0, y = 0;
  offsetOf(mika->bodyLayer(), &x, &y);
  ASSERT_EQ(x, 480);

  sceneStep([&] { EXPECT_EQ(call(env_, "setStage", {A::s("bg_special")}), Log{}); });
  frames(1);
  std::string name;
  env_->getStageName(&name);
  EXPECT_EQ(name, "bg_special");
  EXPECT_EQ(shownCount(0xFFFFFF), 0) << "the cut-in is gone";
  EXPECT_EQ(shownCount(kFlake), 0) << "the weather is gone";
  EXPECT_EQ(env_->cameraX(), 0);
  offsetOf(mika->bodyLayer(), &x, &y);
  EXPECT_EQ(x, 400);
}

// With effects off the borders stand in place (or are gone) at once, and the caller goes on.
TEST_F(StageBehaviourTest, WithEffectsOffTheBordersComeAtOnce) {
  engine_->settings().noEffect = true;
  auto* thread = new EngineThread(engine_.get(), "scene");
  StageCaller waiting({}, thread);
  for (int mode : {1, 0}) {
    SCOPED_TRACE(mode);
    env_->displayMode(&waiting, mode, 500);
    EXPECT_FALSE(thread->isWaiting());
    frames(1);
    EXPECT_EQ(shown(400, 10) == kBorder, mode == 1);
    EXPECT_EQ(shown(400, 590) == kBorder, mode == 1);
  }
  thread->release();
}

// A camera move that keeps the characters moves the background only; the next swap places every
// image at the camera again.
TEST_F(StageBehaviourTest, KeptCharactersStandStillWhileTheCameraMoves) {
  VNCharacter* mika = mikaAtTheSchool();
  call(env_, "setCamera", {A::i(100), A::i(0), A::i(0), A::b(true)});
  frames(1);
  int x = 0, y = 0;
  offsetOf(env_->backgroundLayer(), &x, &y);
  EXPECT_EQ(x, 363);  // 400 - 100 * 148 / 400
  offsetOf(mika->bodyLayer(), &x, &y);
  EXPECT_EQ(x, 400);
  EXPECT_EQ(shown(400, 530), kBody);
  env_->swap(&caller_);
  offsetOf(mika->bodyLayer(), &x, &y);
  EXPECT_EQ(x, 480) << "the swap puts mika where the camera says";  // 400 + 100 * 320 / 400
  env_->change(&caller_, false, true, true);
  env_->update(&caller_, EFFECT_NONE, 0, 0, nullptr);
  frames(1);
  EXPECT_EQ(shown(480, 530), kBody);
}

// The stage speaking takes the face off the name plate; a speaker shown only by its face puts it
// back when it speaks.
TEST_F(StageBehaviourTest, TheSpeakersNameBringsItsFaceOrNone) {
  ScriptArgs rect({A::s("MessageWindow"), A::i(100), A::i(400), A::i(600), A::i(150)});
  auto* window = new VNMessageWindow(engine_.get(), &rect);
  auto* face = new VNLayer(engine_.get(), 20, 20, 8, 8, true, 0, 0, 0);
  window->setNameFace(nullptr, face);
  face->release();
  env_->setMessageWindow(window);
  window->release();
  window->show();
  VNCharacter* mika = character("mika");
  call(mika, "setPose", {A::s("normal")});
  call(mika, "setPosition", {A::s("faceonly")});
  mika->change(&caller_, false, true, true);
  frames(1);
  ASSERT_EQ(shown(23, 23), kFace);
  const struct {
    VNTalkObject* speaker;
    const char* name;
    bool face;
  } cases[] = {{env_, "", false}, {mika, nullptr, true}, {env_, "narrator", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.speaker == env_ ? "the stage" : "mika");
    c.speaker->showName(&caller_, c.name);
    frames(1);
    EXPECT_EQ(shown(23, 23) == kFace, c.face);
  }
  env_->setMessageWindow(nullptr);
}

// An offset a character has at the origin's depth lifts it at every other depth too, scaled by
// the depth: 40 up at the origin plane is 32 up 80 behind it.
TEST_F(StageBehaviourTest, TheOriginDepthsOffsetLiftsTheCharacterEverywhere) {
  VNCharacter* mika = character("mika");
  call(mika, "addYoffset", {A::i(2), A::i(-40)});  // depth index 2 is the origin plane
  const struct {
    const char* position;
    int y;
  } cases[] = {{"center", 560}, {"mid", 508}};  // 600 - 32 - 300 * 80 / 400
  for (const auto& c : cases) {
    SCOPED_TRACE(c.position);
    sceneStep([&] {
      call(mika, "setPose", {A::s("normal")});
      call(mika, "setPosition", {A::s(c.position)});
    }, {mika});
    int x = 0, y = 0;
    offsetOf(mika->bodyLayer(), &x, &y);
    EXPECT_EQ(y, c.y);
    EXPECT_EQ(shown(400, c.y - 5), kBody);
    EXPECT_NE(shown(400, c.y + 5), kBody);
  }
}

// reset puts the stage on a new picture and keeps the old one for the transition that follows:
// everything shown before, the game's own layers too, fades out to black.
TEST_F(StageBehaviourTest, AResetFadesFromTheOldPicture) {
  mikaAtTheSchool();
  ColourLayer* own = DisplayFixture::layer(100, 100, 0x00FF00);  // a layer of the game, not of the stage
  own->show();
  frames(1);
  ASSERT_EQ(shown(400, 200), kDay);
  ASSERT_EQ(shown(50, 50), 0x00FF00u);
  EXPECT_EQ(call(env_, "reset"), Log{});
  env_->change(&caller_, false, true, true);
  env_->update(&caller_, EFFECT_FADE, 340, 0, nullptr);
  frames(5);
  EXPECT_GT(red(shown(400, 200)), 0x18);
  EXPECT_LT(red(shown(400, 200)), 0xA8) << "half-way from the old picture";
  frames(8);
  ASSERT_FALSE(display_->transition().running());
  EXPECT_EQ(shown(400, 200), 0u);
  EXPECT_EQ(shown(50, 50), 0u) << "the old picture has gone with its layers";
}

// A body that comes anew (a depth whose picture has another size) takes the emotion mark along.
TEST_F(StageBehaviourTest, TheEmotionMarkFollowsANewBody) {
  VNCharacter* kei = character("kei");
  call(kei, "setPose", {A::s("normal")});
  call(kei, "setPosition", {A::s("center")});
  call(kei, "setEmotion", {A::s("mark")});
  kei->change(&caller_, false, true, true);
  frames(1);
  ASSERT_EQ(shown(370, 140), kMark);
  VNLayer* body = kei->bodyLayer();
  call(kei, "setPosition", {A::s("mid")});
  kei->change(&caller_, false, true, true);
  frames(1);
  ASSERT_NE(kei->bodyLayer(), body);
  // 80 behind: the foot at 540, the mark (-30, 460) scaled to (-24, 368) from it.
  EXPECT_EQ(shown(376, 172), kMark);
  EXPECT_EQ(shown(370, 140), 0u);
}

// The script's initVariable also reads the layer modes again, so a layer made afterwards stands
// at the depth of the new values; initAction drops what was pending on the stage's images.
TEST_F(StageBehaviourTest, ReloadingFromAScriptReachesTheStage) {
  VNCharacter* mika = mikaAtTheSchool();
  Database db(game_.c_str(), "system.db", DbOpen::kExisting);
  ASSERT_EQ(db.exec("update envVariable set value = 100 where name = 'fore';"), 0);
  EXPECT_EQ(call(env_, "initVariable"), Log{});
  VNEnvLayer* flash = layer("flash");
  ASSERT_NE(flash, nullptr);
  ASSERT_NE(flash->layer(), nullptr);
  EXPECT_EQ(flash->layer()->level(), 200) << "the depth of 'fore' at 100 %";
  ASSERT_TRUE(env_->destroyLayer("flash"));

  call(mika, "setOpacity", {A::i(0)});
  EXPECT_EQ(call(env_, "initAction"), Log{});
  sceneStep([] {}, {mika});
  EXPECT_EQ(shown(400, 530), kBody) << "the opacity asked before the reload is dropped";
}

// The player's voice switch for a character holds from the moment the character is made.
class StageVoiceTest : public EnvironmentFixture {
 protected:
  void SetUp() override {
    EnvironmentFixture::SetUp();
    useTestSound();
    writeToneOgg(game_, "voice", "mika000001", 44100 / 2);
  }
  void TearDown() override {
    EnvironmentFixture::TearDown();
    dropTestSound();
  }
};

TEST_F(StageVoiceTest, AVoiceThePlayerTurnedOffNeverPlays) {
  VNEnvironment* env = makeEnvironment<VNEnvironment>(std::string(kSoundModeTable) +
                                                      "insert into soundMode values (9999, 'voice', 1, 2, 256, 'voice');");
  engine_->setUserBoolean("voice_mika", false);
  VNCharacter* mika = env->getCharacter("mika");
  ASSERT_NE(mika, nullptr);
  mika->setNumber(1, -1, -1);
  EXPECT_FALSE(mika->willPlay());
  mika->load();
  mika->start();
  ASSERT_NE(mika->track(), nullptr);
  EXPECT_FALSE(mika->track()->isPlaying());
}

}  // namespace
