-- 先頭のコメント
/* 複数行の
   ブロックコメント */
select "Mixed Case Col", t."Other", 'text with -- dashes', 'a /* not */ b'
  from "My Table" t -- trailing comment
 where t.col = 'It''s' -- quote inside
   and t.x = q'<a 'b' c>' and t.y = Q'(paren)'
   and t.z = 'multi
line literal';

select 1 from dual -- comment; with semicolon
;

select /*+ index(t ix_t) */ * from t where a = 'ＡＢＣ　全角';

update t set c = 'x' -- comment after value
, d = 2 where a = 1;
