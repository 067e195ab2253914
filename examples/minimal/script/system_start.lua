-- The first script the engine runs. It makes the message window the narrator writes into and
-- the select window a choice looks for (the global "selectWin"), then plays the scene database
-- "scene" (scene.db) from its first scene, and quits at its end.
env = engine.createObject("Environment", "narrator")
msgWin = engine.createObject("MessageWindow", 40, 420, 720, 160, 20, 28, 20, 28, 3)
msgWin.setBackground(0x182848, 220)
env.textSet(msgWin)
selectWin = engine.createObject("SelectWindow", 250, 160, 300, 100, 16, 16, 16, 16, 1,
                                false, false, true, false)
selectWin.setBackground(0x182848, 200)
selectWin.setSelectCursor(0xF0C020, 200)

function playStory(savePath)
  if player then player.stop() end
  msgWin.clear()
  player = engine.createObject("ScenePlayer", "scene", env)
  if savePath and not player.load(savePath) then
    engine.debug("minimal: the save does not load")
    return
  end
  player.start()
  player.wait()
end

playStory(nil)
engine.exit()
