// The environment's set-up from the env tables: the stores built from the authors' reference,
// stage objects made by name, broken rows reported and skipped, missing tables, and the depth
// arithmetic on its edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "presentation/image/ImageSource.h"
#include "presentation/layer/VNLayer.h"
#include "scenario/stage/VNCharacter.h"
#include "scenario/stage/VNEnvLayer.h"
#include "scenario/stage/VNEnvironment.h"
#include "tests/common/LogCapture.h"
#include "tests/scenario/stage/EnvironmentFixture.h"

namespace {

// Reads the stores, each written out as one line of text so that a whole table is compared at once.
class TestEnvironment : public VNEnvironment {
 public:
  using VNEnvironment::VNEnvironment;

  // Each of the UPDATE_ROWS rows prints as "index:effect,time,count", then its parameters after a
  // slash, separated by commas. A row whose parameter array is null prints no slash, which is how
  // the cleared rows in ClearAll read "0:0,0,0".
  std::string updateRows() const {
    std::ostringstream o;
    for (int i = 0; i < UPDATE_ROWS; ++i) {
      o << i << ":" << updateEffect_[i] << "," << updateTime_[i] << "," << updateCount_[i];
      // The null test comes before the count, so a row with a count but no parameter array is
      // never indexed.
      for (int p = 0; updateParams_[i] && p < updateCount_[i]; ++p) o << (p ? "," : "/") << updateParams_[i][p];
      o << " ";
    }
    return o.str();
  }
  // Each depth entry prints as "z,yOffset " in the order of the store. The reference gives "360,0
  // 280,0 200,0 ", deepest first.
  std::string zorders() const {
    std::ostringstream o;
    for (size_t i = 0; i < zorders_.size(); ++i) o << zorders_[i].z << "," << zorders_[i].yOffset << " ";
    return o.str();
  }
  // Walks a name-to-index map in the map's own order and appends "name=index:" and whatever
  // describe returns for that index. The expected strings list the names alphabetically, so they
  // depend on that order.
  template <class Map, class Describe>
  static std::string byIndex(const Map& names, Describe describe) {
    std::ostringstream o;
    for (const auto& [name, index] : names) o << name << "=" << index << ":" << describe(index) << " ";
    return o.str();
  }
  // Prints the type and param of each named position.
  std::string positions() const {
    return byIndex(positionNames_, [&](int i) {
      return std::to_string(positions_[i].type) + "," + std::to_string(positions_[i].param);
    });
  }
  // Prints the postfix of each named time.
  std::string times() const { return byIndex(timeNames_, [&](int i) { return timePostfixes_[i]; }); }
  // Prints the stage name, looked up again by index in stageNames_, then background and
  // foreground, then the cross point and origin. A stage without a foreground prints an empty
  // field, as school and park show.
  std::string stages() const {
    return byIndex(stageNamesIndex_, [&](int i) {
      const EnvStageRow& s = stages_[i];
      return stageNames_[i] + "," + s.background + "," + s.foreground + "," + std::to_string(s.crossPointX) + "," +
             std::to_string(s.crossPointY) + "," + std::to_string(s.originX) + "," + std::to_string(s.originY);
    });
  }
  // Prints the kind, type, time and the three parameters of each named action.
  std::string actions() const {
    return byIndex(actionNames_, [&](int i) {
      const EnvActionRow& a = actions_[i];
      std::ostringstream o;
      o << a.kind << "," << a.type << "," << a.time << "," << a.p1 << "," << a.p2 << "," << a.p3;
      return o.str();
    });
  }
  // The two images print only as present ("image") or absent ("-"). EmotionImagesAreResolvedAtOnce
  // relies on "-" for a picture that did not resolve.
  std::string emotions() const {
    return byIndex(emotionNames_, [&](int i) {
      const EnvEmotionRow& e = emotions_[i];
      std::ostringstream o;
      o << (e.image ? "image" : "-") << "," << (e.imageReverse ? "reverse" : "-") << "," << e.x << "," << e.y << ","
        << e.opacity << "," << e.actionName;
      return o.str();
    });
  }
  // Prints "name:intro,loop,mode,loops,titled" for each sound; the two flags stream as 0 or 1.
  std::string sounds() const {
    std::ostringstream o;
    for (const auto& [name, s] : sounds_)
      o << name << ":" << s.intro << "," << s.loop << "," << s.mode << "," << s.loops << "," << s.titled << " ";
    return o.str();
  }
  // Prints each prefix entry in store order, with its mode and loop flag.
  std::string soundBases() const {
    std::ostringstream o;
    for (const EnvSoundBaseRow& b : soundBases_) o << b.prefix << ":" << b.mode << "," << b.loops << " ";
    return o.str();
  }
  // Prints each mode by id: "dispMode,clearMode,x,y,offsetMode,z,levelOffset,lock".
  std::string layerModes() const {
    std::ostringstream o;
    for (const auto& [id, m] : layerModes_)
      o << id << ":" << m.dispMode << "," << m.clearMode << "," << m.x << "," << m.y << "," << m.offsetMode << ","
        << m.z << "," << m.levelOffset << "," << m.lock << " ";
    return o.str();
  }
  // Prints twelve fields per row. The z here is the depth worked out from the row's level and
  // offset; the ghost row in DepthsFromPercentages checks that derivation.
  std::string layerRows() const {
    std::ostringstream o;
    for (const auto& [name, r] : layerRows_)
      o << name << ":" << r.image << "," << r.type << "," << r.opacity << "," << r.modeId << "," << r.dispMode << ","
        << r.clearMode << "," << r.x << "," << r.y << "," << r.offsetMode << "," << r.z << "," << r.lock << ","
        << r.titled << " ";
    return o.str();
  }
  // Prints four groups: the origin with its y offset, the cross point, the back, fore, border and
  // weather depths, then the border height and the two border images in brackets.
  std::string variables() const {
    std::ostringstream o;
    o << originX_ << "," << originY_ << "," << originZ_ << "," << originYoff_ << " " << crossPointX_ << ","
      << crossPointY_ << "," << crossPointZ_ << " " << backDepth_ << "," << foreDepth_ << "," << borderDepth_ << ","
      << weatherDepth_ << " " << borderHeight_ << " [" << topBorderImage_ << "][" << bottomBorderImage_ << "]";
    return o.str();
  }
  // Prints the stage index and the applied stage, the time index, the vanish point, the stage
  // origin and the camera. "-1/-1" means no stage has been chosen.
  std::string stageState() const {
    std::ostringstream o;
    o << "stage " << stageIndex_ << "/" << appliedStage_ << " time " << timeIndex_ << " vanish " << vanishX_ << ","
      << vanishY_ << " origin " << stageOriginX_ << "," << stageOriginY_ << " camera " << cameraX_ << "," << cameraY_;
    return o.str();
  }
  // Lets the InitVariable tests see which stage was chosen.
  int stageIndex() const { return stageIndex_; }
};

// A caller that keeps what it is told was shown.
class ShownCaller : public ScriptArgs {
 public:
  // Records each call as "type:name". ObjectsAreMadeByNameOnce expects "0:cloud01", the image of
  // the one titled layer row.
  void markShown(int type, const char* name) override { shown.push_back(std::to_string(type) + ":" + name); }
  std::vector<std::string> shown;
};

// Counts '\n', so each log message ending in "\r\n" counts once.
size_t lineCount(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }

class EnvironmentSetupTest : public EnvironmentFixture {
 protected:
  // The extra SQL runs over the reference tables. With withReference false those tables are
  // absent, which MissingTablesLeaveEmptyStoresAndDefaults reads as "no such table".
  TestEnvironment* build(const std::string& extra = "", bool withReference = true) {
    return makeEnvironment<TestEnvironment>(extra, withReference);
  }
};

// What the reference tables hold, as the stage reads them (800 x 600).
const char kReferenceUpdates[] = "0:1,500,2/0,0 1:1,300,2/0,0 2:1,300,2/0,0 3:1,200,2/0,0 4:22,800,2/16,0 5:0,-1,0 "
                                 "6:1,150,2/0,0 7:1,150,2/0,0 ";
// Names print in map order. The index after each name is its slot in positions_, which follows a
// different order (left=0, center=1, right=2).
const char kReferencePositions[] = "center=1:1,0 faceonly=6:0,1 far=3:2,0 left=0:1,-200 mid=4:2,1 near=5:2,2 "
                                   "off=7:0,2 right=2:1,200 ";
// The last field is titled. Only cloud has it set, so cloud is the only row whose creation marks
// an image as shown.
const char kReferenceLayers[] =
    "cloud:cloud01,1,80,2,0,0,0,-100,8,453,1,1 flash:white,0,100,1,1,1,0,0,8,280,0,0 "
    "moon:moon,0,100,2,0,0,120,-100,4,458,0,0 ";

// Building from the reference alone must log nothing and fill every store exactly as the constants
// above read.
TEST_F(EnvironmentSetupTest, ReferenceTablesFillEveryStore) {
  LogCapture log;
  TestEnvironment* env = build();
  EXPECT_EQ(log.text(), "");
  // These values match the ones at 403 and 365. The derived depths change once crossPointZ changes
  // (392), so they are worked out from it rather than stored.
  EXPECT_EQ(env->variables(), "0,-300,200,0 0,0,400 452,280,240,140 75 [][]");
  EXPECT_EQ(env->updateRows(), kReferenceUpdates);
  EXPECT_EQ(env->zorders(), "360,0 280,0 200,0 ");
  EXPECT_EQ(env->positions(), kReferencePositions);
  EXPECT_EQ(env->times(), "day=0:_d evening=1:_e night=2:_n ");
  EXPECT_EQ(env->stages(), "room=1:room,bg_room,fg_room_desk,100,9999,9999,9999 "
                           "school=0:school,bg_school,,9999,9999,9999,9999 ");
  EXPECT_EQ(env->actions(), "fall8=2:1,5,300,8,300,0 jump=0:1,2,400,20,400,0 shake=1:1,0,500,8,0,0 ");
  EXPECT_EQ(env->emotions(), "sweat=0:image,reverse,10,20,100,fall8 ");
  EXPECT_EQ(env->sounds(), "door:se_door,,2,0,0 theme:theme_intro,theme_loop,1,1,1 ");
  EXPECT_EQ(env->soundBases(), "se_:2,0 bgm_:1,1 ");
  EXPECT_EQ(env->layerModes(), "1:1,1,0,0,8,280,0,0 2:0,0,0,-100,8,452,1,1 ");
  EXPECT_EQ(env->layerRows(), kReferenceLayers);
  // No stage is chosen at construction; the stage's own point and origin are the variables'.
  EXPECT_EQ(env->stageState(), "stage -1/-1 time 0 vanish 0,0 origin 0,-300 camera 0,0");
  EXPECT_EQ(env->voiceName(), "narrator");
  // The environment is its own environment and sits at depth 0.
  EXPECT_EQ(env->environment(), env);
  EXPECT_EQ(env->z(), 0);
  // The base layer: black, screen-sized, behind everything, shown.
  ASSERT_NE(env->baseLayer(), nullptr);
  EXPECT_TRUE(env->baseLayer()->isShown());
  EXPECT_EQ(env->baseLayer()->level(), VNEnvironment::BASE_LEVEL);
  // No background layer and no objects exist yet. Objects are made only when getObject asks for a
  // name.
  EXPECT_EQ(env->backgroundLayer(), nullptr);
  EXPECT_EQ(env->objects().size(), 0u);
}

TEST_F(EnvironmentSetupTest, LookUpsByName) {
  TestEnvironment* env = build();
  // With create false, a look-up only reads the store and returns -1 for an unknown name.
  EXPECT_EQ(env->getTimeIndex("night", false), 2);
  EXPECT_EQ(env->getTimeIndex("Night", false), -1);  // names match exactly
  EXPECT_EQ(env->getStageIndex("room", false), 1);
  EXPECT_EQ(env->getActionIndex("shake", false), 1);
  EXPECT_EQ(env->getEmotionIndex("sweat", false), 0);
  EXPECT_EQ(env->getPositionIndex(nullptr, false), -1);
  // Depths match by exact value: 280 is slot 1 of "360 280 200", and 281 has no slot.
  EXPECT_EQ(env->getZorderIndex(280, false), 1);
  EXPECT_EQ(env->getZorderIndex(281, false), -1);
  const EnvPositionRow* near = env->positionRow(env->getPositionIndex("near", false));
  ASSERT_NE(near, nullptr);
  EXPECT_EQ(near->type, 2);
  EXPECT_EQ(near->param, 2);
  // Slot 3 is one past the three depths, so the row is null. A failed look-up's -1 likewise gives
  // a null row, so it can be passed straight on.
  EXPECT_EQ(env->zorderRow(3), nullptr);
  EXPECT_EQ(env->actionRow(-1), nullptr);
  // With create, a new name takes the next index.
  EXPECT_EQ(env->getStageIndex("attic", true), 2);
  // Asking again with create returns the index made by the first call, not 3.
  EXPECT_EQ(env->getStageIndex("attic", true), 2);
}

TEST_F(EnvironmentSetupTest, VariablesByName) {
  TestEnvironment* env = build("insert into envVariable values ('label', 'moon'), ('empty', NULL), ('n', '42');");
  std::string text;
  // The default is written whenever the value is NULL, the name is absent or the name pointer is
  // null.
  env->getVariableText("label", &text, "none");
  EXPECT_EQ(text, "moon");
  env->getVariableText("empty", &text, "none");
  EXPECT_EQ(text, "none");
  env->getVariableText("missing", &text, "none");
  EXPECT_EQ(text, "none");
  env->getVariableText(nullptr, &text, "none");
  EXPECT_EQ(text, "none");
  // 'sky' comes from the reference envVariable table.
  EXPECT_EQ(env->getVariableInt("sky", -1), 36);
  EXPECT_EQ(env->getVariableInt("n", -1), 42);  // a number written as text reads as the number
  EXPECT_EQ(env->getVariableInt("empty", -1), -1);
  EXPECT_EQ(env->getVariableInt(nullptr, -1), -1);
}

TEST_F(EnvironmentSetupTest, ObjectsAreMadeByNameOnce) {
  TestEnvironment* env = build(
      // A name that is both an env layer and a character is the env layer.
      "insert into envCharacter values ('flash', 'fl'), ('nobody', NULL);");
  ShownCaller caller;
  // The first request makes the object from its envLayer row. The request at 231 must return the
  // same pointer, so each name is made once.
  VNEnvObject* flash = env->getObject("flash", &caller);
  auto* layer = dynamic_cast<VNEnvLayer*>(flash);
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->image(), "white");
  EXPECT_EQ(layer->modeId(), 1);
  EXPECT_EQ(layer->dispMode(), 1);
  EXPECT_EQ(layer->clearMode(), 1);
  EXPECT_EQ(layer->offsetMode(), 8);
  EXPECT_FALSE(layer->locked());
  EXPECT_EQ(layer->z(), 280);
  EXPECT_EQ(layer->environment(), env);
  EXPECT_TRUE(caller.shown.empty());  // the flash row has no title
  EXPECT_EQ(env->getObject("flash", &caller), flash);

