declare
  v_count number;
  type t_tab is table of varchar2(100) index by binary_integer;
  l_tab t_tab;
  e_custom exception;
begin
  select count(*) into v_count from emp;
  <<outer_loop>>
  while v_count > 0 loop
    v_count := v_count - 1;
    if mod(v_count, 2) = 0 then
      continue;
    end if;
    declare
      l_text varchar2(200) := 'ネスト: "inner" -- not a comment';
    begin
      l_tab(v_count) := l_text || q'!It's fine!';
      case v_count
        when 1 then null;
        else l_tab.delete(v_count);
      end case;
    exception
      when value_error then
        dbms_output.put_line('エラー' || sqlerrm);
    end;
  end loop outer_loop;
  for rec in (select ename from emp order by ename) loop
    dbms_output.put_line(rec.ename);
  end loop;
  execute immediate 'insert into log_t values (:1)' using 'done';
  open c for select * from dept;
exception
  when e_custom then
    raise_application_error(-20001, 'カスタム');
  when others then
    rollback;
    raise;
end;
/

create or replace function f_tax(p_sal in number) return number is
  l_rate number := 0.1;
begin
  return p_sal * l_rate; -- 税額
end f_tax;
/

begin
  null;
end;
/
