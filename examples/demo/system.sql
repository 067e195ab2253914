-- The demo game's system database: system variables. Text is converted to CP932 when the data
-- folder is built (scripts/make-demo).
create table VariableTable (
  name TEXT,
  value,
  PRIMARY KEY (name)
);
insert into VariableTable values ('width', 800);
insert into VariableTable values ('height', 600);
insert into VariableTable values ('title', 'デモ');
insert into VariableTable values ('version', 100);

-- Pictures by name that are not files: a solid colour of a size (null sizes: the screen's), and
-- frame animations (type 0 a picture named by param, 1 a jump back to the time in param,
-- loopCount times, 2 an erase).
create table Image (
  name TEXT,
  width INTEGER,
  height INTEGER,
  color INTEGER,
  alpha INTEGER,
  PRIMARY KEY (name)
);
create table Animation (
  name TEXT,
  time INTEGER,
  type INTEGER,
  param,
  loopCount INTEGER,
  PRIMARY KEY (name, time)
);
