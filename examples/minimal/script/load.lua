-- The menu's load (F2): the story from the save file, in a thread of its own, since this one is
-- exclusive and must end.
local path = engine.getUserPath() .. "save1.png"
if engine.isExist(path) then
  fork(function() if playStory(path) then engine.exit() end end)
end
