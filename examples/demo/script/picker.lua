-- A framed column of buttons with their labels, the screen the title and the save slots are made
-- of. The mouse or the keys (up, down, return) choose; Escape or the right button cancel.
-- pick() waits for a choice and answers the number of the button, or nil on a cancel or when
-- `timeout` milliseconds (when given) pass without one. Disabled buttons are shown dimmed and
-- skipped by the keys.
-- Loaded with require, which cannot wait: the functions wait when called.

local function pause(ms) delay(ms, function() end).wait() end

-- p: x, y, width, heading (text), items ({label, enabled}), timeout (ms, optional),
-- style (the Image rows "<style>_normal", "_enter", "_press"; "btn" when not given, 200 x 56;
-- "slot" is 300 x 56), level (of the window, 20 when not given; its band and labels stand 2 and 5
-- nearer), onShow (called once everything is shown, optional).
function pick(p)
  local n = #p.items
  local style = p.style or "btn"
  local gap, bw = 72, style == "slot" and 300 or 200
  local height = 96 + n * gap
  local level = p.level or 20
  local win = engine.createObject("Window", p.x, p.y, p.width, height, level)
  win.setBackground(0x283C64, 235)
  win.setFrame("title_edge_h", "title_edge_v", "title_corner", "title_corner", "title_corner", "title_corner")
  local bandWidth = 260  -- the "title_band" picture's (system.sql), centred over the heading
  local band = engine.createObject("Layer", p.x + (p.width - bandWidth) / 2, p.y + 20, bandWidth, 40)
  band.draw("title_band")
  band.setLevel(level - 2, 0)
  local bx = p.x + (p.width - bw) / 2
  local buttons = {}
  for i = 1, n do
    buttons[i] = engine.createObject("Button", bx, p.y + 80 + (i - 1) * gap, 0, i, style .. "_normal", style .. "_enter", style .. "_press")
    win.entryButton(buttons[i])
    if p.items[i].enabled == false then buttons[i].disable() end
  end
  -- The text layer keeps a margin of 24 pixels round its text: it starts that far up and left.
  local labels = engine.createObject("TextLayer", p.x - 24, p.y - 24, p.width + 48, height + 48, 24)
  labels.setLevel(level - 5, 0)
  labels.setFont("ＭＳ ゴシック", 0)
  labels.setFontColor(0x102040, 0x000000)
  labels.puts(p.width / 2 - string.len(p.heading) * 6, 28, p.heading)
  for i = 1, n do
    local label = p.items[i].label
    labels.setFontColor(p.items[i].enabled == false and 0x8090A0 or 0xFFFFFF, 0x000000)
    labels.puts(p.width / 2 - string.len(label) * 6, 80 + (i - 1) * gap + 16, label)
  end

  local order = {}  -- the enabled buttons, in the order the keys walk them
  for i = 1, n do if p.items[i].enabled ~= false then order[#order + 1] = i end end
  local selected, chosen, cancelled = 0, nil, false
  local function selectButton(k)
    selected = k
    for i = 1, n do buttons[i].select(k) end
  end
  local function step(by)
    if #order == 0 then return end
    local at = 0
    for k = 1, #order do if order[k] == selected then at = k end end
    if at == 0 then at = by > 0 and 0 or 1 end
    selectButton(order[(at - 1 + by) % #order + 1])
  end
  win.addEventScript(COMMAND, function(name, param)
    if name == "enter" and param ~= selected then selectButton(param) end
    -- A push button also releases when the pointer leaves it pressed: only a release over it chooses.
    if name == "release" and buttons[param] and buttons[param].getEnter() then chosen = param end
  end)
  win.addEventScript(MOUSE_RELEASE, function(button) if button == MOUSE_RIGHT then cancelled = true end end)
  win.addScript(KEY_DOWN, function() step(1) end)
  win.addScript(KEY_UP, function() step(-1) end)
  win.addScript(KEY_ESCAPE, function() cancelled = true end)
  win.addScript(KEY_RETURN, function() for i = 1, n do buttons[i].submit() end end)
  win.show(true)
  band.show(true)
  labels.show(true)
  win.getFocus()
  if p.onShow then p.onShow() end
  local waited = 0
  while not chosen and not cancelled and (not p.timeout or waited < p.timeout) do
    pause(50)
    waited = waited + 50
  end
  win.show(false)
  band.show(false)
  labels.show(false)
  win.clearScript()
  return chosen
end
