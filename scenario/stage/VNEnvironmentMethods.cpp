// VNEnvironment: the script methods of the type "Environment". Japanese and English names of one
// method share its id; the ids without a name are kept free, as scripts and saved data know them.
#include <string>

#include "engine/core/VNEngine.h"
#include "engine/object/IScriptThread.h"
#include "scenario/stage/VNCharacter.h"
#include "scenario/stage/VNEnvironment.h"

namespace {

// Method ids that scripts call and saved data store; each name in kMethodTable maps to one of
// these ids, and invoke switches on them. M_NOTHING has no name in the table, and invoke accepts
// it without doing anything.
enum {
  M_SET_TIME = 0,
  M_SET_STAGE = 1,
  M_SET_CAMERA = 3,
  M_DISPLAY_MODE = 4,
  M_WAIT_CAMERA = 5,
  M_SET_WEATHER = 6,
  M_CLEAR_CHARACTER = 7,
  M_DESTROY_CHARACTER = 8,
  M_GET_CHAR_NAMES = 9,
  M_GET_NEW_STAGE_FILENAME = 10,
  M_SET_UPDATE_DEFAULT = 13,
  M_WAIT_TIME = 14,
  M_CLEAR = 15,
  M_GET_STAGE_NAME = 16,
  M_INIT_ALL = 17,
  M_CLEAR_LAYER = 18,
  M_CREATE_LAYER = 19,
  M_DESTROY_LAYER = 20,
  M_GET_LAYER_NAMES = 21,
  M_CREATE_SCRIPT = 22,
  M_DESTROY_SCRIPT = 23,
  M_WAIT_SCRIPT = 24,
  M_GET_SCRIPT_NAMES = 25,
  M_GET_CHARACTER = 26,
  M_GET_OBJECT = 27,
  M_PLAY = 41,
  M_PLAY_ONCE = 42,
  M_STOP = 43,
  M_PAUSE = 44,
  M_RESTART = 45,
  M_FADE = 46,
  M_PAN = 47,
  M_WAIT_SOUND = 48,
  M_TEMPO = 49,
  M_INIT_TIME = 50,
  M_INIT_STAGE = 51,
  M_INIT_VARIABLE = 52,
  M_INIT_SOUND = 53,
  M_INIT_SOUND_BASE = 54,
  M_INIT_ACTION = 55,
  M_INIT_EMOTION = 56,
  M_INIT_CHARACTER_POSITION = 57,
  M_INIT_ZORDER = 58,
  M_INIT_UPDATE = 59,
  M_INIT_LAYER_MODE = 61,
  M_INIT_LAYER = 62,
  M_ADD_ZORDER = 63,
  M_GET_SOUND_LOOP_FILE = 70,
  M_GET_SOUND_LENGTH = 71,
  M_NOTHING = 72,
  M_BY_NAME = 99999,  // a method-code call of a name that is no method
};

// The default for the interrupt argument of waitTime, waitScript and waitSound when the script
// leaves that argument out.
constexpr int kInterruptClick = 2;

}  // namespace

