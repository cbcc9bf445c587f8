// What an editor loaded, read again at its change: two readings that differ
// name each change in a sentence (an item added, dropped, changed field by
// field, a list or an order changed), the same readings name none; and the
// aspects of the table, index, materialized view and log run on the server
// of every release the editors serve, seeing another session's change.
#include "../../access/qtprint.h"
#include "../editorsim.h"

#include "editors/tables/vnloadstate.h"
#include "main/vnsession.h"

#include <gtest/gtest.h>

using namespace vn;

namespace
{

struct ChangeCase
{
    const char *name;
    TLoadAspect aspect;
    QList<QStringList> was;
    QList<QStringList> now;
    QStringList said;
};

void PrintTo(const ChangeCase &c, std::ostream *os)
{
    *os << c.name;
}

TLoadAspect aspect(const QString &noun, const QString &part, int keys, const QStringList &fields,
                   bool ordered = false)
{
    TLoadAspect a;
    a.Noun = noun;
    a.Part = part;
    a.KeyFields = keys;
    a.Fields = fields;
    a.Ordered = ordered;
    return a;
}

class LoadStateChangesTest : public ::testing::TestWithParam<ChangeCase>
{
};

TEST_P(LoadStateChangesTest, NamesWhatChanged)
{
    const ChangeCase &c = GetParam();
    EXPECT_EQ(LoadStateChanges({c.aspect}, {c.was}, {c.now}), c.said);
    // A reading is the same as itself.
    EXPECT_TRUE(LoadStateChanges({c.aspect}, {c.was}, {c.was}).isEmpty());
}

const QString longQuery = u"SELECT A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S FROM T WHERE X > 1"_qs;

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadStateChangesTest,
    ::testing::Values(
        ChangeCase{"whole value, one field", aspect(u"索引"_qs, {}, 0, {u"一意性"_qs, u"表領域"_qs}),
                   {{u"NONUNIQUE"_qs, u"USERS"_qs}},
                   {{u"NONUNIQUE"_qs, u"TS2"_qs}},
                   {u"索引の表領域が変更されました（USERS → TS2）。"_qs}},
        ChangeCase{"whole value made", aspect(u"表"_qs, u"のコメント"_qs, 0, {QString()}),
                   {{QString()}},
                   {{u"売上 '1'"_qs}},
                   {u"表のコメントが変更されました（なし → 売上 '1'）。"_qs}},
        ChangeCase{"long value is not quoted",
                   aspect(u"マテリアライズド・ビュー"_qs, {}, 0, {u"問合せ"_qs, u"更新方法"_qs}),
                   {{longQuery, u"FORCE"_qs}},
                   {{longQuery + u" AND Y = 2"_qs, u"COMPLETE"_qs}},
                   {u"マテリアライズド・ビューの問合せが変更されました。"_qs,
                    u"マテリアライズド・ビューの更新方法が変更されました（FORCE → COMPLETE）。"_qs}},
        ChangeCase{"item added, named as quoted",
                   aspect(u"列"_qs, {}, 1, {u"型"_qs, u"既定値"_qs}, true),
                   {{u"ID"_qs, u"NUMBER"_qs, QString()}, {u"b"_qs, u"VARCHAR2"_qs, QString()}},
                   {{u"ID"_qs, u"NUMBER"_qs, QString()},
                    {u"b"_qs, u"VARCHAR2"_qs, QString()},
                    {u"D 列"_qs, u"VARCHAR2"_qs, QString()}},
                   {u"列 \"D 列\" が追加されました。"_qs}},
        ChangeCase{"item dropped and another changed",
                   aspect(u"列"_qs, {}, 1, {u"型"_qs, u"既定値"_qs}, true),
                   {{u"ID"_qs, u"NUMBER"_qs, QString()}, {u"B"_qs, u"VARCHAR2"_qs, QString()}},
                   {{u"ID"_qs, u"NUMBER"_qs, u"0"_qs}},
                   {u"列 ID の既定値が変更されました（なし → 0）。"_qs, u"列 B が削除されました。"_qs}},
        ChangeCase{"order of kept items", aspect(u"列"_qs, {}, 1, {u"型"_qs}, true),
                   {{u"A"_qs, u"NUMBER"_qs}, {u"B"_qs, u"NUMBER"_qs}, {u"C"_qs, u"NUMBER"_qs}},
                   {{u"A"_qs, u"NUMBER"_qs}, {u"C"_qs, u"NUMBER"_qs}, {u"B"_qs, u"NUMBER"_qs}},
                   {u"列の順序が変更されました。"_qs}},
        ChangeCase{"order that does not matter", aspect(u"制約"_qs, {}, 1, {u"状態"_qs}),
                   {{u"A"_qs, u"ENABLED"_qs}, {u"B"_qs, u"ENABLED"_qs}},
                   {{u"B"_qs, u"ENABLED"_qs}, {u"A"_qs, u"ENABLED"_qs}},
                   {}},
        ChangeCase{"list of an item's rows", aspect(u"制約"_qs, u"の列"_qs, 1, {QString()}),
                   {{u"K"_qs, u"A"_qs}, {u"L"_qs, u"X"_qs}},
                   {{u"K"_qs, u"A"_qs}, {u"K"_qs, u"B"_qs}, {u"L"_qs, u"X"_qs}},
                   {u"制約 K の列が変更されました（A → A, B）。"_qs}},
        ChangeCase{"two key fields as owner.name", aspect(u"索引"_qs, {}, 2, {u"状態"_qs}),
                   {{u"HR"_qs, u"Ix 1"_qs, u"VALID"_qs}},
                   {},
                   {u"索引 HR.\"Ix 1\" が削除されました。"_qs}},
        ChangeCase{"item's part made", aspect(u"列"_qs, u"のコメント"_qs, 1, {QString()}),
                   {},
                   {{u"C"_qs, u"メモ"_qs}},
                   {u"列 C のコメントが追加されました。"_qs}}),
    [](const ::testing::TestParamInfo<ChangeCase> &info) {
        std::string n = info.param.name;
        for (char &ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return n;
    });

TEST(LoadStateChangedText, NamesTheObjectAndEveryChangeUpToAScreenful)
{
    QStringList changes;
    for (int i = 1; i <= 17; ++i)
        changes << u"列 C%1 が追加されました。"_qs.arg(i);
    const QString text = LoadStateChangedText(u"表 HR.\"T 1\""_qs, changes);
    EXPECT_TRUE(text.startsWith(u"表 HR.\"T 1\" は、この画面に読み込んだ後で他のセッションによって変更されました。\r\n"
                                "列 C1 が追加されました。\r\n"_qs))
        << qPrintable(text);
    EXPECT_TRUE(text.contains(u"列 C15 が追加されました。\r\nほか 2 件\r\n変更は実行していません。"_qs)) << qPrintable(text);
    EXPECT_FALSE(text.contains(u"C16"_qs));
}

// The aspects on the server, as SCOTT reads them, for one release.
template <const char *Alias> class LoadStateSim : public vntest::EditorSimSuite<Alias>
{
protected:
    void prepareSchema() override
    {
        this->execAs("SYS", "GRANT CREATE MATERIALIZED VIEW, CREATE TRIGGER TO SCOTT");
        this->execAs("SYS", "CREATE USER U1 IDENTIFIED BY p");
        for (const char *sql : {
                 "CREATE TABLE \"Tab '1' 名\" (ID NUMBER CONSTRAINT \"Tab_Pk\" PRIMARY KEY, B VARCHAR2(10) "
                 "DEFAULT 'b', C DATE, L CLOB) PARTITION BY RANGE (ID) (PARTITION P1 VALUES LESS THAN (10), "
                 "PARTITION P2 VALUES LESS THAN (MAXVALUE))",
                 "COMMENT ON TABLE \"Tab '1' 名\" IS 'it''s'",
                 "COMMENT ON COLUMN \"Tab '1' 名\".B IS 'ビー'",
                 "CREATE INDEX \"Ix '1' 名\" ON \"Tab '1' 名\" (B, C) PCTFREE 20",
                 "CREATE TRIGGER TAB_BI BEFORE INSERT ON \"Tab '1' 名\" FOR EACH ROW BEGIN :NEW.B := 'x'; END;",
                 "GRANT SELECT ON \"Tab '1' 名\" TO U1",
                 "GRANT UPDATE (B) ON \"Tab '1' 名\" TO U1",
                 "CREATE TABLE KM (ID NUMBER PRIMARY KEY, V VARCHAR2(10))",
                 "CREATE MATERIALIZED VIEW LOG ON KM WITH PRIMARY KEY",
                 "CREATE MATERIALIZED VIEW KMV REFRESH FORCE ON DEMAND AS SELECT ID, V FROM KM",
             })
            quoted("SCOTT", sql);
    }
    // Fixture SQL whose names are quoted: the control command takes a
    // double quote escaped.
    void quoted(const char *user, const std::string &sql)
    {
        std::string escaped;
        for (const char ch : sql) {
            if (ch == '"' || ch == '\\')
                escaped += '\\';
            escaped += ch;
        }
        this->execAs(user, escaped);
    }
    TDictReader reader()
    {
        return [this](const QString &sql, const QStringList &binds) {
            QList<QStringList> out = this->rows(sql, binds);
            return out;
        };
    }
    TVersionSelect version(qint32 v, qint32 full)
    {
        return [v, full](qint32 threshold, const QString &reached, const QString &below) {
            return SelectByVersion(threshold, v, full, reached, below);
        };
    }
    // Each kind's aspects read twice without a change between, then once
    // after `change`: the same, then what the change made.
    void readAll(qint32 v, qint32 full)
    {
        const TVersionSelect select = version(v, full);
        struct Kind
        {
            QList<TLoadAspect> aspects;
            QString name;
            const char *change;
            QString said;
        };
        const QList<Kind> kinds{
            {TableLoadAspects(select, false), u"Tab '1' 名"_qs,
             "ALTER TABLE \"Tab '1' 名\" ADD CONSTRAINT \"Tab_Ck\" CHECK (ID > 0)",
             u"制約 \"Tab_Ck\" が追加されました。"_qs},
            {IndexLoadAspects(select), u"Ix '1' 名"_qs, "ALTER INDEX \"Ix '1' 名\" REBUILD TABLESPACE SYSTEM",
             u"索引の表領域が変更されました（USERS → SYSTEM）。"_qs},
            {MViewLoadAspects(select), u"KMV"_qs, "ALTER MATERIALIZED VIEW KMV REFRESH COMPLETE",
             u"マテリアライズド・ビューの更新方法が変更されました（FORCE → COMPLETE）。"_qs},
            {MViewLogLoadAspects(select, false), u"KM"_qs, "ALTER MATERIALIZED VIEW LOG ON KM ADD (V)",
             u"ログの列 V が追加されました。"_qs},
        };
        for (const Kind &k : kinds) {
            const TLoadRows first = ReadLoadState(k.aspects, reader(), u"SCOTT"_qs, k.name);
            EXPECT_EQ(first, ReadLoadState(k.aspects, reader(), u"SCOTT"_qs, k.name)) << qPrintable(k.name);
            bool any = false;
            for (const QList<QStringList> &rows : first)
                any = any || !rows.isEmpty();
            EXPECT_TRUE(any) << qPrintable(k.name);
            quoted("SCOTT", k.change);
            const QStringList said =
                LoadStateChanges(k.aspects, first, ReadLoadState(k.aspects, reader(), u"SCOTT"_qs, k.name));
            EXPECT_TRUE(said.contains(k.said)) << qPrintable(said.join(u'\n'));
        }
    }
};

inline constexpr char AliasState10[] = "LOADSTATE10";
inline constexpr char AliasState11[] = "LOADSTATE11";
inline constexpr char AliasState8[] = "LOADSTATE8";

class LoadStateSim10 : public LoadStateSim<AliasState10>
{
};
class LoadStateSim11 : public LoadStateSim<AliasState11>
{
protected:
    std::string profile() const override { return "11.1.0.7"; }
};
class LoadStateSim8 : public LoadStateSim<AliasState8>
{
protected:
    std::string profile() const override { return "8.1.7.4"; }
};

TEST_F(LoadStateSim10, EveryAspectReadsAndSeesAChange)
{
    readAll(100200, 10020004);
}

TEST_F(LoadStateSim11, EveryAspectReadsAndSeesAChange)
{
    readAll(110100, 11010007);
}

TEST_F(LoadStateSim8, EveryAspectReadsAndSeesAChange)
{
    readAll(80107, 8010704);
}

} // namespace
