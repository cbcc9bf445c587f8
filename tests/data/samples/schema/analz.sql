SET FEEDBACK 1
SET ECHO OFF

EXECUTE dbms_stats.gather_schema_stats( -
        'STAFF'                         ,       -
        cascade => TRUE                 ,       -
        block_sample => TRUE            );
