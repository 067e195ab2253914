-- The demo's story: the rows of its scene database (scripts/make-demo builds it with
-- scripts/make-scene-db, which creates the tables first). Text is converted to CP932.
INSERT INTO AtomTable VALUES (0, 'update'), (1, '更新'), (2, 'waitCamera'), (3, 'カメラ待ち'),
  (4, ''), (5, 'engine'), (6, 'setUserVariable');

INSERT INTO scene VALUES (1, 1, '序章', 'デモの始まり', NULL), (2, 2, '終章', NULL, 1);

-- Scene 1: a comment and a method-code line (select "engine"; setUserVariable("visited", 1);
-- end of target), two talks, a choice; scene 2: one talk.
INSERT INTO line VALUES
  (1, 0, 0, 'デモのシーン'),
  (1, 0, 2, X'40000000058200000006037669736974656400020000000100'),
  (1, 1, 1, 1),
  (1, 2, 1, 2),
  (1, 3, 6, 1),
  (2, 0, 1, 1);

INSERT INTO talk VALUES (1, 1, '', 'ナレーター', 0, NULL, NULL), (1, 2, '', NULL, 0, NULL, NULL),
  (2, 1, '', NULL, 0, NULL, NULL);
INSERT INTO talkText VALUES (1, 1, 0, 'ここはデモの世界です。'), (1, 1, 1, 'クリックで進みます。'),
  (1, 2, 0, 'どうしますか？'), (2, 1, 0, 'おしまい。');
INSERT INTO talkVoice VALUES (1, 1, 0, 0, 1, NULL, NULL, -1, NULL), (1, 2, 0, 0, 0, NULL, NULL, -1, NULL),
  (2, 1, 0, 0, 0, NULL, NULL, -1, NULL);
INSERT INTO choice VALUES (1, 1, 1, '先へ進む', 2, NULL, NULL),
  (1, 1, 2, 'もう一度', 1, NULL, NULL);

-- Two endings: "もう一度" leads to an ending of its own (scene 3) instead of back to the start.
INSERT INTO scene VALUES (3, 3, '別の結末', NULL, 1);
INSERT INTO line VALUES (3, 0, 1, 1);
INSERT INTO talk VALUES (3, 1, '', NULL, 0, NULL, NULL);
INSERT INTO talkText VALUES (3, 1, 0, 'もう一つのおしまい。');
INSERT INTO talkVoice VALUES (3, 1, 0, 0, 0, NULL, NULL, -1, NULL);
UPDATE choice SET nextNo = 3 WHERE sceneId = 1 AND choiceId = 1 AND no = 2;
-- Both endings end the story: each branches to a number no scene has.
INSERT INTO line VALUES (2, 1, 5, 1), (3, 1, 5, 1);
INSERT INTO next VALUES (2, 1, 99, NULL), (3, 1, 99, NULL);
