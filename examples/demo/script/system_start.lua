-- The demo game's first script: it sets up the stage, the message and select windows (script/
-- story.lua) and goes to the title screen (script/title.lua).
engine.debug("デモ: system_start")
require("story")
gameSetUp()
exec("title")
