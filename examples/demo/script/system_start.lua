-- The demo game's first script: it sets up the stage, the message and select windows (script/
-- story.lua) and goes to the title screen (script/title.lua).
require("story")
demoDebug("デモ: system_start")
gameSetUp()
exec("title")
