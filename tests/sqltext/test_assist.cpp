// Code assistance without a server: the word's parts, the choice of list by
// the parts' kinds, the statement around the caret, the cache, and the
// resolution against a small dictionary held in memory.

#include "sqltext/vnassist.h"

#include <QDateTime>
#include <QMap>

#include <gtest/gtest.h>
#include "../access/qtprint.h"

using namespace vn;
using K = TvnAssistKind;
using L = TvnAssistListKind;

namespace {

TEST(AssistWord, SplitsAtDots)
{
    struct Case {
        const char *word;
        QStringList parts;
        bool complete;
        bool valid;
    };
    const Case cases[] = {
        {"", {""}, false, true},
        {"EM", {"EM"}, false, true},
        {"SCOTT.", {"SCOTT"}, true, true},
        {"SCOTT.EM", {"SCOTT", "EM"}, false, true},
        {"SCOTT.EMP.", {"SCOTT", "EMP"}, true, true},
        {"A.B.C.D", {"A", "B", "C", "D"}, false, true},
        {"A.B.C.D.", {"A", "B", "C", "D"}, true, true},
        {"A.B.C.D.E", {}, false, false},
        {".", {}, false, false},
        {"..", {}, false, false},
    };
    for (const Case &c : cases) {
        const TvnAssistWord w = SplitAssistWord(QString::fromUtf8(c.word));
        EXPECT_EQ(w.valid, c.valid) << c.word;
        if (c.valid) {
            EXPECT_EQ(w.parts, c.parts) << c.word;
            EXPECT_EQ(w.complete, c.complete) << c.word;
        }
    }
}

TEST(AssistChoice, ListByKindsOfTheParts)
{
    struct Case {
        QList<K> kinds;
        L list;
        int objectPart;
        int filterPart;
        bool keywords;
    };
    const Case cases[] = {
        {{K::Schema}, L::Objects, 0, -1, false},
        {{K::Prefix}, L::Objects, -1, 0, true},
        {{K::Table}, L::Columns, 0, -1, false},
        {{K::Alias}, L::Columns, 0, -1, false},
        {{K::Package}, L::SubPrograms, 0, -1, false},
        {{K::Schema, K::Prefix}, L::Objects, 0, 1, false},
        {{K::Schema, K::Table}, L::Columns, 1, -1, false},
        {{K::Schema, K::Package}, L::SubPrograms, 1, -1, false},
        {{K::Table, K::Prefix}, L::Columns, 0, 1, false},
        {{K::Alias, K::Prefix}, L::Columns, 0, 1, false},
        {{K::Package, K::Prefix}, L::SubPrograms, 0, 1, false},
        {{K::Schema, K::Table, K::Prefix}, L::Columns, 1, 2, false},
        {{K::Schema, K::Package, K::Prefix}, L::SubPrograms, 1, 2, false},
        // Everything else shows nothing.
        {{K::Object}, L::None, -1, -1, false},
        {{K::Table, K::Table}, L::None, -1, -1, false},
        {{K::Package, K::Program}, L::None, -1, -1, false},
        {{K::Schema, K::Object}, L::None, -1, -1, false},
        {{K::Schema, K::Table, K::Table}, L::None, -1, -1, false},
        {{K::Alias, K::Table, K::Prefix}, L::None, -1, -1, false},
        {{K::Schema, K::Schema, K::Table, K::Prefix}, L::None, -1, -1, false},
    };
    for (const Case &c : cases) {
        const TvnAssistChoice choice = ChooseCodeAssistList(c.kinds);
        SCOPED_TRACE(testing::PrintToString(static_cast<int>(c.kinds.size())) + " parts, first " +
                     testing::PrintToString(static_cast<int>(c.kinds.first())));
        EXPECT_EQ(choice.list, c.list);
        if (c.list != L::None) {
            EXPECT_EQ(choice.objectPart, c.objectPart);
            EXPECT_EQ(choice.filterPart, c.filterPart);
            EXPECT_EQ(choice.keywords, c.keywords);
        }
    }
}

TEST(AssistStatement, TheStatementAroundTheCaretsLine)
{
    const QStringList script{
        "SELECT * FROM EMP E;",        // 0
        "",                            // 1
        "SELECT E.NAME",               // 2
        "  FROM DEPT E",               // 3
        " WHERE E.ID = 1;",            // 4
        "BEGIN",                       // 5
        "  UPDATE T E SET E.A = 1;",   // 6
        "END;",                        // 7
        "/",                           // 8
        "SELECT E. FROM ORDERS E",     // 9: being typed, no end yet
    };
    EXPECT_EQ(StatementAroundLine(script, 0), QStringList({"SELECT * FROM EMP E;"}));
    EXPECT_EQ(StatementAroundLine(script, 3), script.mid(2, 3));
    EXPECT_EQ(StatementAroundLine(script, 6), script.mid(5, 3));
    EXPECT_EQ(StatementAroundLine(script, 9), script.mid(9, 1));
    // Between statements: nothing to read aliases from but the whole text.
    EXPECT_EQ(StatementAroundLine(script, 1), script);
}

// A dictionary in memory that answers the service's questions.
class FakeDictionary
{
public:
    struct Column {
        QString name, type, length, precision, scale;
    };
    QString user = "SCOTT";
    QStringList users{"SCOTT", "HR"};
    QMap<QString, QList<Column>> tables; // "OWNER.NAME"
    QMap<QString, QStringList> keys;
    QStringList views;
    QMap<QString, QStringList> synonyms; // "OWNER.NAME" -> owner, name, link
    QMap<QString, QMap<QString, bool>> packages; // "OWNER.NAME" -> program, function?
    QList<QStringList> objects;                  // owner, name, type
    int questions = 0;

