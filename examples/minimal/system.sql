-- The minimal game's system database: the screen's size, the window's title and the names of
-- the game's user folder (Documents/QEL/はじめてのゲーム), which also keep a second copy of this
-- game from starting while it runs. Text is converted to CP932 when the data folder is built
-- (scripts/make-minimal).
create table VariableTable (name TEXT, value, PRIMARY KEY (name));
insert into VariableTable values ('width', 800);
insert into VariableTable values ('height', 600);
insert into VariableTable values ('title', 'はじめてのゲーム');
insert into VariableTable values ('companyName', 'QEL');
insert into VariableTable values ('productName', 'はじめてのゲーム');
-- The stage's transitions: a fade of 300 ms for every kind of change (effectType 1 is EFFECT_FADE).
create table envUpdate (type INTEGER PRIMARY KEY, effectType INTEGER, time, param1, param2);
insert into envUpdate values (0, 1, 300, 0, 0);
-- The stage's other tables must exist, even empty: a game without pictures needs no rows.
-- examples/env-tables.sql says what each column means.
CREATE TABLE envVariable (name TEXT PRIMARY KEY, value);
CREATE TABLE envZorder (zorder INTEGER PRIMARY KEY, offset INTEGER);
CREATE TABLE envPosition (name TEXT PRIMARY KEY, type INTEGER, param);
CREATE TABLE envTime (id INTEGER PRIMARY KEY, name TEXT, postfix TEXT);
CREATE TABLE envStage (name TEXT PRIMARY KEY, background TEXT, foreground TEXT,
  crossPointX INTEGER, crossPointY INTEGER, originX INTEGER, originY INTEGER, grp TEXT);
CREATE TABLE envAction (name TEXT PRIMARY KEY, actionType INTEGER, type INTEGER, time INTEGER,
  param1 INTEGER, param2 INTEGER, param3 INTEGER);
CREATE TABLE envEmotion (name TEXT PRIMARY KEY, image TEXT, imageReverse TEXT, x INTEGER,
  y INTEGER, opacity INTEGER, actionName TEXT);
CREATE TABLE envSoundBase (prefix TEXT PRIMARY KEY, mode INTEGER, loopMode INTEGER);
CREATE TABLE envSound (name TEXT PRIMARY KEY, intro TEXT, loop TEXT, mode INTEGER,
  loopMode INTEGER, desc TEXT, title TEXT, disp INTEGER);
CREATE TABLE envCharacter (name TEXT PRIMARY KEY, voiceBase TEXT);
CREATE TABLE envCharacterBase (charName TEXT, baseId INTEGER, desc TEXT, filename TEXT,
  emoX INTEGER, emoY INTEGER, emoRev INTEGER, PRIMARY KEY (charName, baseId));
CREATE TABLE envCharacterPose (charName TEXT, name TEXT, baseId INTEGER, dressId INTEGER,
  PRIMARY KEY (charName, name));
CREATE TABLE envCharacterFace (charName TEXT, baseId INTEGER, name TEXT, faceId INTEGER,
  PRIMARY KEY (charName, baseId, name));
CREATE TABLE envCharacterPoseFace (charName, name, poseName, faceName, PRIMARY KEY (charName, name));
CREATE TABLE envCharacterYOffset (charName, zorder, yoffset, PRIMARY KEY (charName, zorder));
CREATE TABLE envLayerMode (id INTEGER PRIMARY KEY, name TEXT, dispMode INTEGER, clearMode BOOLEAN,
  x INTEGER, y INTEGER, offsetMode INTEGER, level, levelOffset, lock BOOLEAN);
CREATE TABLE envLayer (name TEXT PRIMARY KEY, mode INTEGER, grp TEXT, image TEXT, type INTEGER,
  opacity INTEGER, x INTEGER, y INTEGER, offsetMode INTEGER, level, levelOffset, lock BOOLEAN,
  desc TEXT, title TEXT, disp INTEGER);
CREATE TABLE envScene (name TEXT PRIMARY KEY, grp TEXT, scene INTEGER, scenes TEXT, desc TEXT,
  title TEXT, disp INTEGER);
CREATE TABLE envMovie (name TEXT PRIMARY KEY, grp TEXT, movie TEXT, desc TEXT, title TEXT,
  disp INTEGER);
