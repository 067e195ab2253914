-- The first script the engine runs. It makes the message window the narrator writes into and
-- the select window a choice looks for (the global "selectWin"), then plays the scene database
-- "scene" (scene.db) from its first scene, and quits at its end. The select window stands in the
-- message window, under the question, without a background of its own: its highlight box is
-- drawn behind that background, and so in front of the message window's.
env = engine.createObject("Environment", "narrator")
msgWin = engine.createObject("MessageWindow", 40, 420, 720, 160, 20, 28, 20, 28, 3)
msgWin.setBackground(0x182848, 220)
env.textSet(msgWin)
selectWin = engine.createObject("SelectWindow", 40, 476, 720, 96, 16, 8, 16, 8, 1,
                                false, false, true, false)
selectWin.setSelectCursor(0xF0C020, 255)
selectWin.setSelectColor(0x182848)

-- Plays the story (from a save file when given); true when it ran to its end. The save is read
-- by a new player before the running story is left, so a save that does not load (its scene is
-- gone, the file is damaged) leaves the story where it stands.
function playStory(savePath)
  local story = engine.createObject("ScenePlayer", "scene", env)
  if savePath and not story.load(savePath) then
    engine.debug("minimal: the save does not load")
    return false  -- the running story goes on
  end
  if player then player.stop() end
  msgWin.clear()
  player = story
  local mine = player
  player.start()
  player.wait()
  -- A story that a load replaced has not ended: the loaded one goes on.
  return player == mine
end

if playStory(nil) then engine.exit() end
