-- ステージの表 (system.db)。エンジンはこの表を作らない。ゲームの system.db が持ち、
-- scripts/make-demo はこの定義の後に行を入れる (examples/env-tables.sql に各列の説明と例)。

-- 名前で引くステージの値 (originZ, crossPointZ, back, fore, border, weather, topBorder ...)
CREATE TABLE envVariable (name TEXT, value, PRIMARY KEY (name));

-- 更新種別 0-7 ごとの画面切り替え。列の順に読む
CREATE TABLE envUpdate (type INTEGER, effectType INTEGER, time, param1, param2, PRIMARY KEY (type));

-- キャラクターの立つ奥行き (百分率) とその奥行きの縦のずれ
CREATE TABLE envZorder (zorder INTEGER, offset INTEGER, PRIMARY KEY (zorder));

-- 位置の名前 (type 1: 横位置, 2: 奥行き, 0: 舞台の状態)
CREATE TABLE envPosition (name TEXT, type INTEGER, param, PRIMARY KEY (name));

-- 時間帯。id の順に読み、最初の行が既定
CREATE TABLE envTime (id, name TEXT, postfix TEXT, PRIMARY KEY (id));

-- 舞台: 背景と前景の画像名、消失点と原点 (NULL は envVariable の値)
CREATE TABLE envStage (name TEXT, background TEXT, foreground TEXT, crossPointX INTEGER, crossPointY INTEGER,
  originX INTEGER, originY INTEGER, grp TEXT, PRIMARY KEY (name));

-- 名前付きのアクション
CREATE TABLE envAction (name TEXT, actionType INTEGER, type INTEGER, time INTEGER, param1 INTEGER,
  param2 INTEGER, param3 INTEGER, PRIMARY KEY (name));

-- エモーション
CREATE TABLE envEmotion (name TEXT, image TEXT, imageReverse TEXT, x INTEGER, y INTEGER, opacity INTEGER,
  actionName TEXT, PRIMARY KEY (name));

-- 名前の先頭で引く音
CREATE TABLE envSoundBase (prefix TEXT, mode INTEGER, loopMode INTEGER, PRIMARY KEY (prefix));

-- 名前付きの音
CREATE TABLE envSound (name TEXT, intro TEXT, loop TEXT, mode INTEGER, loopMode INTEGER, desc TEXT, title TEXT,
  disp INTEGER, PRIMARY KEY (name));

-- キャラクターと音声ファイル名の先頭
CREATE TABLE envCharacter (name TEXT, voiceBase TEXT, PRIMARY KEY (name));

-- キャラクターの体
CREATE TABLE envCharacterBase (charName TEXT, baseId INTEGER, desc TEXT, filename TEXT, emoX INTEGER,
  emoY INTEGER, emoRev INTEGER, PRIMARY KEY (charName, baseId));

-- ポーズ
CREATE TABLE envCharacterPose (charName TEXT, name TEXT, baseId INTEGER, dressId INTEGER,
  PRIMARY KEY (charName, name));

-- 表情
CREATE TABLE envCharacterFace (charName TEXT, baseId INTEGER, name TEXT, faceId INTEGER,
  PRIMARY KEY (charName, baseId, name));

-- ポーズと表情の組
CREATE TABLE envCharacterPoseFace (charName, name, poseName, faceName, PRIMARY KEY (charName, name));

-- 奥行きごとの縦のずれ
CREATE TABLE envCharacterYOffset (charName, zorder, yoffset, PRIMARY KEY (charName, zorder));

-- レイヤーの種類ごとの既定値
CREATE TABLE envLayerMode (id INTEGER, name TEXT, dispMode INTEGER, clearMode BOOLEAN, x INTEGER, y INTEGER,
  offsetMode INTEGER, level, levelOffset, lock BOOLEAN, PRIMARY KEY (id));

-- 名前付きのレイヤー
CREATE TABLE envLayer (name TEXT, mode INTEGER, grp TEXT, image TEXT, type INTEGER, opacity INTEGER, x INTEGER,
  y INTEGER, offsetMode INTEGER, level, levelOffset, lock BOOLEAN, desc TEXT, title TEXT, disp INTEGER,
  PRIMARY KEY (name));

-- ゲームのスクリプトだけが読む一覧
CREATE TABLE envScene (name TEXT, grp TEXT, scene INTEGER, scenes TEXT, desc TEXT, title TEXT, disp INTEGER,
  PRIMARY KEY (name));
CREATE TABLE envMovie (name TEXT, grp TEXT, movie TEXT, desc TEXT, title TEXT, disp INTEGER, PRIMARY KEY (name));
