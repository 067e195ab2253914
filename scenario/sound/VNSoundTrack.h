// VNSoundTrack: one sound on one sound mode, script type "SoundTrack" (created with the mode and a
// name). It owns a mixer track (its channel) and, while a sound is open, the stream of a file of
// its mode's folder; it plays it once, in a loop, or as an intro followed by a looping part, and
// sends fade, pan and tempo to the channel at once, as ramps, or as automation lists of steps.
//
// Loudness is the channel's volume (the fade level, 0..256, default 200) times its master volume
// (the mode volume x tune / 100). Every level call sends one channel command; a ramp starts at the
// value last sent.
//
// Threads: everything runs on the main thread except onChannelEvent, which the mixer calls on the
// audio thread while it holds the channel's lock. That callback touches only the stop flags, the
// automation lists and channel requests. The lists and flags sit behind lock_, which is held only
// while they are read or changed and never while a channel request is made, so the locks nest only
// as channel lock, then lock_.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "engine/object/VNObject.h"

class VNSoundSystem;
class VNThread;
struct QelSoundSource;
struct QelSoundTrack;

class VNSoundTrack : public VNObject {
 public:
  // Script creation: argument 1 the mode, argument 2 the name.
  VNSoundTrack(VNEngine* engine, IScriptThread* args);
  VNSoundTrack(VNEngine* engine, int mode, const char* name);
  ~VNSoundTrack() override;
  VNSoundTrack(const VNSoundTrack&) = delete;
  VNSoundTrack& operator=(const VNSoundTrack&) = delete;

  const char* typeName() const override;  // "SoundTrack"
  // Registers a waiter only while a stream is open and playing; otherwise the wait ends at once.
  void addWaiter(VNObject* waiter, int timeout, int interrupt) override;
  void removeWaiter(VNObject* waiter) override;
  void invoke(IScriptThread* args, int id) override;
  static void mergeMethodTables(VNMethodMap& map);

  // Plays the mode's file "name" (with loopName: name as the intro, then loopName). A caller that
  // is skipping plays nothing on a skippable mode unless the sound loops. False when a file is
  // missing or its stream has nothing to play (an empty file, or one no decoder reads): such a
  // sound ends at once instead of keeping its waiters for good.
  bool play(IScriptThread* caller, const char* name, const char* loopName, bool loop, int fadeInTime, bool start);
  // After a play that failed, for the caller's message: the mode and its folder, the files looked
  // for and where, and which were missing ("sound mode 1, folder 'bgm': tried bgm/a.ogg (not
  // found) in ..."); empty after a play that worked.
  const std::string& playFailure() const { return playFailure_; }
  // Milliseconds of the open stream; -1 without one or when its length is unknown.
  int getLength() const;
  void stop(int fadeTime);   // <= 0: at the next update; else a fade-out, then the stop
  void pause();
  void restart();
  void setVolume(int volume);             // 0..256, times tune / 100, to the channel's master
  void setFade(int level, int time);      // level < 0 = 200; time in ms, <= 0 at once
  void setPan(int pan, int time);
  void setTempo(int tempo, int time);     // percent
  // Automation lists: items are {target, ms} pairs; the list replaces the old one and its first
  // step starts at once.
  void autoFade(bool loop, const std::vector<int>& items);
  void autoPan(bool loop, const std::vector<int>& items);
  void autoTempo(bool loop, const std::vector<int>& items);
  void closeStream();   // pauses, drops the stream, wakes the waiters; the file name stays
  void reopenLoop();    // a looping track opens its remembered file again, from the start
  void stopNow();       // closeStream, and the file name and a pending stop are cleared

  // Once per engine tick: the skip rules, then a pending stop.
  void update(bool skipping, bool interrupted);

  // The voice of a talking stage object scales its loudness by tune (percent) and sets the volume
  // again afterwards.
  void setTune(int percent) { tune_ = percent; }
  int tune() const { return tune_; }

  const std::string& name() const { return name_; }
  int mode() const { return mode_; }
  const std::string& folder() const { return folder_; }
  int skipLevel() const { return skipLevel_; }
  bool isPlaying() const { return playing_; }
  bool isLooping() const { return looping_; }
  bool isStopPending() const;
  // The next update has work: a pending stop that is not only waiting for lists to run out.
  bool needsTick() const;
  // The running volume ramp is a fade-out that ends in a stop.
  bool isFadingToStop() const;
  int fade() const { return fade_; }
  int pan() const { return pan_; }
  int tempo() const { return tempo_; }
  int volume() const { return volume_; }
  const std::string& fileName() const { return fileName_; }
  QelSoundTrack* channel() const { return channel_; }
  bool hasStream() const { return stream_ != nullptr; }

