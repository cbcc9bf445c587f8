rem Deletes the snapshots from losnapid to hisnapid with what they hold.
rem Run it as PERFSTAT.
set verify off feedback off
accept losnapid number prompt 'Enter value for losnapid: '
accept hisnapid number prompt 'Enter value for hisnapid: '
exec statspack.purge(&losnapid, &hisnapid)
prompt
prompt Purge of snapshots &losnapid to &hisnapid complete.
