// VNSoundSystem: the engine's one sound object, script type "SoundSystem" (Lua global "sound", not
// creatable by scripts). It owns the platform mixer, the sound modes of system.db's soundMode table
// (music, effects, voices...: a folder, a skip level, a play mode and a volume each) and the list of
// live sound tracks, and drives the tracks once per engine tick.
//
// The mixer is null when the sound device did not open: tracks then accept every call and stay
// silent. A mode id that has no record (neither mode 0 nor a row of the table) is served by a
// transient default record that is never stored nor written to user.db; the setters ignore it.
//
// Tracks may outlive the system (a stage object or a script handle released after the engine let
// the system go): the destructor stops and detaches every live track, which then works on alone,
// silently, without a mode.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "engine/core/VNEngineServices.h"

class VNSoundTrack;
struct QelMixer;

// One sound mode. volume and enable are the player's, kept in user.db as "soundVolume<mode>" and
// "soundEnable<mode>".
struct SoundMode {
  std::string folder;      // where the mode's files are, relative to the game folder; "" = there
  int skipLevel = 0;       // 0 never skipped, 1 skipped while skipping with skipSound on, 2 always
  int playMode = 0;        // read by the stage's sound handling
  int defaultVolume = 256; // 0..256
  int volume = 256;        // 0..256
  bool enable = true;
};

class VNSoundSystem : public VNEngineSound {
 public:
  // The engine passes 44100 and 2. Reads the modes: mode 0 first, then one per soundMode row.
  VNSoundSystem(VNEngine* engine, int rate, int channels);
  ~VNSoundSystem() override;
  VNSoundSystem(const VNSoundSystem&) = delete;
  VNSoundSystem& operator=(const VNSoundSystem&) = delete;

  const char* typeName() const override;  // "SoundSystem"
  void invoke(IScriptThread* args, int id) override;
  static void mergeMethodTables(VNMethodMap& map);

  // Once per engine tick: every live track's update, in creation order.
  void update(bool skipping, bool interrupted) override;
  // 0 while a track has a stop to make, else -1: the audio thread wakes the main loop when it
  // reports an end that makes one.
  int msUntilDue() const override;

  // Modes. addMode finds or creates the record; volume and enable come from the user variables
  // with defaultVolume and true as defaults; a null folder is "".
  void addMode(int mode, const char* folder, int skipLevel, int playMode, int defaultVolume);
  // The record; create makes an empty one for a new id, otherwise an unknown id gives null.
  SoundMode* getMode(int mode, bool create);
  // The record, or the transient default for an unknown id.
  const SoundMode& modeOrDefault(int mode) const;
  int getPlayMode(int mode) const;
  void setVolume(int mode, int volume);  // mode 0: every track
  int getVolume(int mode) const;
  void setEnable(int mode, bool on);     // mode 0: every track
  bool getEnable(int mode) const;
  int getDefaultVolume(int mode) const;

  // Tracks. addTrack attaches the track's channel to the mixer (when there is one) and appends it;
  // removeTrack detaches it and removes every entry of it.
  void addTrack(VNSoundTrack* track);
  void removeTrack(VNSoundTrack* track);
  const std::vector<VNSoundTrack*>& tracks() const { return tracks_; }

  // stop(fadeTime) on every track of the mode (0 = all); pause and restart on every track.
  void stopMode(int mode, int fadeTime);
  void pauseAll();
  void restartAll();

  QelMixer* mixer() const { return mixer_; }

  enum {
    METHOD_STOP = 0,
    METHOD_PAUSE = 1,
    METHOD_RESTART = 2,
    METHOD_SET_VOLUME = 3,
    METHOD_GET_VOLUME = 4,
    METHOD_SET_ENABLE = 5,
    METHOD_GET_ENABLE = 6,
    METHOD_GET_DEFAULT_VOLUME = 7,
  };

 private:
  void readModes();
  // Calls fn on each track of the mode (every track for mode 0) over a copy of the list, skipping
  // tracks that left it meanwhile: a stop wakes waiters, whose release may let a track go.
  template <class Fn>
  void forEachTrack(int mode, Fn fn);

  static const MethodEntry kMethodTable[];

  QelMixer* mixer_ = nullptr;           // owned; null when the device did not open
  std::vector<VNSoundTrack*> tracks_;   // live tracks in creation order; not owned
  std::map<int, SoundMode> modes_;      // by id
};

// The engine's sound system when it is a VNSoundSystem; null otherwise (no engine, or a stand-in).
VNSoundSystem* vnSoundSystemOf(VNEngine* engine);

// Registers "SoundSystem" and "SoundTrack" and makes VNSoundSystem the engine's sound system.
void vnInstallSound();
