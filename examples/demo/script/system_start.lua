-- The demo's first script: it runs when the engine starts, shows the script facilities one after
-- the other through engine.debug (log level 2) and then asks the engine to quit.

engine.debug("デモ: system_start")

-- Music and a sound effect play beside everything else (script/demo_snd.lua).
fork("demo_snd")

-- The title screen: a framed window with a band and three buttons, their pictures from the Image
-- table of system.db, and text layers for the labels (they take no mouse input, so the pointer
-- reaches the buttons under them). The mouse or the keys (up, down, return)
-- choose; the second button stays disabled (there is nothing to continue yet) and shows dimmed.
-- Without a choice the demo starts by itself after three seconds.
display.clear(0x101828)
local title = engine.createObject("Window", 250, 120, 300, 360, 20)
title.setBackground(0x283C64, 255)
title.setFrame("title_edge_h", "title_edge_v", "title_corner", "title_corner", "title_corner", "title_corner")
local band = engine.createObject("Layer", 270, 140, 260, 40)
band.draw("title_band")
band.setLevel(18, 0)
local names = {"はじめから", "つづきから", "おわる"}
local buttons = {}
for i = 1, 3 do
  buttons[i] = engine.createObject("Button", 300, 140 + i * 80, 0, i,
                                   "btn" .. i .. "_normal", "btn" .. i .. "_enter", "btn" .. i .. "_press")
  title.entryButton(buttons[i])
end
buttons[2].disable()
-- The layer keeps a margin round its text, so it starts up and left of the band.
local labels = engine.createObject("TextLayer", 245, 92, 310, 400, 24)
labels.setLevel(15, 0)
labels.setFont("ＭＳ ゴシック", 0)
labels.setFontColor(0x102040, 0x000000)
labels.puts(70, 32, "デモゲーム")
labels.setFontColor(0xFFFFFF, 0x000000)
for i = 1, 3 do labels.puts(130 - string.len(names[i]) * 6, 120 + (i - 1) * 80, names[i]) end
local order = {1, 3}  -- the enabled buttons, in the order the keys walk them
local selected, chosen = 0, nil
local function selectButton(n)
  selected = n
  for i = 1, 3 do buttons[i].select(n) end
