INSERT INTO emp (empno, ename, job, sal)
VALUES (7999, 'O''BRIEN', 'CLERK', 1200);

insert into emp_hist select * from emp where deptno = 10;

insert into t (a, b, c) values (f(1, 2), n'日本語', nq'{x'y}');

update emp set sal = sal * 1.1, comm = (select avg(comm) from emp), job = 'MGR' -- promote
 where empno = :empno
   and deptno = 20 /* dept */ or mgr is null;

delete from emp where empno = 7999 and ename = 'x''y';

delete emp
 where hiredate < sysdate - 365;

merge into t using s on (t.id = s.id)
when matched then update set t.v = s.v
when not matched then insert (id, v) values (s.id, s.v);

insert into t (a, -- first column
               b) values (1, -- one
               2);

select a, -- first
       b /* second */,
       c
  from t
 where x = 1 and -- first condition
       y = 2 or /* second */ z = 3;
