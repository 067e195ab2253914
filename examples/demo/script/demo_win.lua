-- The message window the demo's scene speaks through, with its name plate and face, and the
-- select window its choice is made in (the global "selectWin", where the choice looks for it).
-- Until the stage's talks play the scene, this part speaks the scene's first words itself; the
-- plate's name and the face, which a speaking character sets, are put there by the script.
-- Loaded with require, which cannot wait: demoWin() is called by the start-up script.

local function pause(ms) delay(ms, function() end).wait() end

function demoWin()
  engine.debug("demo_win: message window")
  msgWin = engine.createObject("MessageWindow", 40, 420, 720, 160, 20, 28, 20, 28, 3)
  msgWin.setBackground(0x182848, 224)
  msgWin.setFrame("title_edge_h", "title_edge_v", "title_corner", "title_corner", "title_corner", "title_corner")
  local plate = engine.createObject("TextWindow", 40, 368, 220, 56, 14)
  plate.setBackground(0x30507C, 240)
  local face = engine.createObject("Layer", 640, 290, 120, 120)
  face.draw("face_win")
  msgWin.setNameFace(plate, face)
  plate.puts(0, 0, "ナレーター", 1)
  msgWin.show(true)
  plate.show(true)
  face.show(true)

  -- Written at the player's text speed (the script goes on when it is written); \c colours a
  -- word and \n starts a line.
  local c = msgWin.getContext()
  c.write("ここは\\c16768384デモの世界\\cです。\\nクリックで進みます。")
  pause(600)

  -- The display mode (F7, or the menu) hides the message windows and brings them back.
  engine.setDispMode(true)
  pause(400)
  engine.setDispMode(false)
  engine.debug("demo_win: shown again", tostring(msgWin.getShow()))
  pause(400)

  -- The scene's choice: the keys or the mouse move the highlight, Return or a click choose.
  -- The box stands behind the translucent background. Without a choice the first is taken.
  selectWin = engine.createObject("SelectWindow", 250, 160, 300, 100, 16, 16, 16, 16, 1,
                                  false, false, true, false)
  selectWin.setBackground(0x182848, 160)
  selectWin.setSelectCursor(0x5080C0, 200)
  selectWin.entrySelect(-1, -1, "先へ進む", 1)
  selectWin.entrySelect(-1, -1, "もう一度", 2)
  local chosen
  selectWin.addScript("select", function(param, value) chosen = value end)
  selectWin.addScript("cancel", function() chosen = 0 end)
  selectWin.show(true)
  selectWin.getFocus()
  selectWin.selectDown()
  local waited = 0
  while not chosen and waited < 2000 do
    pause(100)
    waited = waited + 100
  end
  chosen = chosen or selectWin.getSelectedParam()
  engine.debug("demo_win: chosen", chosen)
  selectWin.show(false)
  selectWin.clear()

  c.write("おしまい。", false, true)
  pause(600)
  msgWin.show(false)
  msgWin.clear()
end
