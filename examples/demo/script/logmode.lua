-- "logmode" (the menu's backlog, F8): the lines played so far over a dark screen, the latest
-- at the bottom. Up and down (or page up and down) scroll, Return speaks the voice of the
-- first line shown again, Escape or the right button go back to the story.
if not player or not player.canBack() then return end

local function pause(ms) delay(ms, function() end).wait() end

-- The shade is a window: it takes the keys while the backlog shows. It stands in front of the
-- message window and its name plate, the lines in front of everything.
local shade = engine.createObject("Window", 0, 0, 800, 600, -10)
shade.setBackground(0x000010, 200)
local log = engine.createObject("TextLayer", 40, 40, 720, 520, 22)
log.setLevel(-11, 0)
log.setFont("ＭＳ ゴシック", 3)
local lines = player.getHistoryLines()
local shown = 4
local first = math.max(0, lines - shown)
local function draw()
  log.clear()
  local written = player.outputHistory(log, first, 12)
  demoDebug("logmode: from", first, "of", lines, "wrote", written)
end
draw()
shade.show(true)
log.show(true)
shade.getFocus()
local done = false
shade.addScript(KEY_UP, function() if first > 0 then first = first - 1; draw() end end)
shade.addScript(KEY_DOWN, function() if first < lines - 1 then first = first + 1; draw() end end)
shade.addScript(KEY_PAGEUP, function() first = math.max(0, first - shown); draw() end)
shade.addScript(KEY_PAGEDOWN, function() first = math.max(0, math.min(lines - 1, first + shown)); draw() end)
shade.addScript(KEY_RETURN, function() player.playHistoryVoice(first) end)
shade.addScript(KEY_ESCAPE, function() done = true end)
shade.addEventScript(MOUSE_RELEASE, function(button) if button == MOUSE_RIGHT then done = true end end)
while not done do pause(50) end
shade.clearScript()
shade.show(false)
log.show(false)
if selectWin.getShow() then selectWin.getFocus() end