  // Cloud's row is titled, so making it marks its image shown with type 0 through the caller.
  auto* cloud = dynamic_cast<VNEnvLayer*>(env->getObject("cloud", &caller));
  ASSERT_NE(cloud, nullptr);
  EXPECT_EQ(cloud->z(), 453);
  EXPECT_TRUE(cloud->locked());
  EXPECT_EQ(caller.shown, std::vector<std::string>{"0:cloud01"});
  // Without a caller nothing is marked.
  env->getObject("moon", nullptr);
  EXPECT_EQ(caller.shown.size(), 1u);

  // A name with no envLayer row is made as a character. Its voice name comes from envCharacter,
  // and a NULL voice reads as an empty string, as nobody shows.
  VNCharacter* mika = env->getCharacter("mika");
  ASSERT_NE(mika, nullptr);
  EXPECT_EQ(mika->name(), "mika");
  EXPECT_EQ(mika->voiceName(), "mika");
  EXPECT_EQ(mika->z(), 200);  // the origin plane
  EXPECT_EQ(mika->environment(), env);
  EXPECT_EQ(env->getObject("mika", nullptr), mika);
  VNCharacter* nobody = env->getCharacter("nobody");
  ASSERT_NE(nobody, nullptr);
  EXPECT_EQ(nobody->voiceName(), "");

