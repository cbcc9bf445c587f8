%%%問い合わせ
【 SELECT 】 列を選んで行を読む
SELECT ［列1］, ［列2］
  FROM ［表］
 WHERE ［条件］
 ORDER BY ［列1］;
【 件数 】 表の行数
SELECT COUNT(*) FROM ［表］;
【 集計 】 グループごとの件数と合計
SELECT ［列1］, COUNT(*), SUM(［数値列］)
  FROM ［表］
 GROUP BY ［列1］
HAVING COUNT(*) > ［件数］
 ORDER BY ［列1］;
【 結合 】 二つの表を結合する
SELECT A.［列1］, B.［列2］
  FROM ［表1］ A, ［表2］ B
 WHERE A.［キー列］ = B.［キー列］;
【 外部結合 】 相手のない行も残す結合
SELECT A.［列1］, B.［列2］
  FROM ［表1］ A, ［表2］ B
 WHERE A.［キー列］ = B.［キー列］(+);
【 副問い合わせ 】 別の表にある行だけを読む
SELECT ［列1］
  FROM ［表1］ A
 WHERE EXISTS (SELECT 1 FROM ［表2］ B WHERE B.［キー列］ = A.［キー列］);
【 上位N件 】 並べた先頭のN行
SELECT *
  FROM (SELECT ［列1］, ［列2］ FROM ［表］ ORDER BY ［列2］ DESC)
 WHERE ROWNUM <= ［件数］;
【 階層問い合わせ 】 親子関係をたどる
SELECT LEVEL, ［列1］
  FROM ［表］
 START WITH ［親列］ IS NULL
CONNECT BY PRIOR ［キー列］ = ［親列］;
【 DECODE 】 値による置き換え
SELECT DECODE(［列1］, ［値1］, ［結果1］, ［値2］, ［結果2］, ［それ以外］) FROM ［表］;
【 重複行 】 キーが重複している行
SELECT ［キー列］, COUNT(*)
  FROM ［表］
 GROUP BY ［キー列］
HAVING COUNT(*) > 1;
【 日付 】 日付の書式と計算
SELECT TO_CHAR(SYSDATE, 'YYYY/MM/DD HH24:MI:SS'),
       TRUNC(SYSDATE), ADD_MONTHS(SYSDATE, 1), LAST_DAY(SYSDATE)
  FROM DUAL;
%%%更新
【 INSERT 】 一行を追加する
INSERT INTO ［表］ (［列1］, ［列2］)
VALUES (［値1］, ［値2］);
【 INSERT SELECT 】 別の表の行を追加する
INSERT INTO ［表1］ (［列1］, ［列2］)
SELECT ［列1］, ［列2］ FROM ［表2］ WHERE ［条件］;
【 UPDATE 】 行を更新する
UPDATE ［表］
   SET ［列1］ = ［値1］
 WHERE ［条件］;
【 相関UPDATE 】 別の表の値で更新する
UPDATE ［表1］ A
   SET ［列1］ = (SELECT B.［列1］ FROM ［表2］ B WHERE B.［キー列］ = A.［キー列］)
 WHERE EXISTS (SELECT 1 FROM ［表2］ B WHERE B.［キー列］ = A.［キー列］);
【 DELETE 】 行を削除する
DELETE FROM ［表］
 WHERE ［条件］;
【 重複行の削除 】 キーの重複する行を一つだけ残す
DELETE FROM ［表］ A
 WHERE ROWID > (SELECT MIN(ROWID) FROM ［表］ B WHERE B.［キー列］ = A.［キー列］);
【 確定と取消し 】 トランザクションの終わり
SAVEPOINT ［セーブポイント名］;
ROLLBACK TO SAVEPOINT ［セーブポイント名］;
COMMIT;
【 ロック 】 更新する行を先にロックする
SELECT ［列1］ FROM ［表］ WHERE ［条件］ FOR UPDATE NOWAIT;
%%%PL/SQL
【 無名ブロック 】 宣言部、実行部、例外処理部
DECLARE
  ［変数］ ［表］.［列1］%TYPE;
