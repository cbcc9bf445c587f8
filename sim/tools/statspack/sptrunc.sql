rem Deletes every snapshot and what it holds. Run it as PERFSTAT.
set verify off feedback off
prompt
prompt Warning: every STATSPACK snapshot will be deleted.
accept anykey char prompt 'Press <return> to continue, or ^C to cancel > '
delete from stats$snapshot;
delete from stats$database_instance;
commit;
prompt
prompt Truncate of STATSPACK data complete.
