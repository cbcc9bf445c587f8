// The window's decisions without widgets: offered set types, rule summaries,
// the checks before a run and the settings document per table.
#include "datautil/vndatagendoc.h"
#include "main/vnusercmd.h"

#include "common/vnsubtext.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vn;
using namespace Qt::Literals::StringLiterals;

namespace
{

TColParams col(const QString &name, const QString &type, int length = 10, bool mandatory = false)
{
    TColParams c;
    c.Name = name;
    c.DataType = type;
    c.Length = length;
    c.Mandatory = mandatory;
    return c;
}

TEST(OfferedSetTypes, ByColumnKindKeyAndMode)
{
    struct Case {
        const char *name;
        TColParams rule;
        bool keyed, parent;
        std::vector<int> offered;
    } cases[] = {
        {"virtual", col(u"V"_s, u"VIRTUAL"_s), false, true, {stNone}},
        {"nullable_varchar2",
         col(u"S"_s, u"VARCHAR2"_s),
         false,
         false,
         {stNone, stSerial, stFixed, stRandomString, stChoice, stTemplate, stLinkTable}},
        {"mandatory_number",
         col(u"N"_s, u"NUMBER"_s, 5, true),
         false,
         false,
         {stSerial, stFixed, stRandomNumber, stChoice, stTemplate, stLinkTable}},
        {"nullable_timestamp",
         col(u"T"_s, u"TIMESTAMP(6)"_s),
         false,
         false,
         {stNone, stSerialDate, stFixed, stRandomDate, stChoice, stTemplate, stLinkTable}},
        {"primary_key_in_parent_mode",
         col(u"ID"_s, u"NUMBER"_s, 8, true),
         true,
         true,
         {stSerial, stFixed, stLinkTable, stParentValue}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(OfferedSetTypes(c.rule, c.keyed, c.parent), c.offered) << c.name;
}

TEST(RuleSummary, TextsOfTheColumnList)
{
    TColParams serial = col(u"A"_s, u"VARCHAR2"_s);
    serial.SetType = stRandomNumber;
    serial.PrefixOn = true;
    serial.Prefix = u"A"_s;
    serial.NumFrom = 1;
    serial.NumTo = 100;
    serial.Marume = 5;
    serial.NullRatio = 10;
    EXPECT_EQ(RuleSummary(serial), u"A + 1～100(5) NULL10%"_s);
    serial.PrefixOn = false;
    serial.NumFrom = serial.NumTo = 0;
    serial.NullRatio = 0;
    EXPECT_EQ(RuleSummary(serial), u"(5)"_s);

    TColParams choice = col(u"C"_s, u"VARCHAR2"_s);
    choice.SetType = stChoice;
    choice.Values = {u"A"_s, u"B"_s, QString()};
    EXPECT_EQ(RuleSummary(choice), u"A,B"_s);
    TColParams link = col(u"L"_s, u"NUMBER"_s);
    link.SetType = stLinkTable;
    link.LinkTable = u"DEPT"_s;
    link.LinkColumn = u"DEPTNO"_s;
    EXPECT_EQ(RuleSummary(link), u"DEPT.DEPTNO"_s);
    TColParams fixed = col(u"F"_s, u"DATE"_s);
    fixed.SetType = stFixed;
    fixed.Values = {u"SYSDATE,"_s};
    EXPECT_EQ(RuleSummary(fixed), u"SYSDATE"_s);
    TColParams str = col(u"S"_s, u"VARCHAR2"_s);
    str.SetType = stRandomString;
    str.StrType = 5;
    str.NullRatio = 3;
    EXPECT_EQ(RuleSummary(str), u"メールアドレス NULL3%"_s);
}

TEST(InputCheck, RefusesInTheOrderOfTheChecks)
{
    auto one = [](const std::function<void(TColParams &)> &set) {
        TColParams c = col(u"C"_s, u"NUMBER"_s, 5);
        set(c);
        return TColRules{c};
    };
    TDataGenSettings normal;
    normal.Count = 10;
    TDataGenSettings parent;
    parent.Mode = 1;
    parent.MastOwner = u"SCOTT"_s;
    parent.MastTable = u"DEPT"_s;
    parent.CountFrom = 1;
    parent.CountTo = 2;
    const TColRules serial = one([](TColParams &c) {
        c.SetType = stSerial;
        c.Marume = 1;
    });
    struct Case {
        const char *name;
        TDataGenSettings settings;
        TColRules rules;
        QString message; // empty: accepted
        TDataGenRefusal::Focus focus;
    };
    auto with = [](TDataGenSettings s, const std::function<void(TDataGenSettings &)> &f) {
        f(s);
        return s;
    };
    const Case cases[] = {
        {"accepted", normal, serial, {}, TDataGenRefusal::List},
        {"no_count", with(normal, [](auto &s) { s.Count = 0; }), serial,
         u"作成件数を入力して下さい。"_s, TDataGenRefusal::Count},
        {"no_parent_schema", with(parent, [](auto &s) { s.MastOwner.clear(); }), serial,
         u"親テーブルを指定して下さい。"_s, TDataGenRefusal::MasterSchema},
        {"no_parent_table", with(parent, [](auto &s) { s.MastTable = u" "_s; }), serial,
         u"親テーブルを指定して下さい。"_s, TDataGenRefusal::MasterTable},
        {"no_child_count", with(parent, [](auto &s) { s.CountTo = 0; }), serial,
         u"作成件数を入力して下さい。"_s, TDataGenRefusal::CountTo},
        {"nothing_set", normal, one([](TColParams &) {}),
         u"いずれかの項目に設定値を指定して下さい。"_s, TDataGenRefusal::List},
        {"start_too_large", normal, one([](TColParams &c) {
             c.SetType = stSerial;
             c.Marume = 1;
             c.NumFrom = 100001;
         }),
         u"開始値の値が大きすぎます。"_s, TDataGenRefusal::Column},
        {"end_too_large", normal, one([](TColParams &c) {
             c.SetType = stRandomNumber;
             c.NumTo = 100001;
         }),
         u"終了値の値が大きすぎます。"_s, TDataGenRefusal::Column},
        {"end_below_start", normal, one([](TColParams &c) {
             c.SetType = stRandomNumber;
             c.NumFrom = 50;
             c.NumTo = 10;
         }),
         u"From ＞ To の指定はできません。"_s, TDataGenRefusal::Column},
        {"no_increment", normal, one([](TColParams &c) { c.SetType = stSerial; }),
         u"増分値が指定されていません。"_s, TDataGenRefusal::Column},
        {"empty_prefix", normal, one([](TColParams &c) {
             c.SetType = stSerial;
             c.Marume = 1;
             c.PrefixOn = true;
         }),
         u"接頭句が指定されていません。"_s, TDataGenRefusal::Column},
        {"max_length_beyond_column", normal, one([](TColParams &c) {
             c.SetType = stRandomString;
             c.MaxLength = u"6"_s;
         }),
         u"指定した長さが列の長さを超えています。"_s, TDataGenRefusal::StrDigit},
        {"dates_reversed", normal, one([](TColParams &c) {
             c.SetType = stRandomDate;
             c.DateFrom = QDateTime(QDate(2024, 2, 2), QTime(0, 0));
             c.DateTo = QDateTime(QDate(2024, 2, 1), QTime(0, 0));
         }),
         u"From ＞ To の指定はできません。"_s, TDataGenRefusal::Column},
        {"no_choice", normal, one([](TColParams &c) { c.SetType = stChoice; }),
         u"選択値が指定されていません。"_s, TDataGenRefusal::Column},
        {"no_fixed", normal, one([](TColParams &c) { c.SetType = stFixed; }),
         u"固定値が指定されていません。"_s, TDataGenRefusal::Column},
        {"fixed_invalid", normal, one([](TColParams &c) {
             c.SetType = stFixed;
             c.Values = {u"BAD"_s};
         }),
         u"固定値として設定された値が無効です。"_s, TDataGenRefusal::Column},
        {"no_word_list", normal, one([](TColParams &c) { c.SetType = stTemplate; }),
         u"テンプレートファイルが指定されていません。"_s, TDataGenRefusal::Column},
        {"no_link_table", normal, one([](TColParams &c) { c.SetType = stLinkTable; }),
         u"リンクテーブルが指定されていません。"_s, TDataGenRefusal::Column},
        {"no_link_column", normal, one([](TColParams &c) {
             c.SetType = stLinkTable;
             c.LinkTable = u"T"_s;
         }),
         u"リンクテーブル列が指定されていません。"_s, TDataGenRefusal::Column},
        {"no_parent_column", normal, one([](TColParams &c) { c.SetType = stParentValue; }),
         u"マスターテーブル列が指定されていません。"_s, TDataGenRefusal::Column},
    };
    for (const Case &c : cases) {
        const auto refusal = CheckDataGenInput(
            c.settings, c.rules, [](const QStringList &lines) { return lines.value(0) != u"BAD"; });
        if (c.message.isEmpty()) {
            EXPECT_FALSE(refusal.has_value()) << c.name;
            continue;
        }
        ASSERT_TRUE(refusal.has_value()) << c.name;
        EXPECT_EQ(refusal->Message, c.message) << c.name;
        EXPECT_EQ(refusal->Target, c.focus) << c.name;
    }
}

class SettingsDocument : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    TColRules columns()
    {
        return {col(u"ID"_s, u"NUMBER"_s, 8, true), col(u"NAME"_s, u"VARCHAR2"_s, 20),
                col(u"MADE"_s, u"DATE"_s, 7)};
    }
    QString write(const QByteArray &bytes)
    {
        const QString file = dir.filePath(u"doc.prm"_s);
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return file;
    }
};

TEST_F(SettingsDocument, RoundTripKeepsEveryField)
{
    TColRules rules = columns();
    rules[0].SetType = stSerial;
    rules[0].NumFrom = 10;
    rules[0].Marume = 0.5L;
    rules[0].PrefixOn = true;
    rules[0].Prefix = u"商品"_s;
    rules[0].Fill = true;
    rules[1].SetType = stChoice;
    rules[1].Values = {u"A"_s, QString(), u"B\"<&>"_s};
    rules[1].NullRatio = 25;
    rules[1].MaxLength = u"7"_s;
    rules[1].StrType = 3;
    rules[1].Template1Name = u"姓"_s;
    rules[1].TemplateSep = u" "_s;
    rules[1].LinkOwner = u"SCOTT"_s;
    rules[2].SetType = stRandomDate;
    rules[2].DateFrom = QDateTime(QDate(2024, 1, 2), QTime(0, 0));
    rules[2].DateTo = QDateTime(QDate(2024, 3, 4), QTime(5, 6, 7));
    rules[2].DateType = 1;
    const TDataGenSettings settings{1, 1000, u"SCOTT"_s, u"DEPT"_s, 2, 5};
    const QString file = DataGenDocumentFile(dir.path(), u"ITEMS"_s);
    WriteDataGenDocument(file, settings, rules);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_TRUE(bytes.contains("<VNDOC VNDOC-VERSION=\"2\">"));
    EXPECT_TRUE(bytes.contains("\n  <DATAGEN")) << "written with indentation";

    TColRules back = columns();
    TDataGenSettings s;
    ReadDataGenDocument(file, s, back);
    EXPECT_EQ(s.Mode, 1);
    EXPECT_EQ(s.Count, 1000);
    EXPECT_EQ(s.MastOwner, u"SCOTT"_s);
    EXPECT_EQ(s.MastTable, u"DEPT"_s);
    EXPECT_EQ(s.CountFrom, 2);
    EXPECT_EQ(s.CountTo, 5);
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const TColParams &a = rules[i], &b = back[i];
        SCOPED_TRACE(a.Name.toStdString());
        EXPECT_EQ(b.SetType, a.SetType);
        EXPECT_EQ(b.NullRatio, a.NullRatio);
        EXPECT_EQ(double(b.NumFrom), double(a.NumFrom));
        EXPECT_EQ(double(b.Marume), double(a.Marume));
        EXPECT_EQ(b.PrefixOn, a.PrefixOn);
        EXPECT_EQ(b.Prefix, a.Prefix);
        EXPECT_EQ(b.Fill, a.Fill);
        EXPECT_EQ(b.Values, a.Values);
        EXPECT_EQ(b.MaxLength, a.MaxLength);
        EXPECT_EQ(b.StrType, a.StrType);
        EXPECT_EQ(b.Template1Name, a.Template1Name);
        EXPECT_EQ(b.TemplateSep, a.TemplateSep);
        EXPECT_EQ(b.LinkOwner, a.LinkOwner);
        EXPECT_EQ(b.DateFrom, a.DateFrom);
        EXPECT_EQ(b.DateTo, a.DateTo);
        EXPECT_EQ(b.DateType, a.DateType);
    }
}

TEST_F(SettingsDocument, OldVersionNamesColumnsByElementAndSkipsUnknownOnes)
{
    QByteArray cp932;
    ASSERT_TRUE(
        TryToCp932(u"<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\r\n<VNDOC VNDOC-VERSION=\"1\">"
                   u"<DATAGEN MODE=\"0\" COUNT=\"30\"><NAME SETTYPE=\"7\" NULLPAR=\"40\" "
                   u"VARIABLE=\"'名前'&#13;&#10;\"/><GONE SETTYPE=\"1\"/></DATAGEN></VNDOC>"_s,
                   cp932));
    TColRules rules = columns();
    TDataGenSettings s;
    ReadDataGenDocument(write(cp932), s, rules);
    EXPECT_EQ(s.Count, 30);
    EXPECT_EQ(rules[1].SetType, stFixed);
    EXPECT_EQ(rules[1].Values, QStringList({u"'名前'"_s}));
    EXPECT_EQ(rules[1].NullRatio, 0) << "a fixed value is never NULL";
    EXPECT_EQ(rules[0].SetType, stNone) << "a column the document lacks keeps its rule";
}

TEST_F(SettingsDocument, ForeignLaterOrBrokenDocumentsAreRefusedWithTheEnvelopeMessages)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        EDocumentError::Kind kind;
        const char *message;
    } cases[] = {
        {"other_root", "<USERCMD VNDOC-VERSION=\"2\"/>", EDocumentError::Refused,
         UnsupportedVersionText},
        {"no_version", "<VNDOC><DATAGEN COUNT=\"5\"/></VNDOC>", EDocumentError::Refused,
         UnsupportedVersionText},
        {"later_version", "<VNDOC VNDOC-VERSION=\"3\"/>", EDocumentError::Refused,
         UnsupportedVersionText},
        {"not_xml", "<VNDOC VNDOC-VERSION=\"2\"><DATAGEN", EDocumentError::Malformed,
         UnknownFormatText},
    };
    for (const Case &c : cases) {
        TColRules rules = columns();
        TDataGenSettings s;
        try {
            ReadDataGenDocument(write(c.bytes), s, rules);
            ADD_FAILURE() << c.name << " was read";
        } catch (const EDocumentError &e) {
            EXPECT_EQ(e.kind(), c.kind) << c.name;
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message)) << c.name;
        }
        EXPECT_EQ(s.Count, 0) << c.name;
    }
}

TEST_F(SettingsDocument, FileNameStaysInTheFolder)
{
    const QString file = DataGenDocumentFile(dir.path(), u"../a/b"_s);
    EXPECT_EQ(QFileInfo(file).absolutePath(), QDir(dir.path()).filePath(u"DATAGEN"_s));
    EXPECT_EQ(QFileInfo(file).fileName(), u"..ab.prm"_s);
}

} // namespace
