-- The plan table of EXPLAIN PLAN, for a schema that has none: servers before
-- 10g keep no shared one. Run it once as the user who explains statements;
-- the plan and statistics pane then reads the plans from it. A table under
-- another name works too when the options name it.
CREATE TABLE PLAN_TABLE (
    STATEMENT_ID      VARCHAR2(30),
    TIMESTAMP         DATE,
    REMARKS           VARCHAR2(80),
    OPERATION         VARCHAR2(30),
    OPTIONS           VARCHAR2(255),
    OBJECT_NODE       VARCHAR2(128),
    OBJECT_OWNER      VARCHAR2(30),
    OBJECT_NAME       VARCHAR2(30),
    OBJECT_INSTANCE   NUMBER(38),
    OBJECT_TYPE       VARCHAR2(30),
    OPTIMIZER         VARCHAR2(255),
    SEARCH_COLUMNS    NUMBER,
    ID                NUMBER(38),
    PARENT_ID         NUMBER(38),
    POSITION          NUMBER(38),
    COST              NUMBER(38),
    CARDINALITY       NUMBER(38),
    BYTES             NUMBER(38),
    OTHER_TAG         VARCHAR2(255),
    PARTITION_START   VARCHAR2(255),
    PARTITION_STOP    VARCHAR2(255),
    PARTITION_ID      NUMBER(38),
    OTHER             LONG,
    DISTRIBUTION      VARCHAR2(30),
    CPU_COST          NUMBER(38),
    IO_COST           NUMBER(38),
    TEMP_SPACE        NUMBER(38),
    ACCESS_PREDICATES VARCHAR2(4000),
    FILTER_PREDICATES VARCHAR2(4000)
)
/
