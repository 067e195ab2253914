-- The story's stage and windows, and the helpers the scene's script lines call.
-- Loaded with require, which cannot wait: gameSetUp() is called by the start-up script, and the
-- helpers wait when a scene line calls them (the line's script is the caller of the stage).

local function pause(ms) delay(ms, function() end).wait() end

-- Nobody plays where nothing is shown (the headless screen: tests, measures, a machine without a
-- display), or where system.db says so (the VariableTable row "selfPlay" = 1, e.g. to measure a
-- whole run in a window): the title then soon plays the story by itself and the game quits at
-- its end.
function nobodyPlays()
  return display.isHeadless() or engine.getSystemVariable("selfPlay") == 1
end

-- The demo's trace of what it does, which its tests follow. Every log line opens the log window,
-- so in a player's window it is written only when system.db asks for it (the VariableTable row
-- "debug" = 1); headless it goes to stderr.
function demoDebug(...)
  if display.isHeadless() or engine.getSystemVariable("debug") == 1 then engine.debug(...) end
end

-- Made once: the stage of the stage tables in system.db, the message window every speaker
-- writes into (its name plate shows who speaks), and the select window the scene's choice
-- looks for by the name "selectWin". The choice is written into the message window, under the
-- question: a select window's highlight box stands behind its own background, so this one has
-- none, and the box, in the cursor colour, stands in front of the message window's background.
function gameSetUp()
  env = engine.createObject("Environment", "narrator")
  msgWin = engine.createObject("MessageWindow", 40, 420, 720, 160, 20, 28, 20, 28, 3)
  msgWin.setBackground(0x182848, 220)
  msgWin.setFrame("title_edge_h", "title_edge_v", "title_corner", "title_corner", "title_corner", "title_corner")
  local plate = engine.createObject("TextWindow", 40, 368, 220, 56, 14)
  plate.setBackground(0x30507C, 240)
  msgWin.setNameFace(plate, nil)
  env.textSet(msgWin)
  for _, name in ipairs({"mika", "ky"}) do env.getCharacter(name).textSet(msgWin) end
  selectWin = engine.createObject("SelectWindow", 40, 476, 720, 96, 16, 8, 16, 8, 1,
                                  false, false, true, false)
  selectWin.setSelectCursor(0xF0C020, 255)
  selectWin.setSelectColor(0x182848)
  music = engine.createObject("SoundTrack", 1, "music")
end

-- The title's music (an intro, then its loop, from the bgm folder), on a track of its own; the
-- story's sounds come from the stage (the envSound rows), so the title's music fades out when the
-- story starts, and what the stage played stops when the title comes back.
function titleMusic()
  sound.stop(1, 0)
  music.playChain("theme_intro", "theme_loop", true, 1000)
end

-- The choice line's script. The choice stands in the message window, under the question; a
-- window that is hidden (a story whose talks hid it) is shown, empty. Shown already, it is left
-- alone, since a show first carries out the clear the last talk left pending, which would take
-- the question away. The choice opens on its
-- first answer, so that Return takes it at once and the keys move from there.
function demoChoice()
  if not msgWin.getShow() then msgWin.show(true) end
  selectWin.selectParam(1)
end

-- A sound of the envSound rows ("story", "door", ...), played at the stage's next change.
function demoSound(name)
  env.play(name, 500)
end

-- A stage and time of day (nil keeps the one shown), with weather from the WeatherInit table
-- (nil stops it); shown through the stage's update transition.
function demoStage(stage, time, weather)
  if stage then env.setStage(stage) end
  if time then env.setTime(time) end
  if weather then env.setWeather(weather) else env.setWeather() end
  env.play("story", 1000)
  env.change()
  env.update()
end

-- A character's position (a row of envPosition: left, center, right, off ...), pose, face and
-- emotion mark (a row of envEmotion); nil keeps what it has. The change is shown through the
-- stage's transition for its kind.
function demoCharacter(name, position, pose, face, emotion)
  local c = env.getCharacter(name)
  if position then c.setPosition(position) end
  if pose then c.setPose(pose) end
  if face then c.setFace(face) end
  if emotion then c.setEmotion(emotion) end
  c.change()
  env.update()
end

-- A story read from a save file, ready to play; nil when the save cannot be played (its scene is
-- not in this game's scene database, or the file is no save), which a notice tells the player.
-- The save is tried before anything else: the story that plays, and the screen, stay as they are
-- until it is known to be good.
function loadStory(savePath)
  local story = engine.createObject("ScenePlayer", "scene", env)
  if not story.load(savePath) then
    demoDebug("story: the save", savePath, "does not load")
    notice("このセーブデータはロードできません")
    return nil
  end
  demoDebug("story: loaded", savePath)
  return story
end

-- The story from its first scene, or one that loadStory read; answers when the story ends or is
-- left. Only the newest story goes back to the title: a story replaced by a load just ends. With
-- autoPlay the story plays itself (demoAutoPlay).
function playStory(story, autoPlay)
  storyCount = (storyCount or 0) + 1
  local mine = storyCount
  if player then player.stop() end
  msgWin.clear()
  player = story or engine.createObject("ScenePlayer", "scene", env)
  player.start()
  music.stop(1000)
  demoDebug("story: playing")
  -- Auto mode needs a story to follow: it is switched on once the player runs.
  if autoPlay then demoAutoPlay() end
  player.wait()
  if mine ~= storyCount then return false end
  demoDebug("story: the end, scene", tostring(player.getScene()))
  msgWin.show(false)
  msgWin.clear()
  env.clear()
  return true
end

-- While nobody plays, the story plays itself: auto mode reads the talks, and a choice left
-- alone for two seconds takes its first row. A click or a key ends auto mode (the engine's
-- rule): from then on the player chooses.
function demoAutoPlay()
  engine.setAutoMode(true)
  fork(function()
    while player and not player.isEnd() and engine.getAutoMode() do
      if selectWin.getShow() then
        pause(2000)
        if selectWin.getShow() and engine.getAutoMode() then
          selectWin.getFocus()
          selectWin.selectParam(1)
          selectWin.sendKey(KEY_RETURN)
        end
      end
      pause(200)
    end
  end)
end
