// VNChoice: the thread of a choice line. It fills the script's select window ("selectWin") with
// the rows of the choice whose condition holds, waits for the window's "select" command and tells
// the scene player which row was chosen.
//
// The player is not counted: the choice lives in the player's own line list, which stops it
// before the player goes, and a counted player would keep itself alive through its lines.
#pragma once
#include "engine/event/InputEvent.h"
#include "engine/object/VNThread.h"
#include "scenario/scene/CScene.h"

class VNScenePlayer;
class VNSelectWindow;

class VNChoice : public VNThread {
 public:
  VNChoice(VNScenePlayer* player, int sceneId, int choiceId);
  ~VNChoice() override;

  // Without a select window nothing happens and the thread stays ended.
  void start() override;
  // Hides the window, unless a later choice (of a player that replaced this one's) filled it.
  void stop() override;
  void step() override;

  VNSelectWindow* window() const;
  int entryCount() const { return entries_; }

 private:
  void waitSelect();

  VNScenePlayer* player_;  // not counted; see above
  CountedRef<VNObject> window_;
  int sceneId_;
  int choiceId_;
  int entries_ = 0;
  InputEvent event_;
};
