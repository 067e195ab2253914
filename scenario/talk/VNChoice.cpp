/*
 * Runs one choice as a thread. The constructor takes the script's global "selectWin", clears it,
 * marks itself as the window's filler and adds the scene's choice rows in order of number. start
 * shows and focuses the window and waits for its commands. step hands a "select" value to the
 * scene player and stops. Ownership of the window is checked through its filler mark, so a later
 * choice that refills the window makes this one stop without hiding it.
 */
#include "scenario/talk/VNChoice.h"

#include "engine/core/VNEngine.h"
#include "engine/db/SqlStatement.h"
#include "engine/object/VNCallArgs.h"
#include "engine/script/VNLua.h"
#include "platform/log/QelLog.h"
#include "presentation/widget/VNSelectWindow.h"
#include "scenario/scene/VNScenePlayer.h"

VNChoice::VNChoice(VNScenePlayer* player, int sceneId, int choiceId)
    : VNThread(player ? player->engine() : nullptr), player_(player), sceneId_(sceneId), choiceId_(choiceId) {
  VNEngine* e = engine();
  VNScriptHost* host = e ? e->scripting() : nullptr;
  auto* window = dynamic_cast<VNSelectWindow*>(host ? host->getGlobalObject("selectWin") : nullptr);
  if (!window) {
    qelLogPrintf(2, "scene %d choice %d: there is no select window (selectWin); the choice is passed over\r\n",
                 sceneId, choiceId);
    return;
  }
  window->addRef();
  // The reference added just above is the one adopt takes over.
  window_ = CountedRef<VNObject>::adopt(window);
  window->clear(true, false);
  window->setFilledBy(this);
  CScene* scene = player ? player->scene() : nullptr;
  Database* db = scene ? scene->database() : nullptr;
  if (!db) return;
  SqlStatement rows(db->handle(), "SELECT eval,text,no FROM choice WHERE sceneId=? AND choiceId=? ORDER BY no;");
  rows.bindInt(sceneId);
  rows.bindInt(choiceId);
  while (rows.next()) {
    // A NULL condition shows the row unconditionally. Otherwise the row shows only when the script
    // evaluates to nonzero, and never when there is no engine.
    const bool always = rows.isNull(0);
    const std::string condition = sceneColumnText(rows, 0);
    const std::string text = sceneColumnText(rows, 1);
    const int no = rows.getInt(2);
    if (always || (e && e->evalScript(condition.c_str()) != 0)) {
      window->entrySelect(-1, -1, text.c_str(), no, 0);
      ++entries_;
    }
  }
  if (entries_ == 0) {
    qelLogPrintf(1, "scene %d choice %d: no row passes its condition; the window waits for a select command\r\n",
                 sceneId, choiceId);
  }
}

VNChoice::~VNChoice() {
  // The mark is cleared only while it still names this choice.
  if (VNSelectWindow* w = window(); w && w->filledBy() == this) w->setFilledBy(nullptr);
}

VNSelectWindow* VNChoice::window() const { return static_cast<VNSelectWindow*>(window_.get()); }

void VNChoice::start() {
  VNSelectWindow* w = window();
  if (!w) return;
  w->show();
  VNCallArgs none;
  w->invoke(&none, VNLayerBase::METHOD_GET_FOCUS);
  waitSelect();
  VNThread::start();
}

void VNChoice::waitSelect() {
  // The window writes its next command into event_, and step reads it from there.
  if (VNSelectWindow* w = window()) w->addEventWaiter(this, 0, COMMAND_MASK, &event_, -1, INTERRUPT_NONE);
}

void VNChoice::step() {
  if (VNSelectWindow* w = window(); w && w->filledBy() != this) {
    stop();  // the window holds a later choice's rows: this one's answer can no longer come
    return;
  }
  if (event_.command != "select") {
    waitSelect();
    return;
  }
  const int no = event_.value;
  // The event is cleared before the player is told, so a later step does not take the old select
  // again.
  event_ = InputEvent();
  // Keeps this object alive while selectChoice runs and while stop follows.
  KeepAlive alive(this);
  if (player_) player_->selectChoice(sceneId_, choiceId_, no);
  stop();
}

void VNChoice::stop() {
  // Keeps this object alive through VNThread::stop, since the window is still needed afterward.
  KeepAlive alive(this);
  VNThread::stop();
  VNSelectWindow* w = window();
  if (!w || w->filledBy() != this) return;
  w->setFilledBy(nullptr);
  w->hide();
}
