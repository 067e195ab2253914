-- The demo's first script: it runs when the engine starts, shows the script facilities one after
-- the other through engine.debug (log level 2) and then asks the engine to quit.

engine.debug("デモ: system_start")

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