    TvnAssistRows run(const QString &sql, const QList<TvnAssistBind> &binds)
    {
        ++questions;
        QMap<QString, QString> b;
        for (const TvnAssistBind &bind : binds)
            b.insert(bind.first, bind.second);
        const QString owner = b.value("OWNER");
        const auto one = [](bool found, const QString &v) {
            return found ? TvnAssistRows{{v}} : TvnAssistRows{};
        };
        if (sql == AssistSQL::ObjectTypes) {
            const QString key = owner + '.' + b["OBJECT_NAME"];
            QStringList types;
            if (tables.contains(key))
                types.append(views.contains(key) ? "VIEW" : "TABLE");
            if (synonyms.contains(key))
                types.append("SYNONYM");
            if (packages.contains(key))
                types.append("PACKAGE");
            for (const QStringList &o : objects)
                if (o[0] == owner && o[1] == b["OBJECT_NAME"])
                    types.append(o[2]);
            types.removeDuplicates();
            TvnAssistRows rows;
            for (const QString &t : types)
                rows.append({t});
            return rows;
        }
        if (sql == AssistSQL::Synonyms) {
            const QString key = owner + '.' + b["SYNONYM_NAME"];
            return synonyms.contains(key) ? TvnAssistRows{synonyms[key]} : TvnAssistRows{};
        }
        if (sql == AssistSQL::Users)
            return one(users.contains(b["USERNAME"]), b["USERNAME"]);
        if (sql == AssistSQL::Programs)
            return one(packages.value(owner + '.' + b["PACKAGE_NAME"]).contains(b["PROCEDURE_NAME"]),
                       b["PROCEDURE_NAME"]);
        if (sql == AssistSQL::PrimaryKey) {
            TvnAssistRows rows;
            for (const QString &k : keys.value(owner + '.' + b["NAME"]))
                rows.append({k});
            return rows;
        }
        if (sql == AssistSQL::SubPrograms) {
            TvnAssistRows rows;
            const auto programs = packages.value(owner + '.' + b["NAME"]);
            for (auto it = programs.begin(); it != programs.end(); ++it)
                rows.append({it.key(), it.value() ? "FUNCTION" : "PROCEDURE"});
            return rows;
        }
        if (sql.contains("FROM ALL_TAB_COL")) {
            TvnAssistRows rows;
            for (const Column &c : tables.value(owner + '.' + b["TABLENAME"]))
                rows.append({c.name, c.type, c.length, c.precision, c.scale, c.length, "B", "NO"});
            return rows;
        }
        if (sql.contains("FROM ALL_OBJECTS")) {
            TvnAssistRows rows;
            for (const QStringList &o : objects)
                if (o[0] == owner)
                    rows.append({o[1], o[2]});
            return rows;
        }
        ADD_FAILURE() << "unexpected question " << sql.toStdString();
        return {};
    }
    TvnAssistRunner runner()
    {
        return [this](const QString &sql, const QList<TvnAssistBind> &binds) {
            return run(sql, binds);
        };
    }
};

FakeDictionary scott()
{
    FakeDictionary d;
    d.tables["SCOTT.EMP"] = {{"EMPNO", "NUMBER", "22", "4", "0"},
                             {"ENAME", "VARCHAR2", "10", "", ""},
                             {"HIREDATE", "DATE", "7", "", ""}};
    d.keys["SCOTT.EMP"] = {"EMPNO"};
    d.tables["HR.JOBS"] = {{"JOB_ID", "VARCHAR2", "10", "", ""}};
    d.synonyms["SCOTT.JOBS"] = {"HR", "JOBS", ""};
    d.synonyms["SCOTT.REMOTE"] = {"HR", "JOBS", "PROD.EXAMPLE.COM"};
    d.synonyms["SCOTT.LOOP_A"] = {"SCOTT", "LOOP_B", ""};
    d.synonyms["SCOTT.LOOP_B"] = {"SCOTT", "LOOP_A", ""};
    d.synonyms["SCOTT.API"] = {"HR", "JOB_API", ""};
    d.packages["HR.JOB_API"] = {{"HIRE", false}, {"SALARY_OF", true}};
    d.objects = {{"SCOTT", "EMP", "TABLE"}, {"SCOTT", "JOBS", "SYNONYM"},
                 {"SCOTT", "REMOTE", "SYNONYM"}, {"SCOTT", "LOOP_A", "SYNONYM"},
                 {"SCOTT", "LOOP_B", "SYNONYM"}, {"SCOTT", "API", "SYNONYM"},
                 {"SCOTT", "EMP_SEQ", "SEQUENCE"}, {"HR", "JOBS", "TABLE"},
                 {"HR", "JOB_API", "PACKAGE"}};
    return d;
}

QStringList captions(const TvnAssistResult &r)
{
    QStringList out;
    for (const TvnAssistCandidate &c : r.candidates)
        out.append(c.caption);
    return out;
}

TvnAssistRequest request(const QString &word, const QStringList &statement = {})
{
    TvnAssistRequest r;
    r.word = word;
    r.statement = statement;
    r.userName = "SCOTT";
    r.serverVersion = 100204;
    r.keywords = {"EXISTS", "END", "SELECT"};
    return r;
}

TEST(AssistBuild, WhatEachWordOffers)
{
    struct Case {
        const char *why;
        const char *word;
        QStringList statement;
        QStringList captions; // empty: nothing to show
        const char *filter;
    };
    const Case cases[] = {
        {"a prefix: own objects, then keywords", "E", {},
         {"EMP", "JOBS", "REMOTE", "LOOP_A", "LOOP_B", "API", "EMP_SEQ", "EXISTS", "END", "SELECT"},
         "E"},
        {"a table", "emp.", {}, {"*", "EMPNO", "ENAME", "HIREDATE"}, ""},
        {"a table and a prefix", "EMP.EN", {}, {"*", "EMPNO", "ENAME", "HIREDATE"}, "EN"},
        {"a synonym to another schema's table", "JOBS.", {}, {"*", "JOB_ID"}, ""},
        {"a synonym to another schema's package", "API.S", {}, {"HIRE", "SALARY_OF"}, "S"},
        {"a schema", "HR.", {}, {"JOBS", "JOB_API"}, ""},
        {"a schema's table", "HR.JOBS.J", {}, {"*", "JOB_ID"}, "J"},
        {"an alias", "J.", {"SELECT J. FROM HR.JOBS J"}, {"*", "JOB_ID"}, ""},
        {"an alias of a synonym", "S.", {"SELECT S. FROM JOBS S"}, {"*", "JOB_ID"}, ""},
        {"an unreadable statement still offers schemas", "HR.", {"SELECT (( FROM 'x"},
         {"JOBS", "JOB_API"}, ""},
        {"a synonym over a database link", "REMOTE.", {}, {}, ""},
        {"synonyms that stand for each other", "LOOP_A.", {}, {}, ""},
        {"another kind of object", "EMP_SEQ.", {}, {}, ""},
        {"an unknown name", "NOPE.", {}, {}, ""},
        {"five parts", "A.B.C.D.E", {}, {}, ""},
        {"a lone dot", ".", {}, {}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        FakeDictionary d = scott();
        const TvnAssistResult r = BuildCodeAssist(request(c.word, c.statement), d.runner());
        EXPECT_EQ(captions(r), c.captions);
        EXPECT_EQ(r.filter, QString::fromUtf8(c.filter));
    }
}

// Each question is a round trip to the server, and on a large dictionary
// each costs about as much as the list itself: a table's columns take the
// columns and the key, nothing more.
TEST(AssistBuild, AsksNoMoreQuestionsThanTheWordNeeds)
{
    const QList<QPair<QString, int>> cases{
        {"E", 1},        // the objects
        {"EMP.", 2},     // the columns (which show it is a table) and the key
        {"EMP.EN", 2},
        {"HR.", 4},      // no columns, no object of SCOTT's, a user; the objects
        {"HR.JOBS.", 4}, // not an object, a user; the columns and the key
        // No columns, a synonym, what it stands for and that one's kind; the
        // columns and the key.
        {"JOBS.", 6},
        {"NOPE.", 4},    // no columns, no object, no user, no public synonym
    };
    for (const auto &c : cases) {
        FakeDictionary d = scott();
        BuildCodeAssist(request(c.first), d.runner());
        EXPECT_EQ(d.questions, c.second) << c.first.toStdString();
    }
}

TEST(AssistBuild, ColumnsShowTypeSizeAndKey)
{
    FakeDictionary d = scott();
    const TvnAssistResult r = BuildCodeAssist(request("EMP."), d.runner());
    ASSERT_EQ(r.candidates.size(), 4);
    EXPECT_EQ(r.firstHeading, QString("列名"));
    EXPECT_EQ(r.secondHeading, QString("データ型"));
    EXPECT_EQ(r.candidates[0].type, QString());
    EXPECT_EQ(r.candidates[0].image, -1);
    EXPECT_EQ(r.candidates[1].type, QString("NUMBER(4,0)"));
    EXPECT_EQ(r.candidates[1].image, 46);
    EXPECT_EQ(r.candidates[2].type, QString("VARCHAR2(10)"));
    EXPECT_EQ(r.candidates[2].image, -1);
    EXPECT_EQ(r.candidates[3].type, QString("DATE"));
}

TEST(AssistBuild, ObjectsCarryTheirKindsImage)
{
    FakeDictionary d = scott();
    const TvnAssistResult r = BuildCodeAssist(request(""), d.runner());
    ASSERT_GE(r.candidates.size(), 9);
    EXPECT_EQ(r.firstHeading, QString("オブジェクト名"));
    EXPECT_EQ(r.candidates[0].image, 45); // TABLE
    EXPECT_EQ(r.candidates[1].image, 60); // SYNONYM
    EXPECT_EQ(r.candidates[6].image, 58); // SEQUENCE
    EXPECT_EQ(r.candidates.last().type, QString("KEYWORD"));
    EXPECT_EQ(r.candidates.last().image, 10);
}

TEST(AssistBuild, NamesGoInAsTheyMustBeWritten)
{
    FakeDictionary d = scott();
    d.tables["SCOTT.MIX"] = {{"lowcol", "NUMBER", "22", "", ""},
                             {"LOWCOL", "NUMBER", "22", "", ""},
                             {"Mixed Case", "DATE", "7", "", ""},
                             {"a\"b", "DATE", "7", "", ""},
                             {"名前", "DATE", "7", "", ""},
                             {"C_1$#", "DATE", "7", "", ""}};
    d.objects.append({"SCOTT", "MIX", "TABLE"});
    d.objects.append({"SCOTT", "lowtab", "TABLE"});
    const TvnAssistResult columns = BuildCodeAssist(request("MIX."), d.runner());
    QStringList texts;
    for (const TvnAssistCandidate &c : columns.candidates)
        texts.append(c.text);
    EXPECT_EQ(texts, QStringList({"", "\"lowcol\"", "LOWCOL", "\"Mixed Case\"", "\"a\"\"b\"",
                                  "\"名前\"", "C_1$#"}));

    const TvnAssistResult objects = BuildCodeAssist(request(""), d.runner());
    QMap<QString, QString> byCaption;
    for (const TvnAssistCandidate &c : objects.candidates)
        byCaption.insert(c.caption, c.text);
    EXPECT_EQ(byCaption.value("lowtab"), QString("\"lowtab\""));
    EXPECT_EQ(byCaption.value("EMP"), QString("EMP"));
    // Keywords go in as they stand.
    EXPECT_EQ(byCaption.value("SELECT"), QString("SELECT"));
}

TEST(AssistBuild, ImageOfEachObjectType)
{
    const QList<QPair<QString, int>> cases{
        {"TABLE", 45},         {"INDEX", 46},
        {"VIEW", 47},          {"JAVA SOURCE", 48},
        {"JAVA CLASS", 49},    {"JAVA RESOURCE", 50},
        {"PROCEDURE", 51},     {"FUNCTION", 52},
        {"PACKAGE", 53},       {"TYPE", 55},
        {"TRIGGER", 57},       {"SEQUENCE", 58},
        {"CLUSTER", 59},       {"SYNONYM", 60},
        {"MATERIALIZED VIEW", 61}, {"MATERIALIZED VIEW LOG", 62},
        {"REFRESH GROUP", 63}, {"DATABASE LINK", 64},
        {"LIBRARY", 65},       {"CONSTRAINT", 66},
        {"PACKAGE BODY", -1},  {"TYPE BODY", -1},
        {"DIRECTORY", -1},     {"USER", -1},
        {"", -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AssistObjectImage(c.first), c.second) << c.first.toStdString();
}

TEST(AssistCache, AnswersRepeatedQuestionsUntilTheyAge)
{
    FakeDictionary d = scott();
    TvnAssistCache cache;
    QDateTime now = QDateTime(QDate(2024, 4, 1), QTime(9, 0), Qt::UTC);
    cache.setClock([&now] { return now; });
    const TvnAssistRunner run = CachedRunner(d.runner(), cache);

    const TvnAssistResult first = BuildCodeAssist(request("JOBS."), run);
    const int asked = d.questions;
    ASSERT_GT(asked, 0);
    const TvnAssistResult again = BuildCodeAssist(request("JOBS."), run);
    EXPECT_EQ(d.questions, asked);
    EXPECT_EQ(captions(again), captions(first));

    // Another table is another question.
    BuildCodeAssist(request("EMP."), run);
    EXPECT_GT(d.questions, asked);
    const int withEmp = d.questions;

    // An answer serves for a while, then the dictionary is asked again.
    now = now.addSecs(TvnAssistCache::LifetimeSeconds - 1);
    BuildCodeAssist(request("JOBS."), run);
    EXPECT_EQ(d.questions, withEmp);
    now = now.addSecs(1);
    d.tables["HR.JOBS"].append({"MIN_SALARY", "NUMBER", "22", "6", ""});
    EXPECT_EQ(captions(BuildCodeAssist(request("JOBS."), run)),
              QStringList({"*", "JOB_ID", "MIN_SALARY"}));
    EXPECT_GT(d.questions, withEmp);

    // Clearing forgets everything.
    d.tables["HR.JOBS"].removeLast();
    cache.clear();
    EXPECT_EQ(captions(BuildCodeAssist(request("JOBS."), run)), QStringList({"*", "JOB_ID"}));
}

TEST(AssistCache, KeepsQuestionsWithOtherValuesApart)
{
    TvnAssistCache cache;
    cache.insert("Q", {{"A", "1"}, {"B", "2"}}, {{"x"}});
    EXPECT_NE(cache.find("Q", {{"A", "1"}, {"B", "2"}}), nullptr);
    EXPECT_EQ(cache.find("Q", {{"A", "12"}, {"B", ""}}), nullptr);
    EXPECT_EQ(cache.find("Q", {{"A", "1"}}), nullptr);
    EXPECT_EQ(cache.find("Q ", {{"A", "1"}, {"B", "2"}}), nullptr);
    EXPECT_EQ(cache.size(), 1);
}

} // namespace
