-- Music and a sound effect beside the rest of the demo. The music is an intro followed by a
-- looping part on the music mode, faded in; the effect, on the effects mode, rings four times,
-- from the left and from the right, each time waiting for its end. The files are made by
-- scripts/make-demo from generated tones; the modes come from system.db's soundMode table.

local music = engine.createObject("SoundTrack", 1, "music")
music.playChain("demo_intro", "demo_loop", true, 1500)
engine.debug("sound: music playing")

local effect = engine.createObject("SoundTrack", 2, "effect")
for i = 1, 4 do
  delay(1200, function() end).wait()
  effect.setPan(i % 2 == 1 and 40 or 216)
  effect.play("demo_ping")
  effect.wait()
end
engine.debug("sound: effect rang")

-- The music grows quieter and swings slowly from side to side until the demo ends.
music.setFade(120, 2000)
music.autoPan(true, 80, 3000, 176, 3000)
