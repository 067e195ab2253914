// VNTalkObject: a stage object that talks: it has a message window and a voice.
//
// CVoice: the voice of a talking object. Voice files are numbered: the voice's base name followed
// by a six-digit number, in the folder of the voice sound mode (9999). The voice owns one sound
// track on that mode, made on first load. The base name comes from data (the character table or a
// script), so the file name is built from it with a fixed format and the name is never itself a
// format.
#pragma once
#include <string>

#include "scenario/stage/VNEnvImage.h"

class VNSoundTrack;
class VNMessageWindow;

class CVoice {
 public:
  enum { VOICE_MODE = 9999 };

  explicit CVoice(VNEngine* engine);
  CVoice(const CVoice&) = delete;
  CVoice& operator=(const CVoice&) = delete;
  ~CVoice();  // releases the track

  void setName(const char* name);
  // Takes the other voice's file naming (history copies of a voice).
  void copyFileFormat(const CVoice& other);
  void setFile(const char* file, int fade, int length);
  // n < 0 forgets the file; 0 takes the number after the last one; n > 0 that number.
  void setNumber(int n, int fade, int length);
  // Opens the current file on the track (not started), or stops the track without a file.
  void load();
  int getLength() const;  // ms; the stream's when one is open, else the stored length
  void start();
  void replay();
  void stop();
  void setVolumeTune(int tune);
  bool willPlay() const;
  // The sound device exists and the voice mode is enabled.
  bool voiceAudible() const;

  const std::string& voiceName() const { return name_; }
  const std::string& file() const { return file_; }
  int lastNumber() const { return lastNumber_; }
  int fade() const { return fade_; }
  int volumeTune() const { return tune_; }
  bool playFlag() const { return playFlag_; }
  void setPlayFlag(bool on) { playFlag_ = on; }
  int startTime() const { return startTime_; }
  VNSoundTrack* track() const { return track_; }
  // Forgets the last number and the file (a reset of its owner).
  void forget() {
    lastNumber_ = -1;
    file_.clear();
  }

 protected:
  VNEngine* voiceEngine_;          // not owned
  VNSoundTrack* track_ = nullptr;  // owned (one reference); made on first load, voice mode
  std::string name_;               // the voice base name
  std::string filePrefix_;         // what the file number follows; the name unless copied
  bool hasFormat_ = false;         // a name was given (or copied): numbers make file names
  int lastNumber_ = -1;
  int tune_ = 100;                 // volume tune, percent
  std::string file_;               // "" = none
  int fade_ = -1;                  // level; -1 = the track's default
  int length_ = -1;                // ms; -1 = from the stream
  bool playFlag_ = true;           // voice on for this object
  int startTime_;                  // engine clock (ms) when last started
};

class VNTalkObject : public VNEnvImage, public CVoice {
 public:
  VNTalkObject(VNEngine* engine, VNEnvironment* environment, int z);
  ~VNTalkObject() override;  // releases the message window

  void invoke(IScriptThread* args, int id) override;
  void reconfig() override;  // the play flag from the user setting "voice_" + voice name
  static void mergeMethodTables(VNMethodMap& map);

  // The stage protocol, after VNEnvImage's operations.
  virtual VNMessageWindow* getMessageWindow() { return messageWindow_; }
  // The speaker's name plate.
  virtual void showName(IScriptThread* caller, const char* name) = 0;

  // The caller waits on the voice track, with timeout >= 1 ms.
  void waitVoiceTrack(IScriptThread* caller, int timeout, int interrupt);
  // The caller waits until time ms after the voice started, or its known length, or the track's end.
  void waitVoice(IScriptThread* caller, int time, int interrupt);
  void releaseVoiceWaiters();
  bool isTextShown();
  bool isTextHidden();
  // The window hidden or shown, the stage marked changed; false when it already was.
  bool textHide();
  bool textShow();
  // Unless the caller seeks: the window's text cleared (only marked when not now), the stage
  // marked changed, and the voice stopped.
  void textClear(IScriptThread* caller, bool now);

  // Takes one reference; null clears the link.
  void setMessageWindow(VNMessageWindow* window);
  VNMessageWindow* ownMessageWindow() const { return messageWindow_; }

  enum {
    METHOD_TEXT_SET = 120,
    METHOD_TEXT_HIDE = 121,
    METHOD_TEXT_SHOW = 122,
    METHOD_TEXT_CLEAR = 123,
    METHOD_SET_VOLUME_TUNE = 125,
    METHOD_SET_PLAY_FLAG = 126,
  };

 private:
  static const MethodEntry kMethodTable[];

  VNMessageWindow* messageWindow_ = nullptr;  // one reference, or null
};