end
local function step(by)
  local at = 0
  for k = 1, #order do if order[k] == selected then at = k end end
  if at == 0 then at = by > 0 and 0 or 1 end
  selectButton(order[(at - 1 + by) % #order + 1])
end
-- The buttons' commands reach the window, their accelerator target.
title.addEventScript(COMMAND, function(name, param)
  if name == "enter" and param ~= selected then selectButton(param) end
  -- A push button also releases when the pointer leaves it pressed: only a release over it chooses.
  if name == "release" and buttons[param].getEnter() then chosen = param end
end)
title.addScript(KEY_DOWN, function() step(1) end)
title.addScript(KEY_UP, function() step(-1) end)
title.addScript(KEY_RETURN, function() for i = 1, 3 do buttons[i].submit() end end)
title.show(true)
band.show(true)
labels.show(true)
title.getFocus()
local waited = 0
while not chosen and waited < 3000 do
  delay(100, function() end).wait()
  waited = waited + 100
end
engine.debug("title:", chosen and names[chosen] or "no choice, starting")
title.show(false)
band.show(false)
labels.show(false)
if chosen == 3 then
  engine.exit()
  return
end

-- The window: layers filled with colours: a panel, a half transparent square over it, and a
-- turned, enlarged one.
display.clear(0x203060)
display.setTitle("system_start")
local panel = engine.createObject("Layer", 100, 100, 600, 400)
panel.draw(0x3070C0, 255, true)
panel.setLevel(10, 0)
local square = engine.createObject("Layer", 200, 180, 200, 200)
square.draw(0xF0C020, 255, true)
square.setOpacity(60, 0)
local turned = engine.createObject("Layer", 520, 300, 120, 60)
turned.setOffsetMode(8)
turned.draw(0xD03040, 255, true)
turned.setRotate(30, 0)
turned.setZoom(150, 0)

-- Text layers over the panel. The face and the decoration belong to the layer: one in the
-- Gothic face with a shadow (a centred line, a coloured line), one in the Mincho face with an
-- outline, right-aligned in a larger size.
local text = engine.createObject("TextLayer", 100, 100, 600, 260, 24)
text.setLevel(5, 0)
text.setFont("ＭＳ ゴシック", 3)
text.puts(0, 0, "吾輩は猫である。名前はまだ無い。")
text.puts(0, 40, "どこで生れたかとんと見当がつかぬ。", 1)
text.setFontColor(0xFFE080, 0x000000)
text.puts(0, 80, "カタカナ、ＡＢＣ、abc 123、ｶﾀｶﾅ", 0)
text.show(true)
local heading = engine.createObject("TextLayer", 100, 360, 600, 140, 24)
heading.setLevel(5, 0)
heading.setFont("ＭＳ 明朝", 5)
heading.setFontSize(32)
heading.setFontColor(0xFFFFFF, 0x802040)
heading.puts(0, 40, "明朝体の縁取り", 2)
heading.show(true)

-- The background changes through screen transitions: a cross fade, a wipe to the picture
-- cg/bg_title.png (made by scripts/make-demo) and a short quake. Each effect runs from the
-- picture last shown to the one built since; wait returns at its end.
local background = engine.createObject("Layer", 0, 0, 800, 600)
background.draw(0x203060, 255, true)
background.setLevel(1000, 0)
display.waitUpdate()
background.draw(0x602848, 255, true)
display.effect(EFFECT_FADE, 800)
display.wait()
background.draw("bg_title", true)
display.effect(EFFECT_WIPE_LTOR, 800)
display.wait()
display.effect(EFFECT_QUAKE, 400)
display.wait()
engine.debug("transitions done")

-- Objects by type name: the engine makes what its type registry can create.
local timer = engine.createObject("Timer")
engine.debug("createObject Timer:", timer and "made" or "not available")

-- A query on system.db.
local q = engine.getResultSet("select name, value from VariableTable order by name")
while q.next() do
  engine.debug("system.db", q.get(0), q.get("value"))
end
q.close()
local title = engine.getResultSet("select value from VariableTable where name = ?")
title.bind("title")
if title.next() then engine.debug("title:", title.get(0)) end

-- fork with arguments; the caller waits on the thread handle.
local worker = fork(function(a, b)
  engine.debug("fork got", a, b)
  delay(0, function() engine.debug("delay 0 ran") end).wait()
end, 1, "two")
engine.debug("worker ended?", tostring(worker.isEnd()))
worker.wait()
engine.debug("worker ended?", tostring(worker.isEnd()))

-- delay: first stepped 100 ms later.
delay(100, function(text) engine.debug("delayed", text) end, "100 ms").wait()

-- para: the caller goes on once the first child ends; the other is stopped.
para(function()
       delay(50, function() end).wait()
       engine.debug("para: the quick child ended")
     end,
     function()
       delay(10000, function() end).wait()
       engine.debug("para: never printed")
     end)
engine.debug("para done")

-- The message and select windows (script/demo_win.lua).
require("demo_win")
demoWin()

-- Layer animations and snow (script/demo_anim.lua).
require("demo_anim")
demoAnim()

-- The stage by day and in the evening (script/demo_env.lua), with the pictures above out of the way.
for _, layer in ipairs({panel, square, turned, text, heading, background}) do layer.show(false) end
require("demo_env")
demoEnv()

-- The window stays a moment before the end.
display.waitUpdate()
delay(2000, function() end).wait()

-- exec: this thread is replaced by the last part, which quits.
function demo_finish(text)
  engine.debug("exec:", text)
  engine.exit()
end
exec("demo_finish", "the end")
engine.debug("never printed")
