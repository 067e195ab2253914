-- The stage: the "school" stage of the stage tables in system.db by day, then in the evening;
-- each change reaches the screen through the stage's update transition, which the script waits for.
-- Loaded with require, which cannot wait: demoEnv() is called by the start-up script.

function demoEnv()
  local stage = engine.createObject("Environment", "narrator")
  stage.setStage("school")
  stage.change()
  stage.update()
  engine.debug("demo_env: stage", stage.getStageName())
  delay(1500, function() end).wait()
  stage.setTime("evening")
  stage.change()
  stage.update()
  engine.debug("demo_env: evening", stage.getNewStageFilename("bg_school"))
  delay(1500, function() end).wait()
end