  // getCharacter refuses a name that is an env layer. A name in neither table, or a null name,
  // gives no object at all.
  EXPECT_EQ(env->getCharacter("flash"), nullptr);
  EXPECT_EQ(env->getObject("stranger", nullptr), nullptr);
  EXPECT_EQ(env->getObject(nullptr, nullptr), nullptr);
  std::string names;
  // Every object made so far is listed once, in name order, moon included, though it was made
  // without a caller.
  for (const auto& [name, object] : env->objects()) names += name + " ";
  EXPECT_EQ(names, "cloud flash mika moon nobody ");
}

// The environment goes; an object a script still holds stays valid but no longer reaches it.
TEST_F(EnvironmentSetupTest, ObjectsOutlivingTheEnvironmentLoseTheirLink) {
  TestEnvironment* env = build();
  VNEnvObject* mika = env->getObject("mika", nullptr);
  // The extra reference keeps mika alive after the environment is released.
  mika->addRef();
  env->release();
  forgetEnvironment();
  // Once the environment is gone, the held object's link reads null instead of pointing at freed
  // memory.
  EXPECT_EQ(mika->environment(), nullptr);
  // Balances the addRef above.
  mika->release();
}

TEST_F(EnvironmentSetupTest, ClearAllEmptiesEveryStoreAndLeavesRowsWithoutParameters) {
  TestEnvironment* env = build();
  // Making an object first shows that clearAll empties the object store too.
  env->getObject("flash", nullptr);
  env->clearAll();
  // Cleared rows are zeroed and have no parameter array. Compare the missing-table defaults at
  // 366, where time is -1.
  EXPECT_EQ(env->updateRows(), "0:0,0,0 1:0,0,0 2:0,0,0 3:0,0,0 4:0,0,0 5:0,0,0 6:0,0,0 7:0,0,0 ");
  EXPECT_EQ(env->objects().size(), 0u);
  // The concatenation is empty only if each store prints nothing.
  EXPECT_EQ(env->zorders() + env->positions() + env->times() + env->stages() + env->actions() + env->emotions() +
                env->sounds() + env->soundBases() + env->layerModes() + env->layerRows(),
            "");
  // The loaders fill them again.
  env->initAll();
  EXPECT_EQ(env->layerRows(), kReferenceLayers);
}

