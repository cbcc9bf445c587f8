REM Install script: SQL*Plus settings, a package with nested programs, a query
REM with PL/SQL declarations.
SET ECHO OFF
SET SERVEROUTPUT ON SIZE UNLIMITED
WHENEVER SQLERROR EXIT SQL.SQLCODE
DEFINE owner = APP
PROMPT Creating the package...
CREATE OR REPLACE PACKAGE BODY calc AS
    FUNCTION ratio (a NUMBER, b NUMBER) RETURN NUMBER IS
        result NUMBER;
    BEGIN
        result := a / b;
        RETURN result;
    END ratio;

    PROCEDURE report IS
        PROCEDURE line (t VARCHAR2) IS
        BEGIN
            dbms_output.put_line(t);
        END line;
    BEGIN
        line('ratio ' || ratio(1, 3));
    END report;
END calc;
/
SHOW ERRORS
COLUMN val FORMAT 999.99 -
       HEADING 'Value'
WITH
    FUNCTION half (x NUMBER) RETURN NUMBER IS
    BEGIN
        RETURN x / 2;
    END;
SELECT half(sal) val FROM emp WHERE sal > 1e-3;
SET TRANSACTION READ ONLY;
@@grants.sql &owner
EXEC calc.report;
SPOOL OFF
