SET VERIFY OFF
ALTER SESSION SET NLS_LANGUAGE=American;

Prompt ******  Populating REGIONS table ....

INSERT INTO regions VALUES
        ( 10
        , 'Europe'
        );

INSERT INTO regions VALUES
        ( 20
        , 'Americas'
        );

INSERT INTO countries VALUES
        ( 'IT'
        , 'Italy'
        , 10
        );

INSERT INTO countries VALUES
        ( 'CA'
        , 'Canada'
	, 20
        );

REM a long row goes on over lines ending in a hyphen

INSERT INTO countries VALUES('JP'-
,'Japan'-
,20-
);

REM disable integrity constraint to EMPLOYEES to load data

ALTER TABLE departments
  DISABLE CONSTRAINT dept_mgr_fk;

INSERT INTO departments VALUES
        ( 10
        , 'Administration'
        , 200
        );

INSERT INTO departments VALUES
        ( 90
        , 'Executive'
        , 100
        );

INSERT INTO employees VALUES
        ( 100
        , 'King'
        , TO_DATE('17-06-2013', 'dd-MM-yyyy')
        , 'AD_PRES'
        , 24000
        , NULL
        , 90
        );

INSERT INTO employees VALUES
        ( 200
        , 'Whalen'
        , TO_DATE('17-09-2012', 'dd-MM-yyyy')
        , 'AD_ASST'
        , 4400
        , 100
        , 10
        );

INSERT INTO job_history
VALUES (200
       , TO_DATE('17-09-2005', 'dd-MM-yyyy')
       , TO_DATE('17-06-2011', 'dd-MM-yyyy')
       , 'AD_ASST'
       , 90);

INSERT INTO sales VALUES (100, TO_DATE('01-02-2013', 'dd-MM-yyyy'), 12.5);
INSERT INTO sales VALUES (200, TO_DATE('31-12-2012', 'dd-MM-yyyy'), 7);
INSERT INTO sales VALUES (200, TO_DATE('01-03-2013', 'dd-MM-yyyy'), 3);

COMMIT;

REM enable integrity constraint to DEPARTMENTS

ALTER TABLE departments
  ENABLE CONSTRAINT dept_mgr_fk;
