-- シーンデータベースの定義。エンジンはこの表を作らない(予約アトムを足すだけ)。
-- scripts/make-scene-db がこの定義の後に作者の SQL を流してシーンデータベースを作る。

-- アトム: メソッドコードの名前と番号の対応
CREATE TABLE AtomTable (
  atom INTEGER PRIMARY KEY, -- アトム番号
  name TEXT -- 名前
);
CREATE INDEX AtomName ON AtomTable (name);

-- シーン
CREATE TABLE scene (
  sceneId INTEGER PRIMARY KEY, -- シーンID
  number INTEGER, -- 再生順の番号
  title TEXT, -- タイトル
  memo TEXT, -- メモ
  prevNo INTEGER -- 先に再生するシーンの番号 (NULL = なし)
);
CREATE INDEX sceneNumber ON scene (number);

-- 行: 一つの行に複数の項目が並ぶ
CREATE TABLE line (
  sceneId INTEGER, -- シーンID
  lineNo INTEGER, -- 行番号
  type INTEGER, -- 種別 (0 コメント, 1 会話, 2 メソッドコード, 3 スクリプト, 4 シーク中以外のスクリプト, 5 分岐, 6 選択肢)
  param -- 種別ごとの値
);
CREATE INDEX lineIdx ON line (sceneId, lineNo);

-- 会話
CREATE TABLE talk (
  sceneId INTEGER, -- シーンID
  talkId INTEGER, -- 会話ID
  target TEXT, -- 話すオブジェクトの名前
  name TEXT, -- 表示名
  flag, -- 動作フラグ (改行制御)
  waitMul REAL, -- 待ち時間の倍率 (未使用)
  waitAdd INTEGER, -- オートの待ち時間に足すミリ秒
  PRIMARY KEY (sceneId, talkId)
);

-- 会話の文章: 一句ごとに一行
CREATE TABLE talkText (
  sceneId INTEGER, -- シーンID
  talkId INTEGER, -- 会話ID
  phrase INTEGER, -- 句番号
  text TEXT, -- 文章
  PRIMARY KEY (sceneId, talkId, phrase)
);

-- 句で実行するメソッドコード
CREATE TABLE talkCode (
  sceneId INTEGER, -- シーンID
  talkId INTEGER, -- 会話ID
  phrase INTEGER, -- 句番号
  code, -- メソッドコード
  PRIMARY KEY (sceneId, talkId, phrase)
);

-- 会話の音声
CREATE TABLE talkVoice (
  sceneId INTEGER, -- シーンID
  talkId INTEGER, -- 会話ID
  voiceIdx INTEGER, -- 音声番号
  startPhrase INTEGER, -- 最初の句
  endPhrase INTEGER, -- 最後の句
  volume INTEGER, -- フェード補正 (NULL = 指定なし)
  len INTEGER, -- 再生時間ミリ秒 (NULL = ファイルから)
  number INTEGER, -- 音声ファイルの番号
  filename TEXT, -- 音声ファイル名
  PRIMARY KEY (sceneId, talkId, voiceIdx)
);

-- 音声の中の句のタイミング (句は音声の中の番号)
CREATE TABLE talkTime (
  sceneId INTEGER, -- シーンID
  talkId INTEGER, -- 会話ID
  voiceIdx INTEGER, -- 音声番号
  startPhrase INTEGER, -- 最初の句
  endPhrase INTEGER, -- 最後の句
  startTime INTEGER, -- 開始時刻ミリ秒
  dispTime INTEGER, -- 表示時間ミリ秒
  speed INTEGER, -- 相対速度 %
  PRIMARY KEY (sceneId, talkId, voiceIdx, startPhrase)
);

-- 分岐: eval (Lua) が NULL か真のとき nextNo のシーンへ
CREATE TABLE next (
  sceneId INTEGER, -- シーンID
  nextId INTEGER, -- 分岐ID
  nextNo INTEGER, -- 次のシーンの番号
  eval TEXT, -- 条件
  PRIMARY KEY (sceneId, nextId)
);

-- 選択肢
CREATE TABLE choice (
  sceneId INTEGER, -- シーンID
  choiceId INTEGER, -- 選択肢ID
  no INTEGER, -- 表示順
  text TEXT, -- 文章
  nextNo INTEGER, -- 次のシーンの番号
  script TEXT, -- nextNo が NULL のとき実行するスクリプト
  eval TEXT, -- 表示条件
  PRIMARY KEY (sceneId, choiceId, no)
);
