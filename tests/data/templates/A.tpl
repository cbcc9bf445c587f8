【 TOP1 】 entry before any group
SELECT 1 FROM DUAL;
%%%Queries
【 X 】 refers to Y, then Z
SELECT * FROM <Y>;
-- and <z> with an unknown <NOPE> and an open <bracket
【 Y 】 refers back to X
WHERE <X>
【 Z 】
ORDER BY 1
【 no closing bracket
SELECT SYSDATE FROM DUAL;
%%%Empty group
%%%Hints
【 Y 】 a second Y is never found
SELECT /*+ FULL(T) */ * FROM T;