BEGIN
  SELECT ［列1］ INTO ［変数］ FROM ［表］ WHERE ［条件］;
  DBMS_OUTPUT.PUT_LINE(［変数］);
<例外処理>
END;
/
【 例外処理 】 よくある例外
EXCEPTION
  WHEN NO_DATA_FOUND THEN
    DBMS_OUTPUT.PUT_LINE('該当する行がありません。');
  WHEN TOO_MANY_ROWS THEN
    DBMS_OUTPUT.PUT_LINE('行が複数あります。');
  WHEN OTHERS THEN
    RAISE;
【 カーソルFORループ 】 問い合わせの行を順に処理する
BEGIN
  FOR R IN (SELECT ［列1］, ［列2］ FROM ［表］ WHERE ［条件］) LOOP
    DBMS_OUTPUT.PUT_LINE(R.［列1］ || ' ' || R.［列2］);
  END LOOP;
END;
/
【 明示カーソル 】 OPEN、FETCH、CLOSE
DECLARE
  CURSOR C IS SELECT ［列1］ FROM ［表］ WHERE ［条件］;
  ［変数］ ［表］.［列1］%TYPE;
BEGIN
  OPEN C;
  LOOP
    FETCH C INTO ［変数］;
    EXIT WHEN C%NOTFOUND;
    DBMS_OUTPUT.PUT_LINE(［変数］);
  END LOOP;
  CLOSE C;
END;
/
【 パラメータ付きカーソル 】 値を渡して開くカーソル
DECLARE
  CURSOR C (P_KEY ［表］.［キー列］%TYPE) IS
    SELECT ［列1］ FROM ［表］ WHERE ［キー列］ = P_KEY;
BEGIN
  FOR R IN C(［値1］) LOOP
    DBMS_OUTPUT.PUT_LINE(R.［列1］);
  END LOOP;
END;
/
【 一括処理 】 BULK COLLECT と FORALL
DECLARE
  TYPE T_KEYS IS TABLE OF ［表］.［キー列］%TYPE;
  KEYS T_KEYS;
BEGIN
  SELECT ［キー列］ BULK COLLECT INTO KEYS FROM ［表］ WHERE ［条件］;
  FORALL I IN 1 .. KEYS.COUNT
    UPDATE ［表］ SET ［列1］ = ［値1］ WHERE ［キー列］ = KEYS(I);
  COMMIT;
END;
/
【 プロシージャ 】 ストアド・プロシージャ
CREATE OR REPLACE PROCEDURE ［プロシージャ名］ (
  P_IN  IN  ［表］.［キー列］%TYPE,
  P_OUT OUT ［表］.［列1］%TYPE)
IS
BEGIN
  SELECT ［列1］ INTO P_OUT FROM ［表］ WHERE ［キー列］ = P_IN;
<例外処理>
END;
/
【 ファンクション 】 ストアド・ファンクション
CREATE OR REPLACE FUNCTION ［ファンクション名］ (P_IN IN NUMBER)
  RETURN NUMBER
IS
BEGIN
  RETURN P_IN * ［値1］;
END;
/
【 パッケージ 】 仕様部と本体
CREATE OR REPLACE PACKAGE ［パッケージ名］ IS
  PROCEDURE ［プロシージャ名］ (P_IN IN NUMBER);
END;
/
CREATE OR REPLACE PACKAGE BODY ［パッケージ名］ IS
  PROCEDURE ［プロシージャ名］ (P_IN IN NUMBER) IS
  BEGIN
    NULL;
  END;
END;
/
【 トリガー 】 行トリガーで連番を振る
CREATE OR REPLACE TRIGGER ［トリガー名］
  BEFORE INSERT ON ［表］
  FOR EACH ROW
