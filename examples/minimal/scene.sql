-- The minimal game's one scene: two unvoiced lines of the narrator, a choice whose answer is kept
-- in the player's variables (and so in a save), and a last line. scripts/make-minimal builds scene.db from it with scripts/make-scene-db, which creates
-- the tables first; these are only the rows.
INSERT INTO scene VALUES (1, 1, 'はじまり', 'ただ一つのシーン', NULL);
-- line types: 1 a talk (param: talkId), 3 a script, 6 a choice (param: choiceId).
INSERT INTO line VALUES
  (1, 0, 1, 1),
  (1, 1, 1, 2),
  (1, 2, 6, 1),
  (1, 3, 3, 'engine.debug("minimal: answer", player.answer);'),
  (1, 4, 1, 3);
-- An empty target: the narrator (the stage itself) speaks, with no name plate.
INSERT INTO talk VALUES
  (1, 1, '', '', 0, NULL, NULL),
  (1, 2, '', '', 0, NULL, NULL),
  (1, 3, '', '', 0, NULL, NULL);
INSERT INTO talkText VALUES
  (1, 1, 0, 'これは一番小さなゲームです。'),
  (1, 2, 0, 'どちらにしますか？'),
  (1, 3, 0, 'おしまい。');
-- Phrases are found through the voice rows, so an unvoiced talk has one too: number -1 (no voice)
-- over its phrases 0 to 0. Columns: sceneId, talkId, voiceIdx, startPhrase, endPhrase, volume,
-- len, number, filename.
INSERT INTO talkVoice VALUES
  (1, 1, 0, 0, 0, NULL, NULL, -1, NULL),
  (1, 2, 0, 0, 0, NULL, NULL, -1, NULL),
  (1, 3, 0, 0, 0, NULL, NULL, -1, NULL);
-- The choice's rows run a script each (nextNo NULL): player.NAME is a variable of the story,
-- saved with it. A script with a ";" is Lua text; without one it names a script file.
INSERT INTO choice VALUES
  (1, 1, 1, '右', NULL, 'player.answer = 1;', NULL),
  (1, 1, 2, '左', NULL, 'player.answer = 2;', NULL);