// Each broken row is written to the log with its table and key and skipped; the good rows around
// it are all read.
TEST_F(EnvironmentSetupTest, BrokenRowsAreReportedAndSkipped) {
  // Each case pairs one broken insert with the exact log line it must produce.
  struct Case {
    const char* sql;
    const char* message;
  };
  // Each row breaks one rule. 99999999999 is whole but does not fit the time, and is reported as
  // not a whole number. An empty prefix and a NULL prefix give the same fault, and a blob key
  // prints as "(blob)". TEXT in crossPointX is rejected, unlike a TEXT level in envLayer.
  const Case cases[] = {
      {"insert into envUpdate values (8, 1, 100, 0, 0);", "envUpdate row 8: type is outside 0..7; row skipped"},
      {"insert into envUpdate values (5, 1, 'slow', 0, 0);",
       "envUpdate row 5: time is not a whole number; row skipped"},
      {"insert into envZorder values (40, 'up');", "envZorder row 40: offset is not a whole number; row skipped"},
      {"insert into envPosition values ('half', 1, 0.5);",
       "envPosition row 'half': param is not a whole number; row skipped"},
      {"insert into envTime values (9, x'00', '_b');", "envTime row (blob): name is a blob, not a text; row skipped"},
      {"insert into envStage values ('hall', 'bg_hall', NULL, 'far', NULL, NULL, NULL, NULL);",
       "envStage row 'hall': crossPointX is not a whole number; row skipped"},
      {"insert into envAction values ('spin', 6, 0, 100, 0, 0, 0);",
       "envAction row 'spin': actionType is outside 0..5; row skipped"},
      {"insert into envAction values ('long', 1, 0, 99999999999, 0, 0, 0);",
       "envAction row 'long': time is not a whole number; row skipped"},
      {"insert into envEmotion values ('tear', x'41', NULL, 0, 0, NULL, NULL);",
       "envEmotion row 'tear': image is a blob, not a text; row skipped"},
      {"insert into envSound values ('bell', 'bell', NULL, 'se', 0, NULL, NULL, 0);",
       "envSound row 'bell': mode is not a whole number; row skipped"},
      {"insert into envSoundBase values ('', 2, 0);", "envSoundBase row '': prefix is empty; row skipped"},
      {"insert into envSoundBase values (NULL, 2, 0);", "envSoundBase row NULL: prefix is empty; row skipped"},
      {"insert into envLayerMode values (3, 'odd', 0, 0, 0, 0, 9, 0, 0, 0);",
       "envLayerMode row 3: offsetMode is outside 0..8; row skipped"},
      {"insert into envLayer (name, mode, image) values ('orphan', 7, 'x');",
       "envLayer row 'orphan': mode is no envLayerMode id; row skipped"},
      {"insert into envLayer (name, mode, image, level) values ('lump', 1, 'x', x'01');",
       "envLayer row 'lump': level is not a whole number; row skipped"},
      {"insert into envLayer (name, mode, image, offsetMode) values ('edge', 1, 'x', -1);",
       "envLayer row 'edge': offsetMode is outside 0..8; row skipped"},
  };
  // All inserts go into one build, so a single load must report them all.
  std::string sql;
  for (const Case& c : cases) sql += c.sql;
  LogCapture log;
  TestEnvironment* env = build(sql);
  const std::string text = log.text();
  // Each message must appear with its "\r\n" ending. The line count at 328 then rules out any
  // other message, so each broken row is logged exactly once.
  for (const Case& c : cases) EXPECT_NE(text.find(std::string(c.message) + "\r\n"), std::string::npos) << c.message;
  EXPECT_EQ(lineCount(text), std::size(cases)) << text;

  // Every store equals the reference, so no broken row leaves a trace. Slot 5 of the updates keeps
  // its reference value despite the skipped type-5 row.
  EXPECT_EQ(env->updateRows(), kReferenceUpdates);
  EXPECT_EQ(env->zorders(), "360,0 280,0 200,0 ");
  EXPECT_EQ(env->positions(), kReferencePositions);
  EXPECT_EQ(env->times(), "day=0:_d evening=1:_e night=2:_n ");
  EXPECT_EQ(env->getStageIndex("hall", false), -1);
  EXPECT_EQ(env->actions(), "fall8=2:1,5,300,8,300,0 jump=0:1,2,400,20,400,0 shake=1:1,0,500,8,0,0 ");
  EXPECT_EQ(env->emotions(), "sweat=0:image,reverse,10,20,100,fall8 ");
  EXPECT_EQ(env->sounds(), "door:se_door,,2,0,0 theme:theme_intro,theme_loop,1,1,1 ");
  EXPECT_EQ(env->soundBases(), "se_:2,0 bgm_:1,1 ");
  EXPECT_EQ(env->layerModes(), "1:1,1,0,0,8,280,0,0 2:0,0,0,-100,8,452,1,1 ");
  EXPECT_EQ(env->layerRows(), kReferenceLayers);
  // The skipped orphan row leaves nothing to make an object from.
  EXPECT_EQ(env->getObject("orphan", nullptr), nullptr);
}