// Several names can map to one id, and some ids have only an English name. The {nullptr, 0} entry
// ends the table.
const MethodEntry VNEnvironment::kMethodTable[] = {
    {"時間", M_SET_TIME},
    {"setTime", M_SET_TIME},
    {"舞台", M_SET_STAGE},
    {"setStage", M_SET_STAGE},
    {"カメラ", M_SET_CAMERA},
    {"setCamera", M_SET_CAMERA},
    {"表示モード", M_DISPLAY_MODE},
    {"displayMode", M_DISPLAY_MODE},
    {"カメラ待ち", M_WAIT_CAMERA},
    {"waitCamera", M_WAIT_CAMERA},
    {"気象", M_SET_WEATHER},
    {"setWeather", M_SET_WEATHER},
    {"キャラ消去", M_CLEAR_CHARACTER},
    {"clearCharacter", M_CLEAR_CHARACTER},
    {"キャラ削除", M_DESTROY_CHARACTER},
    {"destroyCharacter", M_DESTROY_CHARACTER},
    {"getCharNames", M_GET_CHAR_NAMES},
    {"getNewStageFilename", M_GET_NEW_STAGE_FILENAME},
    {"更新設定", M_SET_UPDATE_DEFAULT},
    {"setUpdateDefault", M_SET_UPDATE_DEFAULT},
    {"待ち", M_WAIT_TIME},
    {"waitTime", M_WAIT_TIME},
    {"clear", M_CLEAR},
    // Scene data written for this stage asks for the stage name under this name.
    {"消去", M_GET_STAGE_NAME},
    {"getStageName", M_GET_STAGE_NAME},
    {"initAll", M_INIT_ALL},
    {"レイヤ消去", M_CLEAR_LAYER},
    {"clearLayer", M_CLEAR_LAYER},
    {"レイヤ", M_CREATE_LAYER},
    {"createLayer", M_CREATE_LAYER},
    {"レイヤ削除", M_DESTROY_LAYER},
    {"destroyLayer", M_DESTROY_LAYER},
    {"getLayerNames", M_GET_LAYER_NAMES},
    {"スクリプト", M_CREATE_SCRIPT},
    {"createScript", M_CREATE_SCRIPT},
    {"スクリプト削除", M_DESTROY_SCRIPT},
    {"destroyScript", M_DESTROY_SCRIPT},
    {"スクリプト待ち", M_WAIT_SCRIPT},
    {"waitScript", M_WAIT_SCRIPT},
    {"getScriptNames", M_GET_SCRIPT_NAMES},
    {"getCharacter", M_GET_CHARACTER},
    {"getObject", M_GET_OBJECT},
    {"再生", M_PLAY},
    {"play", M_PLAY},
    {"単再生", M_PLAY_ONCE},
    {"playOnce", M_PLAY_ONCE},
    {"停止", M_STOP},
    {"stop", M_STOP},
    {"一時停止", M_PAUSE},
    {"pause", M_PAUSE},
    {"再開", M_RESTART},
    {"restart", M_RESTART},
    {"音量", M_FADE},
    {"fade", M_FADE},
    {"パン", M_PAN},
    {"pan", M_PAN},
    {"音待ち", M_WAIT_SOUND},
    {"waitSound", M_WAIT_SOUND},
    {"テンポ", M_TEMPO},
    {"tempo", M_TEMPO},
    {"initTime", M_INIT_TIME},
    {"initStage", M_INIT_STAGE},
    {"initVariable", M_INIT_VARIABLE},
    {"initSound", M_INIT_SOUND},
    {"initSoundBase", M_INIT_SOUND_BASE},
    {"initAction", M_INIT_ACTION},
    {"initEmotion", M_INIT_EMOTION},
    {"initCharacterPosition", M_INIT_CHARACTER_POSITION},
    {"initZorder", M_INIT_ZORDER},
    {"initUpdate", M_INIT_UPDATE},
    {"initLayerMode", M_INIT_LAYER_MODE},
    {"initLayer", M_INIT_LAYER},
    {"addZorder", M_ADD_ZORDER},
    {"getSoundLoopFile", M_GET_SOUND_LOOP_FILE},
    {"getSoundLength", M_GET_SOUND_LENGTH},
    {nullptr, 0},
};

// The base class's names are merged first, then this table. Any id this class does not handle
// reaches VNTalkObject::invoke through the default case.
void VNEnvironment::mergeMethodTables(VNMethodMap& map) {
  VNTalkObject::mergeMethodTables(map);
  vnMergeMethodTable(map, kMethodTable);
}

