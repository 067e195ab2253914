-- "load" (the menu's load, F2): the slots holding a save; the chosen one replaces the story
-- that plays. The story goes on in a thread of its own, so this exclusive one ends.
require("picker")
require("slots")

local slot = chooseSlot("ロード", false)
if slot then
  fork(function()
    if playStory(savePath(slot)) then exec("title") end
  end)
end
