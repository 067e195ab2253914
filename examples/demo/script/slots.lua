-- The save slots: three save files in the player's folder, "save1.png" .. "save3.png". A save
-- file is the engine's PNG save: a quarter-size picture of the screen carrying the saved state.
-- chooseSlot shows one button per slot with the saved scene's title and time, and the picture
-- of each save beside its button, inside the panel; it answers the chosen slot or nil.
-- notice shows a short line over the screen for a moment.
-- Loaded with require, which cannot wait: chooseSlot and notice wait when called.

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
      -- The save file's own picture, a quarter of the screen, shown at 40 % (80 x 60, zoomed
      -- about its middle) in the panel's margin right of its button.
      local picture = engine.createObject("Layer", 505, 93 + (slot - 1) * 72, 200, 150)
      picture.setLevel(-12, 0)
      picture.draw(path)
      picture.setZoom(40, 0)
      pictures[#pictures + 1] = picture
    end
  end
  -- In front of the story's windows (the message window stands at level 3, its plate at -1).
  -- The buttons stand in the middle, with room on the right for the pictures.
  local slot = pick({x = 130, y = 60, width = 540, heading = heading, items = items, style = "slot", level = -5,
                     onShow = function() for _, p in ipairs(pictures) do p.show(true) end end})
  for _, p in ipairs(pictures) do p.show(false) end
  demoDebug("slots:", heading, slot or "cancelled")
  return slot
end

-- Shows text for 1.5 s in a framed box at the top of the screen, in front of everything. The
-- box is at least 400 pixels wide and wide enough for the text (12 pixels a byte) with a margin
-- of 24 on each side, centred.
function notice(text)
  local w, h = math.max(400, string.len(text) * 12 + 48), 56
  local x, y = (800 - w) / 2, 40
  local box = engine.createObject("Window", x, y, w, h, -20)
  box.setBackground(0x283C64, 235)
  box.setFrame("title_edge_h", "title_edge_v", "title_corner", "title_corner", "title_corner", "title_corner")
  -- The text layer keeps a margin of 24 pixels round its text: it starts that far up and left.
  local label = engine.createObject("TextLayer", x - 24, y - 24, w + 48, h + 48, 24)
  label.setLevel(-22, 0)
  label.setFont("ＭＳ ゴシック", 0)
  label.setFontColor(0xFFFFFF, 0x000000)
  label.puts(w / 2 - string.len(text) * 6, 16, text)
  box.show(true)
  label.show(true)
  delay(1500, function() end).wait()
  box.show(false)
  label.show(false)
end
