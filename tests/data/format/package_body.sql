create or replace package body order_api as
    -- Orders and their lines; every change is logged (see log_change).
    g_limit constant number := 1.5e+3;

    cursor c_open (p_customer in number) is
        select o.order_id, o.total
          from orders o
         where o.customer_id = p_customer
           and o.status in ('NEW', 'HELD');

    function result_text (p_ok in boolean) return varchar2 is
        result varchar2(10);
    begin
        if p_ok then
            result := 'OK';
        elsif p_ok is null then
            result := q'{n/a}';
        else
            result := 'NG';
        end if;
        return result;
    end result_text;

    procedure log_change (p_order in number, p_text in varchar2) is
        pragma autonomous_transaction;
    begin
        insert into order_log (order_id, logged_at, text)
        values (p_order, systimestamp, substr(p_text, 1, 4000));
        commit;
    exception
        when others then
            rollback;
            raise;
    end log_change;

    procedure close_orders (p_customer in number) is
        l_sql varchar2(4000) := 'update orders set status = :s where order_id = :i';
        l_count pls_integer := 0;
    begin
        for r in c_open(p_customer) loop
            if r.total > g_limit * 2.0E-1 then
                execute immediate l_sql using 'CLOSED', r.order_id;
                l_count := l_count + 1;
            end if;
        end loop;
        l_sql := l_sql||q'[ and note not like '%it''s%']';
        while l_count > 0 loop
            l_count := l_count - 1;
        end loop;
        case l_count
            when 0 then log_change(0, 'none');
            else log_change(l_count, 'some');
        end case;
    exception
        when no_data_found then
            null;
        when others then
            log_change(-1, sqlerrm);
            raise;
    end close_orders;
end order_api;
/
