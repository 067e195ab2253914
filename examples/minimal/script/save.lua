-- The menu's save (F3): one save file in the player's folder.
if player and player.canSave() then
  player.snap()
  engine.debug("minimal: saved", tostring(player.save(engine.getUserPath() .. "save1.png")))
end
