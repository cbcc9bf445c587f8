-- Literals glued to operators, numbers with exponents, hints over lines.
select a||q'[it's]' as t, b||nq'{ünï 'x' }'||Q'!a,b!' from dual;

select empno from emp where sal > 1e-5 and comm < 2.5E-3 or bonus = .5e+2 and rate <> 1.5d;

select /*+ full(e)
           parallel(e 4) */ e.ename
  from emp e;

select a -- total(x)
  from t where f(x) = 1 -- g(y)
   and y = 2;

insert into t (a, b, c) values ((select max(x) from u), f(g(1), 2), 'x, (y)');

insert into t (a, b) select nvl(max(c), 0), count(*) from (select c from u where d in (1, 2));

update t set a = a * 1e3, b = q'<v'>' where c = 1E+10;

declare
    l_f varchar2(200) := 'x';
begin
    l_f := l_f||q'[ and not regexp_like(s.name, :x, 'i')]';
    /* a comment
       over two lines */
    select count(*) into n from t where w = 3.0e-7;
end;
/

select 'line one
line two' from dual where b = 1 /* a
   b */ and c = 2;
