-- The save slots: three save files in the player's folder, "save1.png" .. "save3.png". A save
-- file is the engine's PNG save: a quarter-size picture of the screen carrying the saved state.
-- chooseSlot shows one button per slot with the saved scene's title and time, and the picture
-- of the slot under the pointer; it answers the chosen slot or nil.
-- Loaded with require, which cannot wait: chooseSlot waits when called.

SLOT_COUNT = 3

function savePath(slot) return engine.getUserPath() .. "save" .. slot .. ".png" end

function anySave()
  for slot = 1, SLOT_COUNT do
    if engine.isExist(savePath(slot)) then return true end
  end
  return false
end

-- forSave: every slot can be chosen; else only the slots holding a save.
function chooseSlot(heading, forSave)
  local checker = engine.createObject("ScenePlayer", "scene")
  local items = {}
  local pictures = {}
  for slot = 1, SLOT_COUNT do
    local path = savePath(slot)
    local saved = engine.isExist(path) and checker.check(path, "%m/%d %H:%M")
    local label = saved and (checker.getCheckTitle() .. " " .. checker.getCheckTime()) or ("スロット" .. slot .. " 空き")
    items[slot] = {label = label, enabled = forSave or saved}
    if saved then
      -- The save file's own picture, shown beside the slots.
      -- A quarter of the screen, shown at 40 % beside its button.
      local picture = engine.createObject("Layer", 540, 93 + (slot - 1) * 72, 200, 150)
      picture.setLevel(-12, 0)
      picture.draw(path)
      picture.setZoom(40, 0)
      pictures[#pictures + 1] = picture
    end
  end
  -- In front of the story's windows (the message window stands at level 3, its plate at -1).
  local slot = pick({x = 180, y = 60, width = 380, heading = heading, items = items, style = "slot", level = -5,
                     onShow = function() for _, p in ipairs(pictures) do p.show(true) end end})
  for _, p in ipairs(pictures) do p.show(false) end
  engine.debug("slots:", heading, slot or "cancelled")
  return slot
end
