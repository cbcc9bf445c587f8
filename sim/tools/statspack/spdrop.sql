rem Removes STATSPACK: the user PERFSTAT and everything it owns. Run it as a DBA.
set verify off feedback off
drop user perfstat cascade;
prompt
prompt STATSPACK is removed.
