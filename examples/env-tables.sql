-- The stage tables of "system.db": a reference for game authors, with a small working sample.
--
-- The stage ("Environment" in scripts) is configured entirely from the tables below, whose names
-- begin with "env". The engine never creates them: the game's system.db must already hold them.
-- Their definitions are the engine's schema, resources/env.sql (the executable carries the same
-- text); this file explains every column and fills the tables with a few rows. Load both into a
-- system database with
--     cat resources/env.sql examples/env-tables.sql | iconv -f UTF-8 -t CP932 | sqlite3 system.db
-- (text in the database is CP932, the engine's encoding; this file itself is plain ASCII).
--
-- Reading rules that hold for every table:
-- * Column order matters for envUpdate, which is read by position.
-- * A NULL integer reads as 0 and a NULL text as "", unless a column says otherwise.
-- * Columns the schema gives no type (envVariable.value, envUpdate.time/param1/param2,
--   envPosition.param, envTime.id, envLayerMode.level/levelOffset, envLayer.level/levelOffset,
--   and those of envCharacterPoseFace and envCharacterYOffset) keep the storage class the author
--   writes. That matters for "level": a TEXT level names an envVariable.
-- * A row the engine cannot use (a text where a number belongs, an index outside its range, a
--   layer whose mode does not exist) is written to the log with its table and key, and skipped;
--   the rest of the stage is set up as usual.
-- * The tables are read when the Environment object is created; the scripts can read any of them
--   again at run time (initStage, initTime, initSound, ... and initAll).
-- * Columns marked "scripts only" and the tables envScene and envMovie are never read by the
--   engine; they are there for the game's own scripts, which may query the database themselves.
--
-- Depth. Stage depths are layer levels (a lower level is nearer the viewer). Many settings give a
-- depth as a percentage p of the size at that depth (100 = the origin plane, 0 = the vanishing
-- point), which becomes
--     z(p) = crossPointZ + originZ - crossPointZ * p / 100        (the division truncates)
-- With the defaults (crossPointZ 400, originZ 200): z(100) = 200, z(80) = 280, z(37) = 452.

-- envVariable: the stage's numbers and border images by name. A missing row, or a NULL value,
-- gives the default in brackets.
--   originX [0], originY [-(screen height / 2)]: the origin of stage coordinates
--   originZ [200]: the depth of the origin plane
--   originYoff [0]: extra screen y per depth percent, added to every envZorder offset
--   crossPointX [0], crossPointY [0]: the vanishing point
--   crossPointZ [400]: distance from the origin plane to the vanishing point (0 is refused: the
--     default is used and the log says so)
--   back [37], fore [80]: percentages of the background and foreground depths
--   border [90]: percentage of the depth of the top and bottom border layers
--   weather [115]: percentage of the default weather depth
--   topBorder [""], bottomBorder [""]: images of the border layers (empty: a dark band)
-- Any other name may hold a percentage that an envLayerMode or envLayer row names as its level.
INSERT INTO envVariable VALUES ('originZ', 200), ('crossPointZ', 400), ('originY', -300),
  ('originYoff', 0), ('back', 37), ('fore', 80), ('border', 90), ('weather', 115),
  ('topBorder', ''), ('bottomBorder', ''), ('sky', 36);

-- envUpdate: the screen transition of each update type.
--   type: 0 the default (also used by a row whose effectType is 0), 1 a character appears or
--     leaves, 2 a character's depth or pose changes and env layers, 3 other character changes,
--     4 the stage's own change, 6 the message window shown, 7 the message window hidden (5 is not
--     used by the engine). Types outside 0..7 are refused.
--   effectType: an EFFECT_* number.
--   time: the duration in ms (0 or less: the display's default of 1000 ms).
--   param1, param2: the transition's first two parameters. Both are always passed, so a NULL is 0
--     and the transition's own defaults never apply.
-- A type without a row keeps {effect 0, time -1, no parameters}.
INSERT INTO envUpdate VALUES (0, 1, 500, 0, 0), (1, 1, 300, 0, 0), (2, 1, 300, 0, 0),
  (3, 1, 200, 0, 0), (4, 22, 800, 16, 0), (6, 1, 150, 0, 0), (7, 1, 150, 0, 0);

-- envZorder: the depths characters stand at, read in ascending zorder.
--   zorder: a percentage p (see Depth); two percentages that give the same depth share one row.
--   offset: screen y added at that depth (plus originYoff * p / 100).
-- The row's index (0 = the farthest, i.e. the smallest zorder) is the depth number in character
-- image names ("<file>_<depth>_<dress>_<face>") and the param of depth positions in envPosition.
INSERT INTO envZorder VALUES (60, 0), (80, 0), (100, 0);

-- envPosition: named character positions.
--   type 0, the stage state: param 0 on stage, 1 the face in the message window only, 2 off stage
--   type 1, the x: param = stage x in pixels at the origin plane (0 = the centre)
--   type 2, the depth: param = the index of an envZorder row
-- Rows are read as they stand and judged when a character takes the position: another type
-- changes nothing, and a depth index without an envZorder row changes nothing until a script
-- adds that row (addZorder).
INSERT INTO envPosition VALUES ('left', 1, -200), ('center', 1, 0), ('right', 1, 200),
  ('far', 2, 0), ('mid', 2, 1), ('near', 2, 2), ('faceonly', 0, 1), ('off', 0, 2);

-- envTime: the times of day, in id order; the first one is the fallback.
--   name: the script name; postfix: appended to stage image names ("bg_school" + "_e").
INSERT INTO envTime VALUES (1, 'day', '_d'), (2, 'evening', '_e'), (3, 'night', '_n');

-- envStage: the stages.
--   background, foreground: image base names (the time postfix is added; the image is looked for
--     under cg/ as .png, then .zaw, and with the first time's postfix when the current one has no
--     file). NULL: no such layer. The background lies at z(back), the foreground at z(fore). A
--     picture found under neither name leaves that layer out; the log names the stage and the files
--     and folders tried.
--   crossPointX, crossPointY, originX, originY: this stage's vanishing point and origin; NULL uses
--     the envVariable of the same name (so the value 9999 cannot be given).
--   grp: scripts only.
INSERT INTO envStage VALUES ('school', 'bg_school', NULL, NULL, NULL, NULL, NULL, 'main'),
  ('room', 'bg_room', 'fg_room_desk', 100, NULL, NULL, NULL, 'main');

-- envAction: named layer animations (setAction in scripts and scenes, and emotion marks).
--   actionType: the kind, 0 move, 1 action, 2 rotate, 3 zoom, 4 mode, 5 effect (others refused)
--   type: the animation of that kind (MOVE_*, ACTION_*, ROTATE_*, ZOOM_*, MODE_*)
--   time: the standard duration in ms (0: endless)
--   param1..param3: the animation's parameters (for a move: the target x, y and the peak time)
INSERT INTO envAction VALUES ('jump', 1, 2, 400, 20, 400, 0), ('shake', 1, 0, 500, 8, 0, 0),
  ('fall8', 1, 5, 300, 8, 300, 0);

-- envEmotion: emotion marks shown beside a character.
--   image, imageReverse: image names (cg/ files or Image rows); the reverse image is used for
--     character bases with emoRev. A missing image is reported once when the table is read.
--   x, y: offset from the base's emotion point, y upward
--   opacity: percent (NULL: 100)
--   actionName: an envAction row that animates the mark; when its time is above 0 the mark hides
--     at its end.
INSERT INTO envEmotion VALUES ('sweat', 'emo_sweat', 'emo_sweat_r', 10, 20, NULL, 'fall8');

-- envSoundBase: sounds by name prefix. A sound name that starts with the prefix (any letter
-- case) plays the file named by the sound name itself.
--   prefix: two prefixes of which one begins the other ("se_" and "SE_HIT") are one entry: the
--     later row's values replace the earlier's. An empty or NULL prefix is refused.
--   mode: a soundMode id; loopMode: not 0 means the sound loops.
INSERT INTO envSoundBase VALUES ('se_', 2, 0), ('bgm_', 1, 1);

-- envSound: named sounds (names match exactly, letter case included).
--   intro, loop: file base names in the mode's folder (".ogg" is added); loop NULL: none, and a
--     looping sound without a loop file repeats its intro
--   mode: a soundMode id; loopMode: not 0 means the sound loops
--   title: not NULL means that playing the sound records it as heard
--   desc, disp: scripts only
INSERT INTO envSound VALUES ('theme', 'theme_intro', 'theme_loop', 1, 1, 'title theme', 'Theme', 1),
  ('door', 'se_door', NULL, 2, 0, NULL, NULL, 0);

-- envCharacter: the characters, made when a script or scene first names them.
--   voiceBase: the voice file prefix: voices are "<voiceBase><6-digit number>.ogg" in the folder of
--     soundMode 9999, and the player's switch for them is the user setting "voice_<voiceBase>".
INSERT INTO envCharacter VALUES ('mika', 'mika'), ('ky', 'ky');

-- envCharacterBase: a character's bodies.
--   baseId: the body number; filename: the image name prefix
--   emoX, emoY: the emotion point from the body's bottom centre, y upward
--   emoRev: not 0 means the emotion mark is mirrored (imageReverse, -x)
--   desc: scripts only
INSERT INTO envCharacterBase VALUES ('mika', 0, 'uniform', 'mika', 0, 420, 0);

-- envCharacterPose: poses; dressId is the second number of the image name. Poses are numbered
-- in the order of baseId, then dressId.
INSERT INTO envCharacterPose VALUES ('mika', 'normal', 0, 1), ('mika', 'casual', 0, 2);

-- envCharacterFace: faces; baseId 0 applies to every base; faceId is the third number of the
-- image name (0: no face image).
INSERT INTO envCharacterFace VALUES ('mika', 0, 'plain', 0), ('mika', 0, 'smile', 3),
  ('mika', 0, 'angry', 4);

-- envCharacterPoseFace: one name that selects a pose and a face at once.
INSERT INTO envCharacterPoseFace VALUES ('mika', 'happy', 'casual', 'smile');

-- envCharacterYOffset: extra screen y of a character at a depth. zorder is an envZorder row
-- index (not a percentage); an entry at the depth of originZ shifts the character everywhere else.
INSERT INTO envCharacterYOffset VALUES ('mika', 0, -20);

-- envLayerMode: defaults for groups of env layers.
--   dispMode: 0 several may show; 1 showing one hides the others of dispMode 1
--   clearMode: 0 removed on a reset only; 1 also removed when the stage or time changes
--   x, y: stage coordinates (an unlocked layer shows at x + width/2, y + height/2 of the screen)
--   offsetMode: the anchor, 0..8 (NULL: 8, the centre; others refused)
--   level: INTEGER a depth; TEXT the name of an envVariable holding a percentage (missing: 140%);
--     NULL 0
--   levelOffset: added to the depth
--   lock: not 0 means the layer follows the perspective and the camera
--   name: scripts only
INSERT INTO envLayerMode VALUES (1, 'cutin', 1, 1, 0, 0, NULL, 'fore', 0, 0),
  (2, 'sky', 0, 0, 0, -100, 8, 'back', 1, 1);

-- envLayer: named stage layers, made when a script or scene first names them.
--   mode: an envLayerMode id; a row without its mode never becomes a layer (and is reported)
--   image: the image name; type: LAYERTYPE_* blend type (NULL: 0); opacity: percent (NULL: 100)
--   x, y, offsetMode, levelOffset, lock: NULL takes the mode's value
--   level: INTEGER a depth, TEXT an envVariable percentage, NULL the mode's depth
--   title: not NULL means the image is recorded as seen when the layer is first made
--   grp, desc, disp: scripts only
INSERT INTO envLayer VALUES
  ('flash', 1, 'fx', 'white', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 0),
  ('cloud', 2, 'fx', 'cloud01', 1, 80, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 'Clouds', 1),
  ('moon', 2, 'fx', 'moon', NULL, NULL, 120, NULL, 4, 'sky', 2, 0, NULL, NULL, 1);

-- envScene, envMovie: scene and movie lists for the game's own menus; never read by the engine
-- (no sample rows).
