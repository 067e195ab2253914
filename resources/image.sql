-- 画像の表 (system.db)。エンジンはこの表を作らない。ゲームの system.db が持ち、
-- scripts/make-demo はこの定義の後に行を入れる。

-- 名前で引く単色の画像 (ファイルの無い名前)
CREATE TABLE Image (
  name TEXT, -- 画像名
  width INTEGER, -- 幅 (NULL = 画面の幅)
  height INTEGER, -- 高さ (NULL = 画面の高さ)
  color INTEGER, -- 塗る色 0xRRGGBB (NULL = 0)
  alpha INTEGER, -- 塗る不透明度 0-255 (NULL = 255)
  PRIMARY KEY (name)
);

-- コマ送りのアニメーション: 一つの名前に時刻ごとの行
CREATE TABLE Animation (
  name TEXT, -- アニメーション名
  time INTEGER, -- 開始からのミリ秒
  type INTEGER, -- 種別 (0 画像, 1 ループ, 2 消去)
  param, -- 種別 0: 画像名, 種別 1: 戻る時刻
  loopCount INTEGER, -- 種別 1 のみ: 繰り返す回数
  PRIMARY KEY (name, time)
);

-- 名前の付いたレイヤーの初期設定
CREATE TABLE LayerInit (
  name TEXT, -- レイヤー名
  image TEXT, -- 画像名
  type INTEGER, -- 合成方法 LAYERTYPE_* (NULL = LAYERTYPE_NORMAL)
  opacity INTEGER, -- 不透明度 0-100 (NULL = 100)
  x INTEGER, -- 位置 x (NULL = 0)
  y INTEGER, -- 位置 y (NULL = 0)
  offsetMode INTEGER, -- 原点 AFFINEOFFSET_* (NULL = 0, 左上)
  level, -- 重なりの深さ (NULL = 0)
  PRIMARY KEY (name)
);