// Numbers SQLite keeps as text or as whole reals in the untyped columns are the numbers.
TEST_F(EnvironmentSetupTest, WholeNumbersInAnyStorageClassAreRead) {
  // '700' is stored as TEXT and 4.0 as a REAL, and both read as whole numbers. The NULL second
  // parameter reads as 0.
  TestEnvironment* env = build("insert into envUpdate values (5, 3, '700', 4.0, NULL);"
                               "insert into envPosition values ('edge', 1, '-380');");
  // The leading space anchors the match to the start of slot 5's entry.
  EXPECT_NE(env->updateRows().find(" 5:3,700,2/4,0 "), std::string::npos) << env->updateRows();
  const EnvPositionRow* edge = env->positionRow(env->getPositionIndex("edge", false));
  ASSERT_NE(edge, nullptr);
  EXPECT_EQ(edge->param, -380);
}

TEST_F(EnvironmentSetupTest, MissingTablesLeaveEmptyStoresAndDefaults) {
  LogCapture log;
  TestEnvironment* env = build("", false);
  const std::string text = log.text();
  // Each of the twelve tables logs one line carrying SQLite's own error text.
  for (const char* table : {"envVariable", "envUpdate", "envZorder", "envPosition", "envTime", "envStage", "envAction",
                            "envEmotion", "envSound", "envSoundBase", "envLayerMode", "envLayer"}) {
    const std::string message = std::string(table) + ": the table cannot be read (no such table: " + table +
                                "); none of its rows are used\r\n";
    EXPECT_NE(text.find(message), std::string::npos) << table;
  }
  // Exactly twelve lines, so building logs nothing beyond the unreadable tables.
  EXPECT_EQ(lineCount(text), 12u) << text;
  EXPECT_EQ(env->variables(), "0,-300,200,0 0,0,400 452,280,240,140 75 [][]");
  // Missing update rows default to effect 0, time -1 and count 0.
  EXPECT_EQ(env->updateRows(), "0:0,-1,0 1:0,-1,0 2:0,-1,0 3:0,-1,0 4:0,-1,0 5:0,-1,0 6:0,-1,0 7:0,-1,0 ");
  EXPECT_EQ(env->zorders() + env->positions() + env->times() + env->stages() + env->layerRows(), "");
  EXPECT_EQ(env->getObject("mika", nullptr), nullptr);
  // envCharacter is read only when getObject asks for a name, so its message comes after the
  // twelve from the build.
  EXPECT_NE(log.taken().find("envCharacter: the table cannot be read"), std::string::npos);
  // No stage table: initVariable has no first stage to choose.
  env->initVariable();
  EXPECT_EQ(env->stageIndex(), -1);
}

