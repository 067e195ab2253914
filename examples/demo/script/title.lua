-- The title screen: the game's title over its picture, with music, and four buttons: start,
-- continue (the save slots; dimmed while there is no save), the game's web page, and quit.
-- Also what "back to title" in the menu runs. The first time, a title left alone plays the
-- story by itself (unless the player takes over with a click or a key): where nobody plays
-- (story.lua's nobodyPlays) after five seconds, and the game then quits at the story's end, so
-- it ends on its own; in a player's window only after a minute, and the title comes back.

require("picker")
require("slots")

if player then player.stop() end
engine.setAutoMode(false)
-- The stage of a story played before goes (its pictures at the next change); the title's own
-- pictures stand in front of every stage depth all the same.
env.clear()
env.change()
msgWin.show(false)
msgWin.clear()
selectWin.show(false)
-- The window's title names this screen, not the scene a story played before.
display.setTitle("タイトル")
local background = engine.createObject("Layer", 0, 0, 800, 600)
background.draw("bg_title", true)
background.setLevel(50, 0)
background.show(true)
local heading = engine.createObject("TextLayer", 0, 40, 800, 120, 24)
heading.setLevel(45, 0)
heading.setFont("ＭＳ 明朝", 5)
heading.setFontSize(48)
heading.setFontColor(0xFFFFFF, 0x203060)
heading.puts(0, 0, "放課後の二人", 1)
heading.show(true)
display.effect(EFFECT_FADE, 500)
display.wait()
titleMusic()

local idle = nil  -- ms the title waits before the story plays itself; nil: for ever
if not titleShown then idle = nobodyPlays() and 5000 or 60000 end
titleShown = true
while true do
  local chosen = pick({x = 250, y = 150, width = 300, heading = "タイトル", timeout = idle,
                       items = {{label = "はじめから"}, {label = "つづきから", enabled = anySave()},
                                {label = "ウェブページ"}, {label = "おわる"}}})
  demoDebug("title:", chosen or "no choice")
  if chosen == 3 then
    -- The game's page (html/index.htm), served by the engine from the game folder, over the
    -- title until the page closes itself.
    local browser = engine.createObject("Browser")
    if browser and browser.isOK() then
      browser.open("html/index.htm")
      demoDebug("title: web page: opened")
      browser.wait()
    else
      demoDebug("title: web page: the browser is not available (isOK false)")
    end
  elseif chosen == 4 then
    -- The question of the menu's exit (Alt+Q), through the window's close request: on yes the
    -- engine stops every thread at its next tick and quits; on no the title goes on.
    engine.terminate()
  elseif chosen == 2 then
    -- A save that does not load leaves the title as it is.
    local slot = chooseSlot("ロード", false)
    local story = slot and loadStory(savePath(slot))
    if story then
      background.show(false)
      heading.show(false)
      if playStory(story) then exec("title") end
      return
    end
  else
    background.show(false)
    heading.show(false)
    display.effect(EFFECT_FADE, 500)
    -- A story that played itself to its end quits where nobody plays; in a window, or taken
    -- over by the player, it comes back here.
    if playStory(nil, not chosen) then
      if not chosen and engine.getAutoMode() and nobodyPlays() then engine.exit() else exec("title") end
    end
    return
  end
end
