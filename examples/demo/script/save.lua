-- "save" (the menu's save, F3): the picture of the screen is taken first, then the slots are
-- shown and the story is saved into the chosen one; a short notice says whether that worked.
require("picker")
require("slots")

if not player or not player.canSave() then
  demoDebug("save: no story to save")
  return
end
player.snap()
local slot = chooseSlot("セーブ", true)
if slot then
  local saved = player.save(savePath(slot))
  demoDebug("save:", slot, tostring(saved))
  notice(saved and ("スロット" .. slot .. "にセーブしました") or "セーブできませんでした")
end
-- A choice on the screen gets the keys back.
if selectWin.getShow() then selectWin.getFocus() end