// With no stage chosen, reading the variables again chooses the first stage of the table.
TEST_F(EnvironmentSetupTest, InitVariableChoosesTheFirstStage) {
  TestEnvironment* env = build();
  EXPECT_EQ(env->stageIndex(), -1);
  env->initVariable();
  // Slot 0 is school, the first stage row, as the stages store prints it.
  EXPECT_EQ(env->stageIndex(), 0);
}

TEST_F(EnvironmentSetupTest, DepthsFromPercentages) {
  // crossPointZ 50: z(p) = 50 + 200 - 50 * p / 100, so 60 and 61 are one depth (220); the later
  // offset, plus originYoff * p / 100, wins. Divisions truncate toward zero (z(-7) = 253). A TEXT
  // level naming no variable is 140 percent.
  TestEnvironment* env = build(
      "update envVariable set value = 50 where name = 'crossPointZ';"
      "update envVariable set value = 10 where name = 'originYoff';"
      "delete from envZorder; insert into envZorder values (60, 1), (61, 2), (-7, 0);"
      "insert into envLayer (name, mode, image, level, levelOffset) values ('ghost', 1, 'x', 'nosuch', 3);");
  // With crossPointZ 50, all four derived depths move (232, 210, 205, 193).
  EXPECT_EQ(env->variables(), "0,-300,200,10 0,0,50 232,210,205,193 75 [][]");
  // Trace of the formula: z(-7) = 250 - (-350/100 = -3) = 253. z(60) = 250 - 30 = 220, and z(61) =
  // 250 - 30 = 220 as well, so they share one entry. The offset there is the later row's 2 plus
  // 10*61/100 = 6, giving 8. Entries stay deepest first.
  EXPECT_EQ(env->zorders(), "253,0 220,8 ");
  // z(100) = 50 + 200 - 50 = 200, the origin plane.
  EXPECT_EQ(env->depthOfPercent(100), 200);
  // 50 * INT_MIN = -107374182400 overflows 32 bits. Divided by 100 it is -1073741824, so z = 250 +
  // 1073741824 = 1073742074.
  EXPECT_EQ(env->depthOfPercent(-2147483647 - 1), 1073742074);  // the product needs 64 bits
  // 'nosuch' names no variable, so the level is 140 percent: 250 - 70 = 180, plus levelOffset 3
  // gives 183.
  EXPECT_NE(env->layerRows().find("ghost:x,0,100,1,1,1,0,0,8,183,0,0 "), std::string::npos) << env->layerRows();
}

