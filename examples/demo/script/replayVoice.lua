-- "replayVoice" (the menu's replay voice, F4): the current line's voices again.
if player and player.canBack() then
  demoDebug("replayVoice: line", tostring(player.getLine()))
  player.replayVoice()
end
