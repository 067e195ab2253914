-- The demo game's system database: system variables. Text is converted to CP932 when the data
-- folder is built (scripts/make-demo).
create table VariableTable (
  name TEXT,
  value,
  PRIMARY KEY (name)
);
insert into VariableTable values ('width', 800);
insert into VariableTable values ('height', 600);
insert into VariableTable values ('title', '放課後の二人');
insert into VariableTable values ('version', 100);

-- Pictures by name that are not files: rows of the Image table (a solid colour of a size; null
-- sizes are the screen's) and of the Animation table (frame animations). scripts/make-demo makes
-- both tables from the engine's schema, resources/image.sql, before these rows.

-- The title screen's pictures: the window frame's edges and corners, and each button's normal,
-- entered and pressed looks (the second button has no disabled look: it is shown dimmed).
insert into Image values ('title_edge_h', 8, 6, 15777824, 255);
insert into Image values ('title_edge_v', 6, 8, 15777824, 255);
insert into Image values ('title_corner', 14, 14, 16769152, 255);
insert into Image values ('title_band', 260, 40, 15777824, 255);
insert into Image values ('btn1_normal', 200, 56, 3174592, 255);
insert into Image values ('btn1_enter', 200, 56, 6332656, 255);
insert into Image values ('btn1_press', 200, 56, 16777215, 255);
insert into Image values ('btn2_normal', 200, 56, 3186800, 255);
insert into Image values ('btn2_enter', 200, 56, 7393424, 255);
insert into Image values ('btn2_press', 200, 56, 16777215, 255);
insert into Image values ('btn3_normal', 200, 56, 12599376, 255);
insert into Image values ('btn3_enter', 200, 56, 15759472, 255);
insert into Image values ('btn3_press', 200, 56, 16777215, 255);

-- The buttons of the game's screens (script/picker.lua): the title's and the save slots'.
insert into Image values ('btn_normal', 200, 56, 3174592, 255);
insert into Image values ('btn_enter', 200, 56, 6332656, 255);
insert into Image values ('btn_press', 200, 56, 16777215, 255);
insert into Image values ('slot_normal', 300, 56, 3174592, 255);
insert into Image values ('slot_enter', 300, 56, 6332656, 255);
insert into Image values ('slot_press', 300, 56, 16777215, 255);
