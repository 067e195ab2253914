-- The demo game's story: the rows of its scene database (scripts/make-demo builds it with
-- scripts/make-scene-db, which creates the tables first). Text is converted to CP932.
-- Script lines (text with a ";" or a line break, else it names a script) call the stage helpers
-- of script/story.lua; they run while a load seeks too, so the stage is rebuilt up to the saved
-- line. Talks name their speaker (a character of the stage
-- tables) and their voice by number: "<voiceBase><6-digit number>.ogg" in voice.axr.

INSERT INTO scene VALUES
  (1, 1, '放課後', '学校で二人が出会う', NULL),
  (2, 2, '雪の公園', '一つめの結末', 1),
  (3, 3, '雨の教室', '二つめの結末', 1);

-- Scene 1: the school by day; mika comes in, then ky; evening falls; the choice, with a script
-- not run while a load seeks (the choice of the saved line is shown anew) that shows it in the
-- message window on its first answer (demoChoice).
INSERT INTO line VALUES
  (1, 0, 0, '放課後の学校'),
  (1, 1, 3, 'demoStage("school", "day");'),
  (1, 2, 3, 'demoCharacter("mika", "left", "normal", "plain");'),
  (1, 3, 1, 1),
  (1, 4, 3, 'demoCharacter("ky", "right", "normal", "smile");'),
  (1, 5, 1, 2),
  (1, 6, 3, 'demoStage(nil, "evening"); demoCharacter("mika", nil, nil, "smile");'),
  (1, 7, 1, 3),
  (1, 8, 1, 4),
  (1, 9, 6, 1),
  (1, 9, 4, 'demoChoice();');
INSERT INTO talk VALUES
  (1, 1, 'mika', 'ミカ', 0, NULL, NULL),
  (1, 2, 'ky', 'ケイ', 0, NULL, NULL),
  (1, 3, 'mika', 'ミカ', 0, NULL, NULL),
  (1, 4, 'ky', 'ケイ', 0, NULL, NULL);
INSERT INTO talkText VALUES
  (1, 1, 0, '放課後の学校は、静かだね。'),
  (1, 2, 0, 'やあ、ミカ。'), (1, 2, 1, 'まだ残ってたの？'),
  (1, 3, 0, 'うん。\c16768384夕方\cになっちゃった。'),
  (1, 4, 0, 'これから、どうする？');
INSERT INTO talkVoice VALUES
  (1, 1, 0, 0, 0, NULL, NULL, 1, NULL),
  (1, 2, 0, 0, 1, NULL, NULL, 1, NULL),
  (1, 3, 0, 0, 0, NULL, NULL, 2, NULL),
  (1, 4, 0, 0, 0, NULL, NULL, 2, NULL);
INSERT INTO choice VALUES
  (1, 1, 1, '公園へ行く', 2, NULL, NULL),
  (1, 1, 2, '教室に残る', 3, NULL, NULL);

-- Scene 2, the first ending: the park at night under snow. Its last line ends the story: a script
-- (not run while a load seeks) stops the player, which would otherwise go on to scene 3, the
-- next by number.
INSERT INTO line VALUES
  (2, 0, 3, 'demoStage("park", "night", "snow"); demoCharacter("mika", "left", "casual", "smile");'),
  (2, 1, 1, 1),
  (2, 2, 3, 'demoCharacter("ky", nil, nil, "surprised");'),
  (2, 3, 1, 2),
  (2, 4, 3, 'demoCharacter("mika", "center", "casual", "smile"); demoCharacter("ky", "off");'),
  (2, 5, 1, 3),
  (2, 6, 4, 'player.stop();');
INSERT INTO talk VALUES
  (2, 1, 'mika', 'ミカ', 0, NULL, NULL),
  (2, 2, 'ky', 'ケイ', 0, NULL, NULL),
  (2, 3, 'mika', 'ミカ', 0, NULL, NULL);
INSERT INTO talkText VALUES
  (2, 1, 0, '公園に着いたよ。'),
  (2, 2, 0, 'わあ、雪だ。きれいだね。'),
  (2, 3, 0, 'また明日ね。');
INSERT INTO talkVoice VALUES
  (2, 1, 0, 0, 0, NULL, NULL, 3, NULL),
  (2, 2, 0, 0, 0, NULL, NULL, 3, NULL),
  (2, 3, 0, 0, 0, NULL, NULL, 4, NULL);

-- Scene 3, the second ending: the room in the evening, rain outside; its last line, too, stops the
-- player.
INSERT INTO line VALUES
  (3, 0, 3, 'demoSound("door"); demoStage("room", "evening", "rain"); demoCharacter("ky", "center", nil, "surprised"); demoCharacter("mika", "off");'),
  (3, 1, 1, 1),
  (3, 2, 3, 'demoCharacter("mika", "left", "normal", "angry", "sweat"); demoCharacter("ky", "right", nil, "plain");'),
  (3, 3, 1, 2),
  (3, 4, 4, 'player.stop();');
INSERT INTO talk VALUES
  (3, 1, 'ky', 'ケイ', 0, NULL, NULL),
  (3, 2, 'mika', 'ミカ', 0, NULL, NULL);
INSERT INTO talkText VALUES
  (3, 1, 0, '雨が降ってきた。'),
  (3, 2, 0, 'もう少し、ここにいよう。');
INSERT INTO talkVoice VALUES
  (3, 1, 0, 0, 0, NULL, NULL, 4, NULL),
  (3, 2, 0, 0, 0, NULL, NULL, 5, NULL);
