// VNEnvironment: the stage of the game, script type "Environment". It owns every stage object by
// name, the black base layer, the background and foreground of the current stage and time of day,
// the letterbox borders, the weather, the scene's sounds and scripts, the camera and perspective,
// and the eight transition rows of envUpdate. Everything is configured from the env* tables of
// system.db.
//
// The stage protocol: swap keeps the old picture on the display's other plane; calls record
// pending settings; change applies them to layers; update shows the new picture through one screen
// transition. Three flags keep the protocol honest and must not be mixed up: stageChanged_ (something
// visible changed since the last update), levelsChanged_ (the depth order changed), and the
// VNEnvObject changed flag of the environment itself (some object was changed while skipping, so
// changeAll has work).
//
// The class is built in several files, one concern each: VNEnvironment.cpp (construction, clearAll,
// the object map), VNEnvironmentSetup.cpp (the tables and their loaders), VNEnvironmentStage.cpp
// (the protocol, stage and time, resets, borders, weather, stage objects), VNEnvironmentCamera.cpp
// (perspective, camera and depth order), VNEnvironmentSound.cpp (sounds and scene scripts) and
// VNEnvironmentMethods.cpp (the script methods).
#pragma once
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "presentation/image/ImageSource.h"
#include "scenario/stage/VNTalkObject.h"

class VNCharacter;
class VNEnvLayer;
class VNLayer;
class VNLayerBase;
class VNSoundTrack;
class VNThread;
class VNWeatherEffect;

// One depth of the depth table: its depth and screen y offset.
struct EnvZorderRow {
  int z;
  int yOffset;
};

// A named character position: type 0 stage state, 1 stage x, 2 depth-table index.
struct EnvPositionRow {
  int type;
  int param;
};

// A stage; 9999 in an integer means "the envVariable of the same name".
struct EnvStageRow {
  std::string background;
  std::string foreground;
  int crossPointX, crossPointY;
  int originX, originY;
};

// A named layer animation: the module kind (0 move .. 5 effect), its type, standard time and
// parameters.
struct EnvActionRow {
  int kind;
  int type;
  int time;  // ms; 0 = endless
  int p1, p2, p3;
};

struct EnvEmotionRow {
  std::unique_ptr<ImageSource> image;         // null when it did not resolve
  std::unique_ptr<ImageSource> imageReverse;  // null when there is none
  int x, y;                                   // from the base's emotion point, y upward
  int opacity;                                // percent
  std::string actionName;                     // "" = none
};

struct EnvSoundRow {
  std::string intro;
  std::string loop;  // "" = none
  int mode;
  bool loops;
  bool titled;       // playing it is recorded as shown
};

struct EnvSoundBaseRow {
  std::string prefix;  // matched without ASCII case; no two prefixes extend one another
  int mode;
  bool loops;
};

struct EnvLayerModeRow {
  int dispMode;
  int clearMode;
  int x, y;
  int offsetMode;
  int z;
  int levelOffset;
  bool lock;
};

struct EnvLayerRow {
  std::string image;
  int type;
  int opacity;
  int modeId;
  int dispMode;
  int clearMode;
  int x, y;
  int offsetMode;
  int z;
  bool lock;
  bool titled;  // the image is recorded as shown when the layer is made
};

// A sound of the scene, worked at the next change that has a caller.
struct EnvSoundEntry {
  enum { START = 0, PLAYING = 1, PAUSE = 2, RESTART = 3, STOP = 4, STOPPING = 5 };
  int state = START;
  int mode = 0;
  std::string intro;
  std::string loop;
  int fade = -1;      // level to set; -1 none
  int fadeTime = 0;   // ms; also the fade-in of a start and the fade-out of a stop
  int pan = -1;
  int panTime = 0;
  int tempo = -1;
  int tempoTime = 0;
  bool loops = false;
  bool wait = false;  // the stopping caller waits for the fade-out
  VNSoundTrack* track = nullptr;  // one reference; null until started
};

// A named scene script.
struct EnvScriptEntry {
  enum { START = 0, RUNNING = 1, REMOVE = 2 };
  int state = START;
  VNThread* thread = nullptr;  // one reference; stopped and released with the entry
};

// One weather effect on the stage.
struct EnvWeatherEntry {
  int state;                  // 0 active, 1 to be removed
  VNWeatherEffect* effect;    // one reference
};

class VNEnvironment : public VNTalkObject {
 public:
  enum { UPDATE_ROWS = 8 };
  enum { BASE_LEVEL = 9999 };

  // From a script: the voice name in argument 1.
  VNEnvironment(VNEngine* engine, IScriptThread* args);
  ~VNEnvironment() override;  // clearAll, then the base layer and the stores

  // Overrides, in the order of the virtual operations.
  const char* typeName() const override;  // "Environment"
  void addWaiter(VNObject* waiter, int timeout, int interrupt) override;  // the background's
  void invoke(IScriptThread* args, int id) override;
  void reconfig() override;  // every stage object's, not its own voice flag
  static void mergeMethodTables(VNMethodMap& map);
  void change(IScriptThread* caller, bool update, bool cancelIfSkipping, bool applyLevels) override;
  void reset() override;
  void hide() override;  // clear(0)
  void swap(IScriptThread* caller) override;
  void applyLevel() override;  // applyLevels
  void showName(IScriptThread* caller, const char* name) override;