TEST_F(EnvironmentSetupTest, ZeroCrossPointDistanceFallsBackToTheDefault) {
  LogCapture log;
  TestEnvironment* env = build("update envVariable set value = 0 where name = 'crossPointZ';");
  // A zero crossPointZ is reported once and replaced by 400.
  EXPECT_EQ(log.text(), "envVariable row 'crossPointZ': 0 is no distance; 400 is used\r\n");
  // With 400 in place, every variable and depth equals the reference values.
  EXPECT_EQ(env->variables(), "0,-300,200,0 0,0,400 452,280,240,140 75 [][]");
}

// Prefixes of which one begins the other, in any letter case, are one entry under the first key.
TEST_F(EnvironmentSetupTest, SoundPrefixesThatExtendOneAnotherMerge) {
  // 'SE_HIT' extends 'se_' regardless of case, so it merges into the se_ entry and takes mode 5
  // and loop 1. 'Bg' is the start of 'bgm_', so it merges under the key bgm_. 'voice_' matches
  // neither and becomes a new entry.
  TestEnvironment* env = build("insert into envSoundBase values ('SE_HIT', 5, 1), ('Bg', 7, 0), ('voice_', 9, 0);");
  EXPECT_EQ(env->soundBases(), "se_:5,1 bgm_:7,0 voice_:9,0 ");
}

// A name seen again in envTime keeps its index and takes the later postfix.
TEST_F(EnvironmentSetupTest, RepeatedNamesKeepTheirIndex) {
  TestEnvironment* env = build("insert into envTime values (0, 'dawn', '_a'), (7, 'dawn', '_z');");
  // dawn's first row takes index 0, ahead of day, evening and night. Its second row keeps that
  // index and replaces the postfix with _z.
  EXPECT_EQ(env->times(), "dawn=0:_z day=1:_d evening=2:_e night=3:_n ");
}

// An emotion picture that does not resolve is reported by the image look-up and kept as none.
TEST_F(EnvironmentSetupTest, EmotionImagesAreResolvedAtOnce) {
  LogCapture log;
  TestEnvironment* env = build("insert into envEmotion values ('anger', 'emo_anger', 'emo_anger_r', 0, 0, 50, NULL);");
  // Exactly one line is logged for the anger row, naming emo_anger.
  EXPECT_EQ(log.text(), "指定された画像がみつかりません: emo_anger\r\n");
  // Both images print as absent and the NULL action name prints empty. anger takes index 1, after
  // sweat.
  EXPECT_EQ(env->emotions(), "anger=1:-,-,0,0,50, sweat=0:image,reverse,10,20,100,fall8 ");
}

