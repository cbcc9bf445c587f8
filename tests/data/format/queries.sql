/* Reports over orders: joins, subqueries, analytic functions, set operators. */
select /*+ leading(c) use_nl(o)
           index(o ord_cust_ix) */
       c.name, o.order_id, sum(l.qty * l.price) as amount,
       rank() over (partition by c.region order by sum(l.qty * l.price) desc) as rnk
  from customers c
  join orders o on o.customer_id = c.customer_id
  left outer join order_lines l on l.order_id = o.order_id
 where o.created >= date '2024-01-01'
   and (o.status = 'OPEN' or o.status = 'HELD') -- open work (not closed)
   and l.price between 0.5e-2 and 1e6
 group by c.name, o.order_id, c.region
having sum(l.qty) > 10
 order by amount desc, c.name;

select empno, ename, case when sal >= 3000 then 'high' when sal >= 1000 then 'mid' else 'low' end grade
  from emp e
 where deptno in (select deptno from dept where loc = 'TOKYO')
   and not exists (select 1 from bonus b where b.ename = e.ename)
union all
select 0, 'none', null from dual;

with totals as (select customer_id, count(*) cnt from orders group by customer_id)
select t.customer_id, t.cnt from totals t where t.cnt > 2;

select a.x, b.y from a, b where a.id = b.id(+) and a.kind = 'x''y' for update of a.x nowait;

update orders o set o.total = (select nvl(sum(l.qty * l.price), 0) from order_lines l where l.order_id = o.order_id), o.updated = sysdate where o.status = 'NEW';

delete from order_log where logged_at < systimestamp - interval '90' day and text like 'tmp%';

merge into stock s using (select item_id, sum(qty) qty from order_lines group by item_id) d on (s.item_id = d.item_id)
when matched then update set s.qty = s.qty - d.qty
when not matched then insert (item_id, qty) values (d.item_id, -d.qty);

insert into audit_trail (id, who, what)
select audit_seq.nextval, user, 'bulk ' || to_char(count(*)) from orders where created > sysdate - 1;

create table order_archive (order_id number(12) primary key, total number(14, 2) default 0 not null, note varchar2(200));

comment on table order_archive is 'Orders moved out of the live tables (yearly)';