  // ---- set-up: the tables and the stage objects by name --------------------------------------
  int getVariableInt(const char* name, int def);
  void getVariableText(const char* name, std::string* out, const char* def);
  int getTimeIndex(const char* name, bool create);
  int getStageIndex(const char* name, bool create);
  int getActionIndex(const char* name, bool create);
  int getEmotionIndex(const char* name, bool create);
  int getPositionIndex(const char* name, bool create);
  int getZorderIndex(int z, bool create);
  // Not counted for the caller.
  VNEnvObject* getObject(const char* name, IScriptThread* caller);
  VNCharacter* getCharacter(const char* name);
  // A new env layer from the row of that name (one creation reference), not entered in the map.
  VNEnvLayer* createEnvLayer(const char* rowName, IScriptThread* caller);
  void initVariable();
  void initUpdate();
  void initCharacterPosition();
  void initTime();
  void initStage();
  void initSound();
  void initSoundBase();
  void initAction();
  void initEmotion();
  void initZorder();
  void initLayerMode();
  void initLayer();
  void addZorder(int percent, int offset);
  void initAll();
  // Resets the stage, releases every stage object (clearing its environment link) and empties
  // every store.
  void clearAll();
  // The depth of a percentage of the size at that depth (100 = the origin plane).
  int depthOfPercent(int percent) const;

  // ---- the stage protocol, stage and time, resets, borders, weather, objects -------------------
  void update(IScriptThread* caller, int effect, int time, int count, int* params);  // params owned here
  void updateType(IScriptThread* caller, int type);
  void changeAll(IScriptThread* caller);
  void resetAll();
  void resetScene(int colour);
  void clear(int colour);
  bool setTime(const char* name);
  void resetTime();
  bool setStageByName(const char* name);
  void setStageFile(const char* name);
  void resetStage();
  void getStageName(std::string* out);
  void getNewStageFilename(const char* base, std::string* out);
  void displayMode(IScriptThread* caller, int mode, int time);
  void removeBorders();
  void setWeather(IScriptThread* caller);
  void stopAllWeather();
  bool createLayer(IScriptThread* caller);
  bool destroyLayer(const char* name);
  void clearLayer();
  void getLayerNames(std::string* out);
  void dropLayersByClearMode(int mode);
  void dropSingleLayers(VNEnvLayer* keep);
  void clearCharacter();
  bool destroyCharacter(const char* name);
  void getCharNames(std::string* out);

  // ---- perspective, camera and depth order -------------------------------------------------
  void stageToScreen(int x, int z, int y, int* sx, int* sy);
  void projectPoint(int x, int y, int z, int* sx, int* sy);
  void scaleForDepth(int w, int h, int z, int* sw, int* sh);
  void placeForCamera(VNLayerBase* layer, int time);
  void setCameraPosition(int x, int y, int time, bool keepCharacters);
  void setCamera(IScriptThread* caller, int x, int y, int time, bool keepCharacters);
  void waitCamera(IScriptThread* caller);
  int levelBehindAll(int z);
  int levelBeforeAll(int z);
  void frontImage(VNEnvImage* image);
  void backImage(VNEnvImage* image);
  void applyLevels();

  // ---- sounds and scene scripts ------------------------------------------------------------
  bool getSoundInfo(const char* name, int* mode, std::string* intro, std::string* loop, bool* loops, bool* titled);
  bool playSound(IScriptThread* caller, const char* name, int fadeIn, int fade, int pan, int tempo, bool once);
  void stopSound(IScriptThread* caller, const char* name, int fadeTime, bool wait);
  void pauseSound(const char* name);
  void restartSound(const char* name);
  void fadeSound(const char* name, int level, int time);
  void panSound(const char* name, int pan, int time);
  void tempoSound(const char* name, int tempo, int time);
  void waitSound(IScriptThread* caller, const char* name, int timeout, int interrupt);
  int getSoundLength(const char* name, int loops);
  bool getSoundLoopFile(const char* name);
  void createScript(const char* name, const char* source, IScriptThread* caller);
  void destroyScript(const char* name);
  void waitScript(IScriptThread* caller, const char* name, int timeout, int interrupt);
  void getScriptNames(std::string* out);
  // Works the sound and script entries (a change with a caller).
  void workSounds(IScriptThread* caller);
  void workScripts(IScriptThread* caller);
  // Ends every sound and script entry at once: the environment goes.
  void dropSoundsAndScripts();

