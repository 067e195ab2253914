-- Layer animations and weather: snow from the WeatherInit table of system.db falls over the
-- screen while a box flies across in an arc, turns once and swells, hops, and fades out; each
-- step waits for the box's modules to end.
-- Loaded with require, which cannot wait: demoAnim() is called by the start-up script.

function demoAnim()
  engine.debug("demo_anim: snow")
  local snow = engine.createObject("Weather", "snow")
  snow.show(true)
  -- The flakes start above the screen: give them a few seconds to fill it.
  delay(4000, function() end).wait()
  local box = engine.createObject("Layer", 120, 260, 80, 80)
  box.draw(0xE0A040, 255, true)
  box.setLevel(5, 0)
  box.show(true)
  box.move(MOVE_PARABOLA, 1200, 360, 140)
  box.rotate(ROTATE_TO, 1200, 360)
  box.zoom(ZOOM_HEARTBEAT, 1200, 150)
  box.wait()
  engine.debug("demo_anim: the box landed at", box.getX(), box.getY())
  box.action(ACTION_JUMPONCE, 0, 40, 600)
  box.wait()
  box.setOpacity(0, 500)
  box.wait()
  engine.debug("demo_anim: faded, snow running", tostring(snow.getShow()))
  box.show(false)
  snow.show(false)
end
