// Divisions, in order: construction and destruction, the script interface, modes, tracks.
#include "scenario/sound/VNSoundSystem.h"

#include <algorithm>
#include <cstdio>

#include "engine/core/VNEngine.h"
#include "engine/db/Database.h"
#include "engine/db/SqlStatement.h"
#include "engine/object/IScriptThread.h"
#include "engine/object/VNTypeRegistry.h"
#include "platform/log/QelLog.h"
#include "platform/sound/QelMixer.h"
#include "scenario/sound/VNSoundTrack.h"

namespace {

// What a mode id without a record answers: never stored, never written to user.db.
const SoundMode kTransientMode{};

// Builds a user variable name from stem and mode number, as in "soundVolume" and 3 giving
// "soundVolume3"; snprintf cuts a name longer than 47 characters.
std::string modeVariable(const char* stem, int mode) {
  char name[48];
  std::snprintf(name, sizeof name, "%s%d", stem, mode);
  return name;
}

// The factory that vnInstallSound hands to vnSetSoundFactory; the engine calls it with the rate
// and channel count.
VNEngineSound* createSoundSystem(VNEngine* engine, int rate, int channels) {
  return new VNSoundSystem(engine, rate, channels);
}

}  // namespace

// Script method names mapped to the ids that invoke switches on; the null entry ends the table for
// vnMergeMethodTable.
const MethodEntry VNSoundSystem::kMethodTable[] = {
    {"stop", METHOD_STOP},
    {"pause", METHOD_PAUSE},
    {"restart", METHOD_RESTART},
    {"setVolume", METHOD_SET_VOLUME},
    {"getVolume", METHOD_GET_VOLUME},
    {"setEnable", METHOD_SET_ENABLE},
    {"getEnable", METHOD_GET_ENABLE},
    {"getDefaultVolume", METHOD_GET_DEFAULT_VOLUME},
    {nullptr, 0},
};

template <class Fn>
void VNSoundSystem::forEachTrack(int mode, Fn fn) {
  KeepAlive alive(this);
  // A copy, so that a callback which adds or removes tracks does not disturb the loop.
  const std::vector<VNSoundTrack*> live = tracks_;
  for (VNSoundTrack* track : live) {
    // A track that left tracks_ during an earlier callback is skipped rather than called.
    if (std::find(tracks_.begin(), tracks_.end(), track) == tracks_.end()) continue;
    // Mode 0 matches every track; any other mode matches only its own tracks.
    if (mode == 0 || track->mode() == mode) fn(track);
  }
}

// ---- construction and destruction -------------------------------------------------------------

VNSoundSystem::VNSoundSystem(VNEngine* engine, int rate, int channels) : VNEngineSound(engine) {
  mixer_ = qelMixerCreate(rate, channels, nullptr);
  // Mode 0 exists before the table is read: no folder, skip level 0, play mode 0, default volume
  // 256. A soundMode row with id 0 finds this record and overwrites it.
  addMode(0, "", 0, 0, 256);
  readModes();
}

void VNSoundSystem::readModes() {
  // Without an engine or its system database, mode 0 is the only mode.
  Database* db = engine() ? engine()->systemDb() : nullptr;
  if (!db) return;
  // Columns: mode, folder, skipLevel, playMode, volume (NULL = 256), name (not read). A game
  // without the table has no modes but 0.
  SqlStatement rows(db->handle(), "select * from soundMode;");
  while (rows.next()) {
    // A NULL folder reaches addMode as null and becomes ""; a NULL volume becomes 256.
    addMode(rows.getInt(0), rows.isNull(1) ? nullptr : rows.getText(1), rows.getInt(2), rows.getInt(3),
            rows.isNull(4) ? 256 : rows.getInt(4));
  }
}

// Each mode's volume and enable go back to the user variables, for example mode 2 to
// "soundVolume2" and "soundEnable2".
VNSoundSystem::~VNSoundSystem() {
  if (VNEngine* e = engine()) {
    for (const auto& [id, record] : modes_) {
      e->setUserInt(modeVariable("soundVolume", id).c_str(), record.volume);
      e->setUserBoolean(modeVariable("soundEnable", id).c_str(), record.enable);
    }
  }
  modes_.clear();
  // Tracks held elsewhere (stage objects, script handles) may go later: they are stopped and cut
  // loose now, so that none of them reaches this object or the mixer afterwards.
  const std::vector<VNSoundTrack*> live = tracks_;
  // The loop runs over a copy, because detaching may change tracks_; tracks_ is cleared afterwards
  // in any case.
  for (VNSoundTrack* track : live) track->detachFromSystem();
  tracks_.clear();
  // The mixer goes only after every track has been cut loose from it.
  if (mixer_) mixer_->ops->destroy(mixer_);
  mixer_ = nullptr;
}

// ---- the script interface -----------------------------------------------------------------------

const char* VNSoundSystem::typeName() const { return "SoundSystem"; }

void VNSoundSystem::mergeMethodTables(VNMethodMap& map) {
  VNObject::mergeMethodTables(map);
  vnMergeMethodTable(map, kMethodTable);
}