// The loaders are also run by scripts: reading the variables and the layer modes again gives the
// layers depths from the new values; objects already made keep theirs.
TEST_F(EnvironmentSetupTest, ReloadingUsesTheNewValues) {
  TestEnvironment* env = build();
  VNEnvObject* flash = env->getObject("flash", nullptr);
  // Opens the same system.db so that tables can be changed under an environment that is already
  // built.
  Database db(game_.c_str(), "system.db", DbOpen::kExisting);
  ASSERT_EQ(db.exec("update envVariable set value = 100 where name = 'fore';"
                    "insert into envAction values ('nod', 1, 1, 200, 4, 0, 0);"),
            0);
  env->initVariable();
  // initLayerMode runs after initVariable, so the new fore value is in place when the mode depths
  // are derived.
  env->initLayerMode();
  env->initAction();
  // With the reference crossPointZ of 400, the new value of 100 gives 400 + 200 - 400 = 200.
  EXPECT_EQ(env->foreDepth(), 200);
  EXPECT_NE(env->layerRows().find("flash:white,0,100,1,1,1,0,0,8,200,0,0 "), std::string::npos);
  EXPECT_EQ(env->getObject("flash", nullptr), flash);
  EXPECT_EQ(flash->environment(), env);
  // The object made before the reload keeps its depth of 280. Only the rows read afterwards
  // change.
  EXPECT_EQ(static_cast<VNEnvImage*>(flash)->z(), 280);
  // nod is appended at index 3, after jump, shake and fall8.
  EXPECT_EQ(env->getActionIndex("nod", false), 3);
}

// Each loader is also a script method that reads its table again: a row added after the
// environment was made is in the store only after the call. addZorder puts a depth of a
// percentage into the depth table: z(50) = 400 + 200 - 400 * 50 / 100 = 400.
TEST_F(EnvironmentSetupTest, ScriptMethodsReadTheirTablesAgain) {
  TestEnvironment* env = build();
  Database db(game_.c_str(), "system.db", DbOpen::kExisting);
  // These rows go in after the build, so no store holds them until its loader runs.
  ASSERT_EQ(db.exec("insert into envTime values (9, 'dusk', '_k');"
                    "insert into envStage values ('park', 'bg_park', NULL, 1, 2, 3, 4, NULL);"
                    "insert into envSound values ('bell', 'se_bell', NULL, 3, 1, NULL, 't', 0);"
                    "insert into envSoundBase values ('amb_', 4, 1);"
                    "insert into envEmotion values ('joy', 'moon', NULL, 1, 2, 60, NULL);"
                    "insert into envPosition values ('edge', 1, 390);"
                    "insert into envZorder values (40, 7);"
                    "update envUpdate set effectType = 3, time = 700 where type = 1;"
                    "insert into envLayer (name, mode, image) values ('rain', 1, 'white');"),
            0);
  // Each case names a script method and its arguments, says how to print the store it fills, and
  // gives the entry that must appear after the call.
  struct Case {
    const char* method;
    std::vector<ScriptArgs::Arg> args;
    std::function<std::string()> store;
    const char* added;
  };
  // edge takes index 8, after the eight reference positions. initZorder gives z(40) = 600 - 160 =
  // 440 with offset 7. initUpdate keeps row 1's parameters and takes effect 3 and time 700. The
  // cases run in order, so addZorder's 400 joins the depths after initZorder.
  const Case cases[] = {
      {"initTime", {}, [&] { return env->times(); }, "dusk=3:_k "},
      {"initStage", {}, [&] { return env->stages(); }, "park=2:park,bg_park,,1,2,3,4 "},
      {"initSound", {}, [&] { return env->sounds(); }, "bell:se_bell,,3,1,1 "},
      {"initSoundBase", {}, [&] { return env->soundBases(); }, "amb_:4,1 "},
      {"initEmotion", {}, [&] { return env->emotions(); }, "joy=1:image,-,1,2,60, "},
      {"initCharacterPosition", {}, [&] { return env->positions(); }, "edge=8:1,390 "},
      {"initZorder", {}, [&] { return env->zorders(); }, "440,7 "},
      {"initUpdate", {}, [&] { return env->updateRows(); }, "1:3,700,2/0,0 "},
      {"initLayer", {}, [&] { return env->layerRows(); }, "rain:white,0,100,1,1,1,0,0,8,280,0,0 "},
      {"addZorder", {ScriptArgs::i(50), ScriptArgs::i(3)}, [&] { return env->zorders(); }, "400,3 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    // The entry must be absent before the call, so passing shows that the call itself added it.
    ASSERT_EQ(c.store().find(c.added), std::string::npos) << c.store();
    const int id = env->methodIdOf(c.method);
    ASSERT_GE(id, 0);
    // The caller hands the case's arguments to the method.
    ScriptArgs caller(c.args);
    env->invoke(&caller, id);
    EXPECT_NE(c.store().find(c.added), std::string::npos) << c.store();
  }
}

}  // namespace
