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
-- The stage's tables come from the engine's own schema, resources/env.sql, which
-- scripts/make-minimal runs first; a game without pictures needs no rows in them but this one.
-- examples/env-tables.sql says what each column means.
-- The stage's transitions: a fade of 300 ms for every kind of change (effectType 1 is EFFECT_FADE).
insert into envUpdate values (0, 1, 300, 0, 0);
