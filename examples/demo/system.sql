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
