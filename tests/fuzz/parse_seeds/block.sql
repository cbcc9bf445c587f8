BEGIN
  CASE X WHEN 1 THEN NULL; END CASE;
  Y := q'[a;/]';
END;
/
-- c ;
/* ; */
SELECT 1 FROM DUAL;
