rem The STATSPACK report between two snapshots, spooled to the file named.
rem Run it as PERFSTAT; it asks for the begin and end snapshot and the file.
set verify off feedback off heading off pagesize 0 linesize 200 trimspool on
set serveroutput on size 1000000
prompt
prompt Snapshots of this instance:
select lpad(snap_id, 8) || '  ' || to_char(snap_time, 'DD Mon YYYY HH24:MI') || lpad(snap_level, 6)
  from stats$snapshot order by snap_id;
prompt
accept begin_snap number prompt 'Enter value for begin_snap: '
accept end_snap number prompt 'Enter value for end_snap: '
accept report_name char prompt 'Enter value for report_name: ' default spreport.lst
spool &report_name
exec statspack.report(&begin_snap, &end_snap)
spool off
prompt
prompt End of Report