BEGIN
  IF :NEW.［キー列］ IS NULL THEN
    SELECT ［順序名］.NEXTVAL INTO :NEW.［キー列］ FROM DUAL;
  END IF;
END;
/
【 動的SQL 】 EXECUTE IMMEDIATE とバインド変数
BEGIN
  EXECUTE IMMEDIATE 'UPDATE ［表］ SET ［列1］ = :1 WHERE ［キー列］ = :2'
    USING ［値1］, ［値2］;
END;
/
%%%DDL
【 CREATE TABLE 】 主キーのある表
CREATE TABLE ［表］ (
  ［キー列］ NUMBER(10)    NOT NULL,
  ［列1］   VARCHAR2(40),
  ［列2］   DATE          DEFAULT SYSDATE,
  CONSTRAINT ［主キー名］ PRIMARY KEY (［キー列］)
) TABLESPACE ［表領域］;
【 列の追加と変更 】 ALTER TABLE
ALTER TABLE ［表］ ADD (［列3］ NUMBER(10, 2));
ALTER TABLE ［表］ MODIFY (［列1］ VARCHAR2(80));
【 外部キー 】 参照整合性制約
ALTER TABLE ［表］ ADD CONSTRAINT ［制約名］
  FOREIGN KEY (［列1］) REFERENCES ［親表］ (［キー列］);
【 CHECK制約 】 値の範囲を制限する
ALTER TABLE ［表］ ADD CONSTRAINT ［制約名］ CHECK (［列1］ BETWEEN ［値1］ AND ［値2］);
【 CREATE INDEX 】 索引
CREATE INDEX ［索引名］ ON ［表］ (［列1］, ［列2］) TABLESPACE ［表領域］;
【 CREATE VIEW 】 ビュー
CREATE OR REPLACE VIEW ［ビュー名］ AS
<SELECT>
【 CREATE SEQUENCE 】 順序
CREATE SEQUENCE ［順序名］ START WITH 1 INCREMENT BY 1 NOCACHE;
【 CREATE SYNONYM 】 シノニム
CREATE SYNONYM ［シノニム名］ FOR ［所有者］.［表］;
【 表のコピー 】 問い合わせの結果から表を作る
CREATE TABLE ［新しい表］ AS SELECT * FROM ［表］ WHERE ［条件］;
【 コメント 】 表と列の注釈
COMMENT ON TABLE ［表］ IS '［注釈］';
COMMENT ON COLUMN ［表］.［列1］ IS '［注釈］';
【 統計情報 】 オプティマイザ統計の収集
ANALYZE TABLE ［表］ COMPUTE STATISTICS;
%%%ディクショナリ
【 表の一覧 】 自分の表
SELECT TABLE_NAME, TABLESPACE_NAME, NUM_ROWS FROM USER_TABLES ORDER BY TABLE_NAME;
【 列の一覧 】 表の列と型
SELECT COLUMN_NAME, DATA_TYPE, DATA_LENGTH, NULLABLE
  FROM USER_TAB_COLUMNS
 WHERE TABLE_NAME = '［表］'
 ORDER BY COLUMN_ID;
【 無効なオブジェクト 】 再コンパイルが必要なもの
SELECT OBJECT_TYPE, OBJECT_NAME FROM USER_OBJECTS WHERE STATUS = 'INVALID' ORDER BY 1, 2;
【 コンパイルエラー 】 ソースのエラー箇所
SELECT NAME, TYPE, LINE, POSITION, TEXT FROM USER_ERRORS ORDER BY NAME, TYPE, SEQUENCE;
【 セッション 】 接続中のセッション
SELECT SID, SERIAL#, USERNAME, STATUS, MACHINE, PROGRAM FROM V$SESSION ORDER BY SID;
【 表領域の空き 】 表領域ごとの空き容量
SELECT TABLESPACE_NAME, SUM(BYTES) / 1024 / 1024 MB
  FROM DBA_FREE_SPACE
 GROUP BY TABLESPACE_NAME;
