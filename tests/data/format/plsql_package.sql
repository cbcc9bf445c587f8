create or replace package body pkg is
  -- コメント
  procedure p(a in number) is
    v number := 0;
    cursor c is select x from t where y = a;
  begin
    for r in 1..10 loop
      v := v + r; /* block */
    end loop;
    update t set a = 1, b = 'x' where id = a and flag = 'Y';
    if v > 1 then
      dbms_output.put_line('大きい');
    elsif v = 0 then
      null;
    else
      v := q'[it's]';
    end if;
  exception
    when no_data_found then
      null;
    when others then
      raise;
  end p;
end pkg;
/