  // The sound system goes before this track: the stream is closed, the channel detached, and the
  // track carries on without a system.
  void detachFromSystem();

  // The path of the mode folder's "name.ogg", or of the chain "name" then "loopName"; false (and
  // out emptied) when a file is missing or the name is empty.
  static bool buildSoundPath(const std::string& folder, const char* name, const char* loopName, std::string* out);
  // "folder/name.extension" (or "name.extension" with an empty folder) into path; true when the
  // file exists.
  static bool soundFileExists(const std::string& folder, const char* name, const char* extension, std::string* path);

  enum {
    METHOD_PLAY = 0,
    METHOD_PLAY_CHAIN = 1,
    METHOD_STOP = 2,
    METHOD_PAUSE = 3,
    METHOD_RESTART = 4,
    METHOD_SET_VOLUME = 5,
    METHOD_SET_FADE = 6,
    METHOD_SET_PAN = 7,
    METHOD_SET_TEMPO = 8,
    METHOD_AUTO_FADE = 9,
    METHOD_AUTO_PAN = 10,
    METHOD_AUTO_TEMPO = 11,
  };

 private:
  // An automation list. Clearing it on the audio thread only marks it (count 0): its storage is
  // freed on the main thread, when the list is replaced or the track goes.
  struct AutoList {
    std::vector<int> items;   // {target, ms} pairs
    int count = 0;            // ints of items in use; 0 = no list
    int next = 0;             // index of the next pair
    bool loop = false;
  };
  enum ListKind { LIST_FADE = 0, LIST_PAN = 1, LIST_TEMPO = 2 };

  void init(int mode, const char* name);
  void resetLevels();
  // False with *why (when given) saying what went wrong.
  bool openStream(const std::string& path, bool loop, int fadeInTime, bool start, const char** why = nullptr);
  // Fills playFailure_ for the files of a play: found says whether buildSoundPath found them all,
  // and then why the stream did not play.
  void notePlayFailure(const char* name, const char* loopName, bool found, const char* why);
  // Sends one level: a direct value, or a ramp from the previous one.
  void sendLevel(int command, int previous, int level, int time);
  void setList(ListKind kind, bool loop, const std::vector<int>& items);
  void nextStep(ListKind kind);   // main or audio thread; takes lock_ only to read the step
  // The waiters of click level or more are released, where the mode lets skipping or clicks end
  // its sounds; the track stops when a skippable mode's waiter was released.
  void releaseSkippableWaiters();
  static void onChannelEvent(QelSoundTrack* channel, int code, intptr_t user);

  static const MethodEntry kMethodTable[];

  VNSoundSystem* system_ = nullptr;  // not owned; cleared when the system goes first
  std::string name_;                 // the script's name for the track
  int mode_ = 0;
  std::string folder_;               // copied from the mode at creation
  int skipLevel_ = 0;                // copied from the mode at creation
  bool playing_ = false;             // the stream is attached and playing
  bool looping_ = false;
  bool stopPending_ = false;         // under lock_: stop at the next update
  int fade_ = 200, pan_ = 128, tempo_ = 100;  // the last values sent
  AutoList lists_[3];                // under lock_: fade, pan, tempo
  bool stopAfterFade_ = false;       // under lock_: the running volume ramp ends in a stop
  std::string fileName_;             // the path last opened; "" when none
  std::string playFailure_;          // what the last failed play looked for
  QelSoundTrack* channel_ = nullptr; // owned
  QelSoundSource* stream_ = nullptr; // owned; null when none is open
  int volume_ = 256;                 // 0..256
  int tune_ = 100;                   // percent
  struct Waiting {
    VNThread* thread;                // kept alive by the waiter list
    int interrupt;                   // INTERRUPT_* of its wait
  };
  std::vector<Waiting> waiting_;     // threads in the waiter list, in order
  // Since the last update a running thread's wait of click level on this track ended: the engine
  // ticks threads before the sound, so a skip or click ends such waits before update sees them.
  bool clickWaitEnded_ = false;
  mutable std::mutex lock_;          // the lists and the stop flags
};
