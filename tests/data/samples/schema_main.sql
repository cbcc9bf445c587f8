rem
rem schema_main.sql - installs a small staff schema the way the sample
rem schemas' main scripts do: its settings come as parameters, it logs
rem what it does, and it builds the schema from nested scripts as the
rem schema's own user.
rem
SET ECHO OFF
SET VERIFY OFF

PROMPT
PROMPT specify password for the schema as parameter 1:
DEFINE pass     = &1
PROMPT
PROMPT specify default tablespace as parameter 2:
DEFINE tbs      = &2
PROMPT
PROMPT specify temporary tablespace as parameter 3:
DEFINE ttbs     = &3
PROMPT
PROMPT specify the SYSDBA logon as parameter 4:
DEFINE sysdba_logon = &4
PROMPT
PROMPT specify log path as parameter 5:
DEFINE log_path = &5
PROMPT
PROMPT specify connect string as parameter 6:
DEFINE connect_string     = &6
PROMPT

-- The first dot below is the SQL*Plus concatenation character.
DEFINE vrs = v3
DEFINE spool_file = &log_path.staff_&vrs..log
SPOOL &spool_file

DROP USER staff CASCADE;

CREATE USER staff IDENTIFIED BY &pass;

ALTER USER staff DEFAULT TABLESPACE &tbs
              QUOTA UNLIMITED ON &tbs;

ALTER USER staff TEMPORARY TABLESPACE &ttbs;

GRANT CREATE SESSION, CREATE VIEW, ALTER SESSION, CREATE SEQUENCE TO staff;
GRANT CREATE SYNONYM, RESOURCE, UNLIMITED TABLESPACE TO staff;

CONNECT &sysdba_logon@&connect_string AS SYSDBA;
GRANT execute ON sys.dbms_stats TO staff;

CONNECT staff/&pass@&connect_string
ALTER SESSION SET NLS_LANGUAGE=American;
ALTER SESSION SET NLS_TERRITORY=America;

@@schema/cre
@@schema/popul
@@schema/code
@@schema/comnt
@@schema/analz

spool off
EXIT