  // ---- what the stage objects read and mark ------------------------------------------------
  void markStageChanged() { stageChanged_ = true; }
  void markLevelsChanged() { levelsChanged_ = true; }
  bool stageChanged() const { return stageChanged_; }
  bool levelsChanged() const { return levelsChanged_; }
  int screenWidth() const { return screenWidth_; }
  int screenHeight() const { return screenHeight_; }
  int originZ() const { return originZ_; }
  int crossPointZ() const { return crossPointZ_; }
  int backDepth() const { return backDepth_; }
  int foreDepth() const { return foreDepth_; }
  int borderDepth() const { return borderDepth_; }
  int weatherDepth() const { return weatherDepth_; }
  int cameraX() const { return cameraX_; }
  int cameraY() const { return cameraY_; }
  // Null for an index outside the table.
  const EnvActionRow* actionRow(int index) const;
  const EnvEmotionRow* emotionRow(int index) const;
  const EnvPositionRow* positionRow(int index) const;
  const EnvZorderRow* zorderRow(int index) const;
  int zorderCount() const { return static_cast<int>(zorders_.size()); }
  VNLayer* baseLayer() const { return baseLayer_; }
  VNLayer* backgroundLayer() const { return background_; }
  VNLayer* foregroundLayer() const { return foreground_; }
  // The stage objects by name (byte-wise order); the map holds one reference of each.
  const std::map<std::string, VNEnvObject*>& objects() const { return objects_; }

 protected:
  // Update rows: the transition of each update type, as four parallel arrays.
  int updateEffect_[UPDATE_ROWS];
  int updateTime_[UPDATE_ROWS];
  int updateCount_[UPDATE_ROWS];
  int* updateParams_[UPDATE_ROWS];  // owned (new[]), or null

  // The stores of the env tables.
  std::vector<EnvZorderRow> zorders_;  // index = insertion order
  std::map<int, int> zorderIndex_;     // depth -> index
  std::vector<EnvPositionRow> positions_;
  std::map<std::string, int> positionNames_;
  std::vector<std::string> timePostfixes_;  // by time index
  std::map<std::string, int> timeNames_;      // -> time index
  std::vector<EnvStageRow> stages_;
  std::map<std::string, int> stageNamesIndex_;  // -> stage index
  std::vector<std::string> stageNames_;     // by stage index
  std::set<std::string> reportedStagePictures_;  // stage pictures already reported missing
  std::vector<EnvActionRow> actions_;
  std::map<std::string, int> actionNames_;
  std::vector<EnvEmotionRow> emotions_;
  std::map<std::string, int> emotionNames_;
  std::map<std::string, EnvSoundRow> sounds_;     // exact, case-sensitive names
  std::vector<EnvSoundBaseRow> soundBases_;       // pairwise non-prefix keys
  std::map<int, EnvLayerModeRow> layerModes_;
  std::map<std::string, EnvLayerRow> layerRows_;
  // One reference each; an object leaves the map only through VNEnvObject::dropFromStage.
  std::map<std::string, VNEnvObject*> objects_;

  // The envVariable values and the perspective.
  int originX_ = 0, originY_ = 0, originZ_ = 200, originYoff_ = 0;
  int crossPointX_ = 0, crossPointY_ = 0, crossPointZ_ = 400;
  int backDepth_ = 0, foreDepth_ = 0, borderDepth_ = 0, weatherDepth_ = 0;
  int vanishX_ = 0, vanishY_ = 0;  // of the current stage
  int stageOriginX_ = 0, stageOriginY_ = 0;
  int cameraX_ = 0, cameraY_ = 0;

  // The stage.
  VNLayer* baseLayer_ = nullptr;    // one reference; level 9999, screen size, shown
  VNLayer* background_ = nullptr;   // one reference, or null
  VNLayer* foreground_ = nullptr;   // one reference, or null
  int timeIndex_ = 0, appliedTime_ = 0;
  int stageIndex_ = -1, appliedStage_ = -1;
  std::string stageFileName_;       // a stage given by a name that is no envStage row
  int borderHeight_ = 0;
  std::string topBorderImage_, bottomBorderImage_;
  int displayMode_ = 0;             // 0 off, else on
  VNLayer* topBorder_ = nullptr;    // one reference, or null
  VNLayer* bottomBorder_ = nullptr;
  std::vector<EnvWeatherEntry> weather_;
  bool stageChanged_ = false;       // something visible changed since the last update
  bool levelsChanged_ = false;      // the depth order changed
  int screenWidth_ = 0, screenHeight_ = 0;

  // The scene's sounds and scripts.
  std::map<std::string, EnvSoundEntry> soundEntries_;
  std::map<std::string, EnvScriptEntry> scriptEntries_;

 private:
  static const MethodEntry kMethodTable[];
  // Parts of the stage protocol (VNEnvironmentStage.cpp).
  void changeStage(IScriptThread* caller);
  void changeWeather();  // change step: drop stopped weather, start new weather
  void loadStageLayer(IScriptThread* caller, VNLayer*& layer, const std::string& name, bool background);
  // The picture names getNewStageFilename tries for base, in order.
  std::vector<std::string> stageFileNames(const char* base) const;
  // A row's background (or foreground) found under none of its names: the row, the names and the
  // folders tried go to the log, once for each.
  void reportMissingStagePicture(IScriptThread* caller, const EnvStageRow& stage, bool background);
  void leaveScene();
  VNLayer* makeBorder(int y, const std::string& image);
  template <class Pred>
  void dropLayersWhere(Pred pred);
};