void VNSoundSystem::invoke(IScriptThread* args, int id) {
  if (!args) return;
  switch (id) {
    case METHOD_STOP:
      // Argument 1 is the mode (default 0, all tracks) and argument 2 the fade time passed to each
      // track's stop.
      stopMode(args->argInt(0, 0), args->argInt(1, 0));
      break;
    case METHOD_PAUSE:
      pauseAll();
      break;
    case METHOD_RESTART:
      restartAll();
      break;
    case METHOD_SET_VOLUME:
      // With fewer than two arguments the call does nothing.
      if (args->argCount() >= 2) setVolume(args->argInt(0, 0), args->argInt(1, 0));
      break;
    case METHOD_GET_VOLUME:
      args->setResultInt(getVolume(args->argInt(0, 0)));
      break;
    case METHOD_SET_ENABLE:
      // A missing second argument turns the mode on.
      setEnable(args->argInt(0, 0), args->argBool(1, true));
      break;
    case METHOD_GET_ENABLE:
      args->setResultBool(getEnable(args->argInt(0, 0)));
      break;
    case METHOD_GET_DEFAULT_VOLUME:
      args->setResultInt(getDefaultVolume(args->argInt(0, 0)));
      break;
    default:
      // Ids outside this table go to the base object.
      VNObject::invoke(args, id);
      break;
  }
}

void VNSoundSystem::update(bool skipping, bool interrupted) {
  forEachTrack(0, [skipping, interrupted](VNSoundTrack* track) { track->update(skipping, interrupted); });
}

int VNSoundSystem::msUntilDue() const {
  // Only a pending stop is work for a tick. A playing track reports its end (or the end of a
  // fade-out) from the audio thread, which wakes the main loop then; it needs no polling.
  for (const VNSoundTrack* track : tracks_) {
    if (track->needsTick()) return 0;
  }
  return -1;
}

// ---- modes --------------------------------------------------------------------------------------------

void VNSoundSystem::addMode(int mode, const char* folder, int skipLevel, int playMode, int defaultVolume) {
  // create is true, so a new id gets a record and an existing one is overwritten.
  SoundMode& record = *getMode(mode, true);
  record.volume = defaultVolume;
  record.enable = true;
  if (VNEngine* e = engine()) {
    // A stored user value overrides the defaults just set: with "soundVolume1" at 128, mode 1
    // plays at 128 while its defaultVolume stays 256.
    e->getUserInt(modeVariable("soundVolume", mode).c_str(), &record.volume, defaultVolume);
    e->getUserBoolean(modeVariable("soundEnable", mode).c_str(), &record.enable, true);
  }
  record.folder = folder ? folder : "";
  record.skipLevel = skipLevel;
  record.playMode = playMode;
  record.defaultVolume = defaultVolume;
}

SoundMode* VNSoundSystem::getMode(int mode, bool create) {
  auto it = modes_.find(mode);
  if (it != modes_.end()) return &it->second;
  // operator[] inserts a default SoundMode, with volume 256 and enable true.
  return create ? &modes_[mode] : nullptr;
}

const SoundMode& VNSoundSystem::modeOrDefault(int mode) const {
  auto it = modes_.find(mode);
  // An unknown id gets the shared static record, so the getters answer volume 256, enable true and
  // play mode 0.
  return it != modes_.end() ? it->second : kTransientMode;
}

int VNSoundSystem::getPlayMode(int mode) const { return modeOrDefault(mode).playMode; }
int VNSoundSystem::getVolume(int mode) const { return modeOrDefault(mode).volume; }
bool VNSoundSystem::getEnable(int mode) const { return modeOrDefault(mode).enable; }
int VNSoundSystem::getDefaultVolume(int mode) const { return modeOrDefault(mode).defaultVolume; }

void VNSoundSystem::setVolume(int mode, int volume) {
  SoundMode* record = getMode(mode, false);
  // An unknown mode, or a volume that does not change, leaves the tracks alone.
  if (!record || record->volume == volume) return;
  record->volume = volume;
  forEachTrack(mode, [volume](VNSoundTrack* track) { track->setVolume(volume); });
}

void VNSoundSystem::setEnable(int mode, bool on) {
  SoundMode* record = getMode(mode, false);
  if (!record || record->enable == on) return;
  record->enable = on;
  // Turning a mode on reopens its tracks' loops; turning it off closes their streams.
  forEachTrack(mode, [on](VNSoundTrack* track) {
    if (on) {
      track->reopenLoop();
    } else {
      track->closeStream();
    }
  });
}

// ---- tracks ---------------------------------------------------------------------------------------------

void VNSoundSystem::addTrack(VNSoundTrack* track) {
  // The channel is attached only when both a mixer and a channel exist; the track is listed either
  // way.
  if (mixer_ && track->channel()) mixer_->ops->attachTrack(mixer_, track->channel());
  tracks_.push_back(track);
}

void VNSoundSystem::removeTrack(VNSoundTrack* track) {
  if (mixer_ && track->channel()) mixer_->ops->detachTrack(mixer_, track->channel());
  // Erase-remove drops every entry of the track, not just the first.
  tracks_.erase(std::remove(tracks_.begin(), tracks_.end(), track), tracks_.end());
}


void VNSoundSystem::stopMode(int mode, int fadeTime) {
  forEachTrack(mode, [fadeTime](VNSoundTrack* track) { track->stop(fadeTime); });
}

void VNSoundSystem::pauseAll() {
  forEachTrack(0, [](VNSoundTrack* track) { track->pause(); });
}

void VNSoundSystem::restartAll() {
  forEachTrack(0, [](VNSoundTrack* track) { track->restart(); });
}

VNSoundSystem* vnSoundSystemOf(VNEngine* engine) {
  // The dynamic_cast gives null when the engine's sound system is of another type.
  return engine ? dynamic_cast<VNSoundSystem*>(engine->soundSystem()) : nullptr;
}

void vnInstallSound() {
  // SoundSystem is registered without a creating factory, so scripts cannot make one; SoundTrack
  // can be created.
  vnRegisterTypeOnce<RegistTypeFactoryNoCreate<VNSoundSystem>>("SoundSystem");
  vnRegisterTypeOnce<RegistTypeFactory<VNSoundTrack>>("SoundTrack");
  vnSetSoundFactory(createSoundSystem);
}
