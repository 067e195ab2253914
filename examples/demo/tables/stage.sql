-- The demo game's stage rows, added to the reference rows of examples/env-tables.sql in system.db
-- (scripts/make-demo). Text is converted to CP932.

-- The second character: ky, one body and dress, three faces.
INSERT INTO envCharacterBase VALUES ('ky', 0, 'uniform', 'ky', 0, 420, 0);
INSERT INTO envCharacterPose VALUES ('ky', 'normal', 0, 1);
INSERT INTO envCharacterFace VALUES ('ky', 0, 'plain', 0), ('ky', 0, 'smile', 3),
  ('ky', 0, 'surprised', 5);

-- The park of the first ending; the school and the room come from the reference.
INSERT INTO envStage VALUES ('park', 'bg_park', NULL, NULL, NULL, NULL, NULL, 'main');

-- Rain for the second ending: streaks falling fast and a little to the left, coming round.
INSERT INTO WeatherInit VALUES ('rain', 0, 'rain', 0, 70, -30, 600, 0, 100, 1, 90);

-- The story's music: one looping part, on the music mode.
INSERT INTO envSound VALUES ('story', 'story_loop', NULL, 1, 1, 'story theme', NULL, 0);
