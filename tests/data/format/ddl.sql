create table dept2 (
    deptno number(2) constraint pk_dept2 primary key,
    dname  varchar2(14) default 'なし' not null,
    loc    varchar2(13)
) tablespace users;

create index ix_dept2_loc on dept2 (loc);

alter table emp add constraint fk_emp_dept foreign key (deptno) references dept2 (deptno) on delete cascade;

create or replace view v_emp as
select empno, ename from emp where deptno = 10 with check option;

create sequence seq_emp start with 1000 increment by 1 nocache;

comment on table dept2 is '部署マスタ';

grant select, insert, update on dept2 to scott;

create or replace trigger trg_emp
before insert or update on emp
for each row
begin
  :new.ename := upper(:new.ename);
end;
/
