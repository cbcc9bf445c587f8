select e.empno, e.ename, d.dname, nvl(e.comm, 0) as comm,
       case when e.sal > 3000 then 'HIGH' when e.sal between 1000 and 3000 then 'MID' else 'LOW' end grade
  from emp e
  left outer join dept d on e.deptno = d.deptno
  inner join bonus b on b.ename = e.ename
 where e.hiredate >= date '1981-01-01'
   and (e.job = 'CLERK' or e.job = 'ANALYST')
   and e.deptno in (select deptno from dept where loc <> 'BOSTON')
 group by e.empno, e.ename, d.dname, e.comm, e.sal
having count(*) > 1
 order by e.ename desc, 2;

SELECT count(*) FROM emp e, dept d WHERE e.deptno = d.deptno(+) AND d.loc IS NULL;

select a.x, (select max(y) from b where b.k = a.k) mx
from a
right join c using (k)
where a.z like 'A%' escape '\'
union all
select x, y from z
minus
select 1, 2 from dual
for update of x nowait;

select listagg(ename, ', ') within group (order by ename) names,
       rank() over (partition by deptno order by sal desc) rk,
       x => 1, a != b, c <> d, e^=f, g ~= h, 2**3
  from emp
 where not exists (select null from dual where 1 = 0)
   and sal * 1.1 - -1 > 0
   and a/ *b = 1;
