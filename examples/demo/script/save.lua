-- "save" (the menu's save, F3): the picture of the screen is taken first, then the slots are
-- shown and the story is saved into the chosen one.
require("picker")
require("slots")

if not player or not player.canSave() then
  engine.debug("save: no story to save")
  return
end
player.snap()
local slot = chooseSlot("セーブ", true)
if slot then
  engine.debug("save:", slot, tostring(player.save(savePath(slot))))
end
-- A choice on the screen gets the keys back.
if selectWin.getShow() then selectWin.getFocus() end
