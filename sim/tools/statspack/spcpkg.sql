rem The package STATSPACK of PERFSTAT: snapshots at their levels, the purge
rem of a range, and the report between two snapshots that spreport spools.

create or replace package perfstat.statspack as
  procedure snap(i_snap_level in number default null, i_ucomment in varchar2 default null);
  function snap(i_snap_level in number default null, i_ucomment in varchar2 default null) return integer;
  procedure purge(i_begin_snap in number, i_end_snap in number);
  procedure report(i_begin_snap in number, i_end_snap in number);
end statspack;
/

create or replace package body perfstat.statspack as

  -- The procedure calls the function of its name, which the header declares.
  procedure snap(i_snap_level in number default null, i_ucomment in varchar2 default null) is
    l_id integer;
  begin
    l_id := snap(i_snap_level, i_ucomment);
  end snap;

  function snap(i_snap_level in number default null, i_ucomment in varchar2 default null) return integer is
    l_level number := nvl(i_snap_level, 5);
    l_id    number;
    l_dbid  number;
    l_inst  number;
    l_start date;
    l_known number;
  begin
    if l_level not in (0, 5, 6, 7, 10) then
      raise_application_error(-20100, 'Invalid snapshot level ' || l_level);
    end if;
    select dbid into l_dbid from v$database;
    select instance_number, startup_time into l_inst, l_start from v$instance;
    select stats$snapshot_id.nextval into l_id from dual;
    insert into stats$snapshot (snap_id, dbid, instance_number, snap_time, startup_time, session_id,
                                snap_level, ucomment)
      values (l_id, l_dbid, l_inst, sysdate, l_start, sys_context('USERENV', 'SID'), l_level, i_ucomment);
    select count(*) into l_known from stats$database_instance
      where dbid = l_dbid and instance_number = l_inst and startup_time = l_start;
    if l_known = 0 then
      insert into stats$database_instance (dbid, instance_number, startup_time, snap_id, db_name,
                                           instance_name, host_name, version)
        select l_dbid, l_inst, l_start, l_id, d.name, i.instance_name, i.host_name, i.version
          from v$database d, v$instance i;
    end if;
    insert into stats$sysstat (snap_id, dbid, instance_number, statistic#, name, value)
      select l_id, l_dbid, l_inst, statistic#, name, value from v$sysstat;
    insert into stats$system_event (snap_id, dbid, instance_number, event, total_waits, total_timeouts,
                                    time_waited_micro)
      select l_id, l_dbid, l_inst, event, total_waits, total_timeouts, time_waited_micro from v$system_event;
    insert into stats$parameter (snap_id, dbid, instance_number, name, value, isdefault, ismodified)
      select l_id, l_dbid, l_inst, name, value, isdefault, ismodified from v$parameter;
    if l_level >= 5 then
      -- The statements' figures; a failure fails the snapshot.
      insert into stats$sql_summary (snap_id, dbid, instance_number, text_subset, sql_text, hash_value,
                                     executions, buffer_gets, disk_reads, rows_processed, parse_calls,
                                     cpu_time, elapsed_time)
        select l_id, l_dbid, l_inst, substr(sql_text, 1, 31), substr(sql_text, 1, 1000), hash_value, executions,
               buffer_gets, disk_reads, rows_processed, parse_calls, cpu_time, elapsed_time
          from v$sql;
    end if;
    commit;
    return l_id;
  end snap;

  procedure purge(i_begin_snap in number, i_end_snap in number) is
  begin
    delete from stats$snapshot where snap_id between i_begin_snap and i_end_snap;
    commit;
  end purge;

  procedure report(i_begin_snap in number, i_end_snap in number) is
    l_btime date;
    l_etime date;
    l_dbid  number;
    l_inst  number;
    l_secs  number;
    l_trans number;
    l_count number;
  begin
    select count(*) into l_count from stats$snapshot where snap_id in (i_begin_snap, i_end_snap);
    if i_begin_snap >= i_end_snap or l_count <> 2 then
      raise_application_error(-20200, 'Missing start and end snapshot Ids');
    end if;
    select snap_time, dbid, instance_number into l_btime, l_dbid, l_inst
      from stats$snapshot where snap_id = i_begin_snap;
    select snap_time into l_etime from stats$snapshot where snap_id = i_end_snap;
    l_secs := greatest((l_etime - l_btime) * 86400, 1);
    select greatest(nvl(sum(e.value - b.value), 0), 1) into l_trans
      from stats$sysstat b, stats$sysstat e
     where b.snap_id = i_begin_snap and e.snap_id = i_end_snap and e.name = b.name
       and b.name in ('user commits', 'user rollbacks');

    dbms_output.put_line('STATSPACK report for');
    dbms_output.put_line(null);
    dbms_output.put_line('Database    DB Id    Instance     Inst Num Startup Time    Release     RAC');
    dbms_output.put_line('~~~~~~~~ ----------- ------------ -------- --------------- ----------- ---');
    for d in (select db_name, dbid, instance_name, instance_number, startup_time, version
                from stats$database_instance where dbid = l_dbid and instance_number = l_inst
               order by startup_time desc) loop
      dbms_output.put_line(rpad(d.db_name, 9) || lpad(d.dbid, 11) || ' ' || rpad(d.instance_name, 13) ||
           lpad(d.instance_number, 8) || ' ' || to_char(d.startup_time, 'DD-Mon-YY HH24:MI') || ' ' ||
           rpad(d.version, 11) || ' NO');
      exit;
    end loop;
    dbms_output.put_line(null);
    dbms_output.put_line('Host Name');
    dbms_output.put_line('~~~~~~~~~');
    for h in (select host_name from stats$database_instance where dbid = l_dbid and instance_number = l_inst
               order by startup_time desc) loop
      dbms_output.put_line(h.host_name);
      exit;
    end loop;
    dbms_output.put_line(null);
    dbms_output.put_line('Snapshot       Snap Id     Snap Time      Level Comment');
    dbms_output.put_line('~~~~~~~~    ---------- ------------------ ----- --------------------');
    for s in (select snap_id, snap_time, snap_level, ucomment from stats$snapshot
               where snap_id in (i_begin_snap, i_end_snap) order by snap_id) loop
      dbms_output.put_line(case when s.snap_id = i_begin_snap then 'Begin Snap:' else '  End Snap:' end ||
           lpad(s.snap_id, 11) || ' ' || to_char(s.snap_time, 'DD-Mon-YY HH24:MI:SS') || ' ' ||
           lpad(s.snap_level, 5) || ' ' || s.ucomment);
    end loop;
    dbms_output.put_line('   Elapsed:' || lpad(to_char(round(l_secs / 60, 2), 'FM999,990.00'), 26) || ' (mins)');
    dbms_output.put_line(null);
    dbms_output.put_line('Load Profile                            Per Second       Per Transaction');
    dbms_output.put_line('~~~~~~~~~~~~                       ---------------       ---------------');
    for p in (select b.name, e.value - b.value delta
                from stats$sysstat b, stats$sysstat e
               where b.snap_id = i_begin_snap and e.snap_id = i_end_snap and e.name = b.name
                 and b.name in ('redo size', 'session logical reads', 'db block changes', 'physical reads',
                                'physical writes', 'user calls', 'parse count (total)',
                                'parse count (hard)', 'sorts (memory)', 'logons cumulative',
                                'execute count', 'user commits', 'user rollbacks')
               order by b.statistic#) loop
      dbms_output.put_line(lpad(initcap(p.name) || ':', 34) || lpad(nvl(to_char(round(p.delta / l_secs, 2), 'FM999,999,999,990.00'), ' '), 16) || lpad(nvl(to_char(round(p.delta / l_trans, 2), 'FM999,999,999,990.00'), ' '), 22));
    end loop;
    dbms_output.put_line(null);
    dbms_output.put_line('Top 5 Timed Events                                                    Avg %Total');
    dbms_output.put_line('~~~~~~~~~~~~~~~~~~                                                   wait   Call');
    dbms_output.put_line('Event                                            Waits    Time (s)   (ms)   Time');
    dbms_output.put_line('----------------------------------------- ------------ ----------- ------ ------');
    l_count := 0;
    for w in (select e.event, e.total_waits - nvl(b.total_waits, 0) waits,
                     (e.time_waited_micro - nvl(b.time_waited_micro, 0)) / 1000000 secs
                from stats$system_event e, stats$system_event b
               where e.snap_id = i_end_snap and b.snap_id(+) = i_begin_snap and b.event(+) = e.event
                 and e.total_waits - nvl(b.total_waits, 0) > 0
               order by 3 desc, 2 desc, 1) loop
      l_count := l_count + 1;
      exit when l_count > 5;
      dbms_output.put_line(rpad(substr(w.event, 1, 41), 41) || lpad(w.waits, 13) || lpad(nvl(to_char(round(w.secs, 2), 'FM999,999,999,990.00'), ' '), 12) ||
           lpad(nvl(to_char(round(1000 * w.secs / w.waits, 2), 'FM999,999,999,990.00'), ' '), 7));
    end loop;
    dbms_output.put_line(null);
    dbms_output.put_line('Wait Events');
    dbms_output.put_line('Event                               Waits   Timeouts  Total Wait Time (s)');
    dbms_output.put_line('---------------------------- ------------ ---------- --------------------');
    for w in (select e.event, e.total_waits - nvl(b.total_waits, 0) waits,
                     e.total_timeouts - nvl(b.total_timeouts, 0) timeouts,
                     (e.time_waited_micro - nvl(b.time_waited_micro, 0)) / 1000000 secs
                from stats$system_event e, stats$system_event b
               where e.snap_id = i_end_snap and b.snap_id(+) = i_begin_snap and b.event(+) = e.event
                 and e.total_waits - nvl(b.total_waits, 0) > 0
               order by 4 desc, 1) loop
      dbms_output.put_line(rpad(substr(w.event, 1, 28), 28) || lpad(w.waits, 13) || lpad(w.timeouts, 11) || lpad(nvl(to_char(round(w.secs, 2), 'FM999,999,999,990.00'), ' '), 21));
    end loop;
    dbms_output.put_line(null);
    -- The statements by CPU time, elapsed time, buffer gets and disk reads:
    -- the figure between the snapshots, the executions, the figure per
    -- execution; times in seconds.
    for k in 1 .. 4 loop
      dbms_output.put_line(case k when 1 then 'SQL ordered by CPU' when 2 then 'SQL ordered by Elapsed time for DB'
                                  when 3 then 'SQL ordered by Gets' else 'SQL ordered by Reads' end);
      dbms_output.put_line(case k when 1 then '   CPU Time (s)' when 2 then 'Elapsed Time (s)'
                                  when 3 then '    Buffer Gets' else '     Disk Reads' end ||
           '   Executions   Per Execution  Hash Value  SQL Text');
      dbms_output.put_line(' ------------- ------------ --------------- ----------- ----------------------------------------');
      l_count := 0;
      for q in (select hash_value, text_subset, execs, fig
                  from (select e.hash_value, e.text_subset, e.executions - nvl(b.executions, 0) execs,
                               decode(k, 1, round((e.cpu_time - nvl(b.cpu_time, 0)) / 1000000, 2),
                                         2, round((e.elapsed_time - nvl(b.elapsed_time, 0)) / 1000000, 2),
                                         3, e.buffer_gets - nvl(b.buffer_gets, 0),
                                         e.disk_reads - nvl(b.disk_reads, 0)) fig
                          from stats$sql_summary e, stats$sql_summary b
                         where e.snap_id = i_end_snap and b.snap_id(+) = i_begin_snap
                           and b.hash_value(+) = e.hash_value and b.text_subset(+) = e.text_subset)
                 where fig > 0
                 order by 4 desc, 1) loop
        l_count := l_count + 1;
        exit when l_count > 20;
        dbms_output.put_line(lpad(q.fig, 15) || lpad(q.execs, 13) ||
             lpad(nvl(to_char(round(q.fig / nullif(q.execs, 0), 2), 'FM999,999,999,990.00'), ' '), 16) ||
             lpad(q.hash_value, 12) || ' ' || q.text_subset);
      end loop;
      dbms_output.put_line(null);
    end loop;
    dbms_output.put_line('SQL ordered by Executions');
    dbms_output.put_line(' Executions   Rows Processed  Buffer Gets  Hash Value  SQL Text');
    dbms_output.put_line(' ------------ --------------- ------------ ----------- ----------------------------------------');
    l_count := 0;
    for q in (select e.hash_value, e.text_subset, e.executions - nvl(b.executions, 0) execs,
                     e.rows_processed - nvl(b.rows_processed, 0) rws, e.buffer_gets - nvl(b.buffer_gets, 0) gets
                from stats$sql_summary e, stats$sql_summary b
               where e.snap_id = i_end_snap and b.snap_id(+) = i_begin_snap and b.hash_value(+) = e.hash_value
                 and b.text_subset(+) = e.text_subset and e.executions - nvl(b.executions, 0) > 0
               order by 3 desc, 1) loop
      l_count := l_count + 1;
      exit when l_count > 20;
      dbms_output.put_line(lpad(q.execs, 13) || lpad(q.rws, 16) || lpad(q.gets, 13) || lpad(q.hash_value, 12) || ' ' ||
           q.text_subset);
    end loop;
    dbms_output.put_line(null);
    dbms_output.put_line('Instance Activity Stats');
    dbms_output.put_line('Statistic                                      Total     per Second    per Trans');
    dbms_output.put_line('--------------------------------- ------------------ -------------- ------------');
    for a in (select b.name, e.value - b.value delta
                from stats$sysstat b, stats$sysstat e
               where b.snap_id = i_begin_snap and e.snap_id = i_end_snap and e.name = b.name
               order by b.name) loop
      dbms_output.put_line(rpad(substr(a.name, 1, 33), 33) || lpad(a.delta, 19) || lpad(nvl(to_char(round(a.delta / l_secs, 2), 'FM999,999,999,990.00'), ' '), 15) ||
           lpad(nvl(to_char(round(a.delta / l_trans, 2), 'FM999,999,999,990.00'), ' '), 13));
    end loop;
    dbms_output.put_line(null);
    dbms_output.put_line('init.ora Parameters');
    dbms_output.put_line('Parameter Name                Begin value                       End value (if different)');
    dbms_output.put_line('----------------------------- --------------------------------- --------------');
    for i in (select e.name, b.value bvalue, e.value evalue
                from stats$parameter e, stats$parameter b
               where e.snap_id = i_end_snap and b.snap_id(+) = i_begin_snap and b.name(+) = e.name
                 and (e.isdefault = 'FALSE' or e.ismodified <> 'FALSE')
               order by e.name) loop
      dbms_output.put_line(rpad(substr(i.name, 1, 29), 30) || rpad(substr(nvl(i.bvalue, ' '), 1, 33), 34) ||
           case when nvl(i.bvalue, '~') <> nvl(i.evalue, '~') then i.evalue end);
    end loop;
    dbms_output.put_line(null);
    dbms_output.put_line('End of Report');
  end report;

end statspack;
/
