rem Installs STATSPACK: the user PERFSTAT with the snapshot tables, their
rem sequence and the package STATSPACK. Run it as a DBA, for example
rem   sqlplus system@demo @?/rdbms/admin/spcreate
rem It asks for PERFSTAT's password and keeps it out of the output.
set verify off feedback off
accept perfstat_password char prompt 'Enter value for perfstat_password: ' hide

create user perfstat identified by &&perfstat_password;
grant create session, create table, create sequence, create procedure, create view to perfstat;
grant select any dictionary to perfstat;
undefine perfstat_password
rem The snapshots grow PERFSTAT's tables past their first extents.
grant unlimited tablespace to perfstat;

create sequence perfstat.stats$snapshot_id start with 1 increment by 1 nocache;

create table perfstat.stats$database_instance (
  dbid            number       not null,
  instance_number number       not null,
  startup_time    date         not null,
  snap_id         number(6)    not null,
  db_name         varchar2(9)  not null,
  instance_name   varchar2(16) not null,
  host_name       varchar2(64),
  version         varchar2(17),
  constraint stats$database_instance_pk primary key (dbid, instance_number, startup_time));

create table perfstat.stats$snapshot (
  snap_id         number(6)     not null,
  dbid            number        not null,
  instance_number number        not null,
  snap_time       date          not null,
  startup_time    date          not null,
  session_id      number        not null,
  snap_level      number,
  ucomment        varchar2(160),
  constraint stats$snapshot_pk primary key (snap_id, dbid, instance_number));

create table perfstat.stats$sysstat (
  snap_id         number(6)    not null,
  dbid            number       not null,
  instance_number number       not null,
  statistic#      number       not null,
  name            varchar2(64) not null,
  value           number,
  constraint stats$sysstat_pk primary key (snap_id, dbid, instance_number, name),
  constraint stats$sysstat_fk foreign key (snap_id, dbid, instance_number)
    references perfstat.stats$snapshot on delete cascade);

create table perfstat.stats$system_event (
  snap_id           number(6)    not null,
  dbid              number       not null,
  instance_number   number       not null,
  event             varchar2(64) not null,
  total_waits       number,
  total_timeouts    number,
  time_waited_micro number,
  constraint stats$system_event_pk primary key (snap_id, dbid, instance_number, event),
  constraint stats$system_event_fk foreign key (snap_id, dbid, instance_number)
    references perfstat.stats$snapshot on delete cascade);

create table perfstat.stats$parameter (
  snap_id         number(6)     not null,
  dbid            number        not null,
  instance_number number        not null,
  name            varchar2(64)  not null,
  value           varchar2(512),
  isdefault       varchar2(9),
  ismodified      varchar2(10),
  constraint stats$parameter_pk primary key (snap_id, dbid, instance_number, name),
  constraint stats$parameter_fk foreign key (snap_id, dbid, instance_number)
    references perfstat.stats$snapshot on delete cascade);

create table perfstat.stats$sql_summary (
  snap_id         number(6)      not null,
  dbid            number         not null,
  instance_number number         not null,
  text_subset     varchar2(31)   not null,
  sql_text        varchar2(1000),
  hash_value      number         not null,
  executions      number,
  buffer_gets     number,
  disk_reads      number,
  rows_processed  number,
  parse_calls     number,
  cpu_time        number,
  elapsed_time    number,
  constraint stats$sql_summary_fk foreign key (snap_id, dbid, instance_number)
    references perfstat.stats$snapshot on delete cascade);

@@spcpkg

prompt
prompt STATSPACK is installed for PERFSTAT.
