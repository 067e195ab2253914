-- 天候の表 (system.db)。エンジンはこの表を作らない。ゲームの system.db が持ち、
-- scripts/make-demo はこの定義の後に行を入れる。

-- 天候の粒子: 一つの効果名に一行
CREATE TABLE WeatherInit (
  name TEXT, -- 識別名
  pattern INTEGER, -- 移動パターン (0 自由落下, 1 空気抵抗あり, 2 自由飛行)
  file TEXT, -- 画像名
  type INTEGER, -- 合成方法 LAYERTYPE_*
  opacity INTEGER, -- 不透明度 %
  dx INTEGER, -- 横の速さ (ピクセル毎秒)
  dy INTEGER, -- 縦の速さ (ピクセル毎秒)
  mwidth INTEGER, -- 揺れ幅 (ピクセル)
  mspeed INTEGER, -- 揺れの角速度 (度毎秒)
  round BOOLEAN, -- 画面外に出たとき反対に突き抜けるか
  num INTEGER, -- 既定の粒子の数
  PRIMARY KEY (name)
);