// Dispatches one script call by id. Argument 0 is read once as text, and most cases treat a null
// name as a missing argument and do nothing. Getter cases copy their string result from text.
void VNEnvironment::invoke(IScriptThread* args, int id) {
  if (!args) return;
  const char* name = args->argText(0);
  std::string text;
  switch (id) {
    case M_SET_TIME:
      if (!name) {
        resetTime();
      } else if (!setTime(name)) {
        args->printMessage("不明な時間指定: %s", name);
      }
      break;
    // The name is tried first as a stage name from the table. If it matches none, it is taken as a
    // stage file name.
    case M_SET_STAGE:
      if (!name) {
        resetStage();
      } else if (!setStageByName(name)) {
        setStageFile(name);
      }
      break;
    case M_SET_CAMERA:
      // The arguments are x, y, time and keep, and each defaults to 0 or false when left out.
      setCamera(args, args->argInt(0, 0), args->argInt(1, 0), args->argInt(2, 0), args->argBool(3, false));
      break;
    case M_DISPLAY_MODE: displayMode(args, args->argInt(0, 0), args->argInt(1, 0)); break;
    case M_WAIT_CAMERA: waitCamera(args); break;
    case M_SET_WEATHER: setWeather(args); break;
    case M_CLEAR_CHARACTER: clearCharacter(); break;
    case M_DESTROY_CHARACTER:
      if (name) destroyCharacter(name);
      break;
    case M_GET_CHAR_NAMES:
      getCharNames(&text);
      args->setResultString(text.c_str());
      break;
    case M_GET_NEW_STAGE_FILENAME:
      // A null name still sets a result, the empty string.
      if (name) getNewStageFilename(name, &text);
      args->setResultString(text.c_str());
      break;
    // Rebuilds one row of the update table. Argument 0 is the row, 1 the effect, 2 the time, and
    // any further arguments are its parameters. For example, five arguments give count 2, holding
    // arguments 3 and 4.
    case M_SET_UPDATE_DEFAULT: {
      const int argc = args->argCount();
      const int type = args->argInt(0, 0);
      // A call with fewer than two arguments, or a row outside 0..UPDATE_ROWS-1, leaves every row
      // unchanged.
      if (argc < 2 || type < 0 || type >= UPDATE_ROWS) break;
      // Two arguments give a row without parameters, not a count of -1.
      const int count = argc > 3 ? argc - 3 : 0;
      // The old parameter array is freed before the new one replaces it. A count of zero stores
      // nullptr rather than an empty array.
      delete[] updateParams_[type];
      updateParams_[type] = count ? new int[count] : nullptr;
      for (int i = 0; i < count; ++i) updateParams_[type][i] = args->argInt(i + 3, 0);
      updateEffect_[type] = args->argInt(1, 0);
      // With exactly two arguments, the time takes -1.
      updateTime_[type] = args->argInt(2, -1);
      updateCount_[type] = count;
      break;
    }
    case M_WAIT_TIME: {
      // If cancelIfSkipping reports true, no waiter is added and the calling thread goes on at
      // once.
      if (cancelIfSkipping(args)) break;
      VNObject* thread = args->callerThread();
      // Waits for argument 0, default 1000, on the caller's thread. No wait is registered without
      // a caller thread or an engine.
      if (thread && engine()) engine()->addWaiter(thread, args->argInt(0, 1000), args->argInt(1, kInterruptClick));
      break;
    }
    case M_CLEAR: clear(args->argInt(0, 0)); break;
    case M_GET_STAGE_NAME:
      getStageName(&text);
      args->setResultString(text.c_str());
      break;
    case M_INIT_ALL: initAll(); break;
    case M_CLEAR_LAYER: clearLayer(); break;
    case M_CREATE_LAYER:
      // The message is printed only when a name was given and createLayer reports failure.
      if (name && !createLayer(args)) args->printMessage("レイヤ %s の生成に失敗しました", name);
      break;
    case M_DESTROY_LAYER:
      if (name && !destroyLayer(name)) args->printMessage("レイヤ %s は存在しません", name);
      break;
    case M_GET_LAYER_NAMES:
      getLayerNames(&text);
      args->setResultString(text.c_str());
      break;
    case M_CREATE_SCRIPT:
      // A script needs both a name and a second argument. The second argument defaults to the
      // empty string.
      if (args->argCount() >= 2 && name) createScript(name, args->argString(1, ""), args);
      break;
    case M_DESTROY_SCRIPT:
      if (name) destroyScript(name);
      break;
    case M_WAIT_SCRIPT:
      if (name) waitScript(args, name, args->argInt(1, -1), args->argInt(2, kInterruptClick));
      break;
    case M_GET_SCRIPT_NAMES:
      getScriptNames(&text);
      args->setResultString(text.c_str());
      break;
    case M_GET_CHARACTER:
      if (name) args->setResultObject(getCharacter(name));
      break;
    case M_GET_OBJECT:
      if (name) args->setResultObject(getObject(name, nullptr));
      break;
    // play and playOnce share one call. They differ only in the last flag, which is true for
    // playOnce. The optional arguments 1 to 4 default to 0, -1, -1 and -1.
    case M_PLAY:
    case M_PLAY_ONCE:
      if (name && !playSound(args, name, args->argInt(1, 0), args->argInt(2, -1), args->argInt(3, -1),
                             args->argInt(4, -1), id == M_PLAY_ONCE)) {
        args->printMessage("指定された音声 %s を再生できません。", name);
      }
      break;
    case M_STOP:
      if (name) stopSound(args, name, args->argInt(1, 0), args->argBool(2, true));
      break;
    case M_PAUSE:
      if (name) pauseSound(name);
      break;
    case M_RESTART:
      if (name) restartSound(name);
      break;
    case M_FADE:
      // fade, pan and tempo each need at least a name and a second argument. A missing third
      // argument is passed as 0.
      if (name && args->argCount() >= 2) fadeSound(name, args->argInt(1, 0), args->argInt(2, 0));
      break;
    case M_PAN:
      if (name && args->argCount() >= 2) panSound(name, args->argInt(1, 0), args->argInt(2, 0));
      break;
    case M_WAIT_SOUND:
      if (name) waitSound(args, name, args->argInt(1, -1), args->argInt(2, kInterruptClick));
      break;
    case M_TEMPO:
      if (name && args->argCount() >= 2) tempoSound(name, args->argInt(1, 0), args->argInt(2, 0));
      break;
    case M_INIT_TIME: initTime(); break;
    case M_INIT_STAGE: initStage(); break;
    // Variables are reloaded before the layer modes because layer levels named by text are
    // computed from the new origin and vanishing-point depth. initLayerMode then reloads the
    // layers.
    case M_INIT_VARIABLE:
      initVariable();
      initLayerMode();
      break;
    case M_INIT_SOUND: initSound(); break;
    case M_INIT_SOUND_BASE: initSoundBase(); break;
    case M_INIT_ACTION: initAction(); break;
    case M_INIT_EMOTION: initEmotion(); break;
    case M_INIT_CHARACTER_POSITION: initCharacterPosition(); break;
    case M_INIT_ZORDER: initZorder(); break;
    case M_INIT_UPDATE: initUpdate(); break;
    case M_INIT_LAYER_MODE: initLayerMode(); break;
    case M_INIT_LAYER: initLayer(); break;
    case M_ADD_ZORDER: addZorder(args->argInt(0, 0), args->argInt(1, 0)); break;
    // Without a name, && skips the look-up and the result is false.
    case M_GET_SOUND_LOOP_FILE: args->setResultBool(name && getSoundLoopFile(name)); break;
    // Without a name, the result is 0 and no look-up is made.
    case M_GET_SOUND_LENGTH: args->setResultInt(name ? getSoundLength(name, args->argInt(1, 0)) : 0); break;
    case M_NOTHING: break;
    // A call by a name that is no method tries each meaning in turn: time, stage name, layer, then
    // sound. The first one that succeeds ends the chain. Only when all of them fail is the name
    // taken as an action, with argument 1 defaulting to -1.
    case M_BY_NAME:
      if (!name) {
        args->printMessage("指定がありません");
      } else if (!setTime(name) && !setStageByName(name) && !createLayer(args) &&
                 !playSound(args, name, args->argInt(1, 0), args->argInt(2, -1), args->argInt(3, -1),
                            args->argInt(4, -1), false)) {
        setAction(name, args->argInt(1, -1));
      }
      break;
    default: VNTalkObject::invoke(args, id); break;
  }
}
