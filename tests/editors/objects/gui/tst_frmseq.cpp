// The sequence editor against the simulator, reached as the object list
// reaches it: loads, create, alter, re-create keeping grants, increment,
// drop, script output run on an empty schema, the privilege page, names in
// lower case and in Japanese, the protocol's questions and stops, and
// pictures of the pages.
#include "../../../main/gui/actionfixture.h"
#include "../../editorwindow.h"
#include "editorshots.h"
#include "typing.h"

#include "controls/vnchklst.h"
#include "controls/vncomctrls.h"
#include "controls/vnstdctl.h"
#include "editors/objects/fseq.h"
#include "editors/tables/rgrant.h"
#include "main/fddlexec.h"
#include "main/fmain.h"
#include "main/rcross.h"
#include "sqltext/vnmemo.h"

#include <QBuffer>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

using namespace vn;
using namespace maintest;

namespace
{

const char *const FrmseqAlias = "Q10204";
const QString nines27 = u"999999999999999999999999999"_qs;

// Rows of a query as "a|b|c" texts.
// The catalogue row of a sequence: last number, min, max, increment,
// cycle, order, cache.
QString seqRow(TfrmObject *dba, const QString &owner, const QString &name)
{
    return rowsOf(dba,
                  u"SELECT TO_CHAR(LAST_NUMBER), TO_CHAR(MIN_VALUE), TO_CHAR(MAX_VALUE), "
                  "TO_CHAR(INCREMENT_BY), CYCLE_FLAG, ORDER_FLAG, TO_CHAR(CACHE_SIZE) FROM "
                  "DBA_SEQUENCES WHERE SEQUENCE_OWNER = :O AND SEQUENCE_NAME = :N"_qs,
                  {owner, name})
        .value(0);
}

QStringList grantsOf(TfrmObject *dba, const QString &owner, const QString &name)
{
    return rowsOf(dba,
                  u"SELECT GRANTEE, PRIVILEGE, GRANTABLE FROM DBA_TAB_PRIVS WHERE OWNER = :O AND "
                  "TABLE_NAME = :N ORDER BY 1, 2"_qs,
                  {owner, name});
}

// The DDL among the statements the server ran that names the object.
QStringList ddlOf(const QStringList &all, const QString &name)
{
    QStringList out;
    for (const QString &s : all)
        for (const char *verb : {"CREATE ", "ALTER ", "DROP ", "GRANT ", "REVOKE "})
            if (s.startsWith(QLatin1String(verb)) && s.contains(name))
                out << s;
    return out;
}

// Clicks the left (0) or right (1) box of a check-list item.
void clickBox(TvnCheckListBox *list, int row, int box)
{
    const QRect r = list->visualItemRect(list->item(row));
    const QPoint p(r.left() + list->boxWidth() * box + list->boxWidth() / 2, r.center().y());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, p);
}

QStringList marksOf(TfraGrant *frame, const QString &grantee)
{
    for (const TvnGrantee &g : frame->Grantees())
        if (g.Name == grantee)
            return g.Shown;
    return {u"(absent)"_qs};
}

} // namespace

class TestFrmSeq : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void openShowsTheCatalogue_data();
    void openShowsTheCatalogue();
    void openTwiceBringsTheFirstForward();
    void openMissingOpensNothing();
    void createWithEveryOption();
    void alterEachOption_data();
    void alterEachOption();
    void lastNumberMovesTheSequenceWhereItStands_data();
    void lastNumberMovesTheSequenceWhereItStands();
    void moveWithSettingsRefusedLeavesTheSequenceAsItWas();
    void dropNamesOtherGrantorsFirst_data();
    void dropNamesOtherGrantorsFirst();
    void sourcePageRecreates();
    void sourceWithoutItsSlashKeepsTheGrantsApart();
    void sequenceNearItsEndIsNeverLost();
    void failedCreateMakesTheSequenceAgain_data();
    void failedCreateMakesTheSequenceAgain();
    void failedCreateOfASequenceGoneMeanwhileMakesNothing();
    void failedCreateGivesOtherGrantorsGrantsBackToThem();
    void everyScriptWriterNamesTheTarget();
    void pasteCreatesTheCopyUnderItsNewName();
    void incrementShowsTheDrawnValue();
    void deleteAsksDropsAndCloses();
    void scriptRecreatesOnAnEmptySchema();
    void privilegeMarksToStatementsAndBack();
    void privilegeSelectionOfSeveral();
    void privilegeGranteesByRole();
    void lowerCaseAndJapaneseNames_data();
    void lowerCaseAndJapaneseNames();
    void nothingChangedIsReported();
    void previewCancelKeepsEdits();
    void stopAtErrorKeepsEdits();
    void pageChangeQuestion();
    void revertAndCloseQuestions();
    void dependencyPage();
    void screenshots();

private:
    TfrmObject *logon(const QString &user = u"scott"_qs, const QString &password = u"tiger"_qs);
    TfrmSeq *open(TfrmObject *w, const QString &name, int page = 0,
                  const QString &owner = u"SCOTT"_qs);
    void sql(const std::string &user, const std::string &text)
    {
        // A sequence left behind by a failed case does not stop the next one.
        if (text.rfind("CREATE SEQUENCE ", 0) == 0) {
            const std::string rest = text.substr(16);
            try {
                Exec(sim, FrmseqAlias, user, "DROP SEQUENCE " + rest.substr(0, rest.find(' ')));
            } catch (const std::exception &) {
            }
        }
        Exec(sim, FrmseqAlias, user, text);
    }
    ControlFn sim = nullptr;
    std::unique_ptr<TfrmMain> main;
    TfrmObject *dba = nullptr;
};

void TestFrmSeq::initTestCase()
{
    PrepareFolders();
    sim = LoadSimulator();
    CreateInstance(sim, FrmseqAlias, "10.2.0.4");
    CreateSchema(sim, FrmseqAlias);
    RegisterObjectEditors();
    main = maintest::QuietMain();
    main->resize(900, 640);
    main->show();
}

void TestFrmSeq::init()
{
    Settings().Option = TvnOption{};
    Settings().ScriptOption = TScriptOption{};
    dba = logon(u"systemx"_qs, u"manager"_qs);
}

void TestFrmSeq::cleanup()
{
    closeAllWindows(main.get());
    Settings().Option.UserLowerName = false;
}

TfrmObject *TestFrmSeq::logon(const QString &user, const QString &password)
{
    return TfrmObject::Create(main.get(), 0, password, user, QString::fromLatin1(FrmseqAlias));
}

TfrmSeq *TestFrmSeq::open(TfrmObject *w, const QString &name, int page, const QString &owner)
{
    return qobject_cast<TfrmSeq *>(w->OpenEditor(58, owner, name, page, false, 0));
}

void TestFrmSeq::openShowsTheCatalogue_data()
{
    QTest::addColumn<QString>("create");
    QTest::addColumn<QString>("name");
    // last, min, max, increment, cycle, order, cache; the two boxes.
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<bool>("noMin");
    QTest::addColumn<bool>("noMax");
    QTest::newRow("every option")
        << u"CREATE SEQUENCE SHOW1 START WITH 5 INCREMENT BY 3 MAXVALUE 1000 MINVALUE 2 CYCLE "
           "CACHE 7 ORDER"_qs
        << u"SHOW1"_qs
        << QStringList{u"5"_qs, u"2"_qs, u"1000"_qs, u"3"_qs, u"1"_qs, u"1"_qs, u"7"_qs} << false
        << false;
    QTest::newRow("defaults") << u"CREATE SEQUENCE SHOW2"_qs << u"SHOW2"_qs
                              << QStringList{u"1"_qs, u"1"_qs, QString(), u"1"_qs, u"0"_qs,
                                             u"0"_qs, u"20"_qs}
                              << true << true;
    QTest::newRow("no cache shows an empty box")
        << u"CREATE SEQUENCE SHOW3 NOCACHE"_qs << u"SHOW3"_qs
        << QStringList{u"1"_qs, u"1"_qs, QString(), u"1"_qs, u"0"_qs, u"0"_qs, QString()} << true
        << true;
    QTest::newRow("descending") << u"CREATE SEQUENCE SHOW4 INCREMENT BY -1"_qs << u"SHOW4"_qs
                                << QStringList{u"-1"_qs, QString(), u"-1"_qs, u"-1"_qs, u"0"_qs,
                                               u"0"_qs, u"20"_qs}
                                << true << true;
    QTest::newRow("26 nines is a maximum")
        << u"CREATE SEQUENCE SHOW5 MAXVALUE 99999999999999999999999999"_qs << u"SHOW5"_qs
        << QStringList{u"1"_qs, u"1"_qs, u"99999999999999999999999999"_qs, u"1"_qs, u"0"_qs,
                       u"0"_qs, u"20"_qs}
        << true << false;
}

void TestFrmSeq::openShowsTheCatalogue()
{
    QFETCH(QString, create);
    QFETCH(QString, name);
    QFETCH(QStringList, shown);
    QFETCH(bool, noMin);
    QFETCH(bool, noMax);
    sql("SCOTT", create.toStdString());
    TfrmObject *w = logon();
    TfrmSeq *e = open(w, name);
    QVERIFY(e);
    QCOMPARE(e->windowTitle(), u"SEQUENCE - SCOTT."_qs + name + u" @ Q10204"_qs);
    QCOMPARE(e->txtLastNo->text(), shown[0]);
    if (!shown[1].isEmpty())
        QCOMPARE(e->txtMin->text(), shown[1]);
    if (!shown[2].isEmpty())
        QCOMPARE(e->txtMax->text(), shown[2]);
    else
        QVERIFY(e->txtMax->text().size() > 26);
    QCOMPARE(e->txtInc->text(), shown[3]);
    QCOMPARE(e->chkCycle->isChecked(), shown[4] == u"1"_qs);
    QCOMPARE(e->chkOrder->isChecked(), shown[5] == u"1"_qs);
    QCOMPARE(e->txtCache->text(), shown[6]);
    QCOMPARE(e->chkNoMin->isChecked(), noMin);
    QCOMPARE(e->chkNomax->isChecked(), noMax);
    QCOMPARE(e->txtMin->isEnabled(), !noMin);
    QCOMPARE(e->txtMax->isEnabled(), !noMax);
    QCOMPARE(e->pnlCurrent->text(), u"(不明)"_qs);
    QCOMPARE(e->lblLastNo->text(), u"最終番号"_qs);
    QVERIFY(!e->IsNew());
    QVERIFY(!e->Changed());
    QVERIFY(!e->pnlName->isEnabled());
    QCOMPARE(e->TaskButton->text(), TvnForm::TaskCaptionOf(name));
    for (QWidget *page : {e->tabSource, e->tabGrant, e->tabCross})
        QVERIFY(e->pagObject->isTabVisible(e->pagObject->indexOf(page)));
    sql("SCOTT", "DROP SEQUENCE " + name.toStdString());
}

void TestFrmSeq::openTwiceBringsTheFirstForward()
{
    TfrmObject *w = logon();
    TfrmSeq *first = open(w, u"EMP_SEQ"_qs);
    QVERIFY(first);
    const int forms = int(main->ChildForms().size());
    QCOMPARE(open(w, u"EMP_SEQ"_qs), nullptr);
    QCOMPARE(int(main->ChildForms().size()), forms);
    // New sequences never share the caption that is looked for.
    TfrmSeq *new1 = open(w, QString());
    TfrmSeq *new2 = open(w, QString());
    QVERIFY(new1 && new2 && new1 != new2);
    QCOMPARE(new1->windowTitle(), u"SEQUENCE - 新規"_qs);
}

void TestFrmSeq::openMissingOpensNothing()
{
    RecordedMessages messages;
    TfrmObject *w = logon();
    const int forms = int(main->ChildForms().size());
    QCOMPARE(open(w, u"NO_SUCH_SEQ"_qs), nullptr);
    QCOMPARE(messages.texts, QStringList{u"定義情報を読み込めませんでした。"_qs});
    QCOMPARE(int(main->ChildForms().size()), forms);
    // In script mode nothing is written and nothing is said.
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    QVERIFY2(!w->WriteObjectScript(58, u"SCOTT"_qs, u"NO_SUCH_SEQ"_qs, out),
             "a missing object is a script that failed");
    QVERIFY(out.data().isEmpty());
    QCOMPARE(messages.texts.size(), 1);
}

void TestFrmSeq::createWithEveryOption()
{
    TfrmObject *w = logon();
    TfrmSeq *e = open(w, QString());
    QVERIFY(e);
    QVERIFY(e->IsNew());
    QCOMPARE(e->windowTitle(), u"SEQUENCE - 新規"_qs);
    QCOMPARE(e->TaskButton->text(), u"新規"_qs);
    QCOMPARE(e->lblLastNo->text(), u"初 期 値"_qs);
    QVERIFY(e->pnlName->isEnabled());
    QVERIFY(!e->pnlCurrent->isVisibleTo(e));
    QVERIFY(!e->actIncUpdate());
    QVERIFY(!e->actDeleteUpdate());
    for (QWidget *page : {e->tabSource, e->tabGrant, e->tabCross})
        QVERIFY(!e->pagObject->isTabVisible(e->pagObject->indexOf(page)));
    QCOMPARE(e->cmbSchema->currentText(), u"SCOTT"_qs);
    // Names are typed in upper case.
    typeInto(e->txtName, u"new_seq"_qs);
    QCOMPARE(e->txtName->text(), u"NEW_SEQ"_qs);
    typeInto(e->txtLastNo, u"100"_qs);
    e->chkNoMin->click();
    QVERIFY(e->txtMin->isEnabled());
    typeInto(e->txtMin, u"10"_qs);
    e->chkNomax->click();
    typeInto(e->txtMax, u"5000"_qs);
    typeInto(e->txtInc, u"5"_qs);
    e->chkCycle->click();
    e->chkOrder->click();
    typeInto(e->txtCache, u"4"_qs);
    QVERIFY(e->Changed());
    Control(sim, std::string("journal.clear alias=") + FrmseqAlias);
    e->actCompile->trigger();
    QCOMPARE(ddlOf(Statements(sim, FrmseqAlias), u"NEW_SEQ"_qs),
             QStringList{u"CREATE SEQUENCE SCOTT.NEW_SEQ\nINCREMENT BY 5\nSTART WITH 100\n"
                         "MAXVALUE 5000\nMINVALUE 10\nCYCLE \nCACHE 4\nORDER "_qs});
    QCOMPARE(seqRow(dba, u"SCOTT"_qs, u"NEW_SEQ"_qs), u"100|10|5000|5|Y|Y|4"_qs);
    QVERIFY(!e->IsNew());
    QVERIFY(!e->Changed());
    QCOMPARE(e->windowTitle(), u"SEQUENCE - SCOTT.NEW_SEQ @ Q10204"_qs);
    QCOMPARE(e->lblLastNo->text(), u"最終番号"_qs);
    QVERIFY(!e->pnlName->isEnabled());
    QVERIFY(e->pagObject->isTabVisible(e->pagObject->indexOf(e->tabGrant)));
    QCOMPARE(e->txtMax->text(), u"5000"_qs);
    QVERIFY(e->actIncUpdate());
    sql("SCOTT", "DROP SEQUENCE NEW_SEQ");
}

void TestFrmSeq::alterEachOption_data()
{
    QTest::addColumn<QString>("create");
    QTest::addColumn<int>("change");
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("row");
    const QString plain = u"CREATE SEQUENCE ALT_SEQ"_qs;
    QTest::newRow("cache") << plain << 0 << u"ALTER SEQUENCE SCOTT.ALT_SEQ\nCACHE 50"_qs
                           << u"1|1|*|1|N|N|50"_qs;
    QTest::newRow("cache emptied") << plain << 1 << u"ALTER SEQUENCE SCOTT.ALT_SEQ\nNOCACHE"_qs
                                   << u"1|1|*|1|N|N|0"_qs;
    QTest::newRow("increment") << plain << 2 << u"ALTER SEQUENCE SCOTT.ALT_SEQ\nINCREMENT BY 7"_qs
                               << u"1|1|*|7|N|N|20"_qs;
    QTest::newRow("maximum") << plain << 3 << u"ALTER SEQUENCE SCOTT.ALT_SEQ\nMAXVALUE 900"_qs
                             << u"1|1|900|1|N|N|20"_qs;
    QTest::newRow("minimum") << u"CREATE SEQUENCE ALT_SEQ START WITH 10"_qs << 4
                             << u"ALTER SEQUENCE SCOTT.ALT_SEQ\nMINVALUE 5"_qs
                             << u"10|5|*|1|N|N|20"_qs;
    QTest::newRow("cycle and order") << u"CREATE SEQUENCE ALT_SEQ MAXVALUE 50"_qs << 5
                                     << u"ALTER SEQUENCE SCOTT.ALT_SEQ\nCYCLE \nORDER "_qs
                                     << u"1|1|50|1|Y|Y|20"_qs;
    QTest::newRow("no limits again")
        << u"CREATE SEQUENCE ALT_SEQ START WITH 10 MAXVALUE 50 MINVALUE 5 CYCLE ORDER"_qs << 6
        << u"ALTER SEQUENCE SCOTT.ALT_SEQ\nNOMAXVALUE\nNOMINVALUE\nNOCYCLE \nNOORDER "_qs
        << u"10|1|*|1|N|N|20"_qs;
}

void TestFrmSeq::alterEachOption()
{
    QFETCH(QString, create);
    QFETCH(int, change);
    QFETCH(QString, statement);
    QFETCH(QString, row);
    sql("SCOTT", create.toStdString());
    TfrmObject *w = logon();
    TfrmSeq *e = open(w, u"ALT_SEQ"_qs);
    QVERIFY(e);
    switch (change) {
    case 0: typeInto(e->txtCache, u"50"_qs); break;
    case 1: typeInto(e->txtCache, QString()); break;
    case 2: typeInto(e->txtInc, u"7"_qs); break;
    case 3:
        e->chkNomax->click();
        typeInto(e->txtMax, u"900"_qs);
        break;
    case 4:
        e->chkNoMin->click();
        typeInto(e->txtMin, u"5"_qs);
        break;
    case 5:
        e->chkCycle->click();
        e->chkOrder->click();
        break;
    default:
        e->chkNomax->click();
        e->chkNoMin->click();
        e->chkCycle->click();
        e->chkOrder->click();
        break;
    }
    QVERIFY(e->Changed());
    Control(sim, std::string("journal.clear alias=") + FrmseqAlias);
    e->actCompile->trigger();
    QCOMPARE(ddlOf(Statements(sim, FrmseqAlias), u"ALT_SEQ"_qs), QStringList{statement});
    QStringList got = seqRow(dba, u"SCOTT"_qs, u"ALT_SEQ"_qs).split(u'|');
    QStringList want = row.split(u'|');
    // "*" stands for the server's own stand-in for no limit.
    if (want[2] == u"*"_qs) {
        QVERIFY2(got.value(2).size() > 26, qPrintable(got.value(2)));
        got[2] = want[2];
    }
    QCOMPARE(got, want);
    QVERIFY(!e->Changed());
    QCOMPARE(e->windowTitle(), u"SEQUENCE - SCOTT.ALT_SEQ @ Q10204"_qs);
    sql("SCOTT", "DROP SEQUENCE ALT_SEQ");
}

void TestFrmSeq::lastNumberMovesTheSequenceWhereItStands_data()
{
    QTest::addColumn<QString>("create");
    QTest::addColumn<int>("drawn");
    QTest::addColumn<QString>("last");
    // The next values drawn after the move.
    QTest::addColumn<QStringList>("next");
    QTest::newRow("forward, cached") << u"CACHE 5"_qs << 3 << u"500"_qs << QStringList{u"500"_qs, u"501"_qs};
    QTest::newRow("back, by two") << u"START WITH 11 INCREMENT BY 2 CACHE 3"_qs << 4 << u"7"_qs
                                  << QStringList{u"7"_qs, u"9"_qs};
    QTest::newRow("descending, never drawn") << u"INCREMENT BY -3 NOCACHE"_qs << 0 << u"-30"_qs
                                             << QStringList{u"-30"_qs, u"-33"_qs};
    QTest::newRow("cycling, to its start") << u"MINVALUE 5 MAXVALUE 50 INCREMENT BY 5 CYCLE CACHE 2"_qs << 3
                                           << u"5"_qs << QStringList{u"5"_qs, u"10"_qs};
}

// A new last number moves the sequence by ALTER: not dropped, its grants,
// their grantors and its settings stay, and it gives that number next.
void TestFrmSeq::lastNumberMovesTheSequenceWhereItStands()
{
    QFETCH(QString, create);
    QFETCH(int, drawn);
    QFETCH(QString, last);
    QFETCH(QStringList, next);
    sql("SCOTT", "CREATE SEQUENCE RC_SEQ " + create.toStdString());
    sql("SCOTT", "GRANT SELECT ON RC_SEQ TO hr WITH GRANT OPTION");
    sql("HR", "GRANT SELECT ON SCOTT.RC_SEQ TO PUBLIC");
    for (int i = 0; i < drawn; ++i)
        rowsOf(dba, u"SELECT SCOTT.RC_SEQ.NEXTVAL FROM DUAL"_qs);
    auto grantors = [this] {
        return rowsOf(dba, u"SELECT GRANTEE, PRIVILEGE, GRANTOR, GRANTABLE FROM DBA_TAB_PRIVS WHERE OWNER = 'SCOTT' "
                           "AND TABLE_NAME = 'RC_SEQ' ORDER BY 1"_qs);
    };
    const QStringList grants = grantors();
    QCOMPARE(grants, (QStringList{u"HR|SELECT|SCOTT|YES"_qs, u"PUBLIC|SELECT|HR|NO"_qs}));
    const QString settings = seqRow(dba, u"SCOTT"_qs, u"RC_SEQ"_qs).section(u'|', 1);
    TfrmSeq *e = open(logon(), u"RC_SEQ"_qs);
    QVERIFY(e);
    typeInto(e->txtLastNo, last);
    Control(sim, std::string("journal.clear alias=") + FrmseqAlias);
    QCOMPARE(editortest::CompileEditor(e), QStringList{});
    QVERIFY(ddlOf(Statements(sim, FrmseqAlias), u"RC_SEQ"_qs).filter(u"DROP"_qs).isEmpty());
    QCOMPARE(seqRow(dba, u"SCOTT"_qs, u"RC_SEQ"_qs), last + u'|' + settings);
    QCOMPARE(grantors(), grants);
    QCOMPARE(e->txtLastNo->text(), last);
    QVERIFY(!e->Changed());
    for (const QString &n : next)
        QCOMPARE(rowsOf(dba, u"SELECT SCOTT.RC_SEQ.NEXTVAL FROM DUAL"_qs), QStringList{n});
    sql("SCOTT", "DROP SEQUENCE RC_SEQ");
}

// Settings the server refuses after the sequence was moved leave it where
// and as it was: no number is given twice, none is fenced off.
void TestFrmSeq::moveWithSettingsRefusedLeavesTheSequenceAsItWas()
{
    sql("SCOTT", "CREATE SEQUENCE RF_SEQ START WITH 3 CACHE 20");
    sql("SCOTT", "GRANT SELECT ON RF_SEQ TO hr");
    QCOMPARE(rowsOf(dba, u"SELECT SCOTT.RF_SEQ.NEXTVAL FROM DUAL"_qs), QStringList{u"3"_qs});
    const QString row = seqRow(dba, u"SCOTT"_qs, u"RF_SEQ"_qs);
    TfrmSeq *e = open(logon(), u"RF_SEQ"_qs, TvnObjectEditor::pageSource);
    QVERIFY(e);
    // A cycle of 10 values cannot cache 20.
    e->txtSource->setText(e->txtSource->text()
                              .replace(u"START WITH 23"_qs, u"START WITH 7"_qs)
                              .replace(u"NOMAXVALUE"_qs, u"MAXVALUE 10"_qs)
                              .replace(u"NOCYCLE"_qs, u"CYCLE"_qs));
    QVERIFY2(e->txtSource->text().contains(u"START WITH 7"_qs), qPrintable(e->txtSource->text()));
    Control(sim, std::string("journal.clear alias=") + FrmseqAlias);
    const QStringList shown = editortest::CompileEditor(e);
    QVERIFY2(shown.join(u'\n').contains(u"ORA-04013"_qs), qPrintable(shown.filter(u"ORA-"_qs).join(u'\n')));
    QVERIFY(ddlOf(Statements(sim, FrmseqAlias), u"RF_SEQ"_qs).filter(u"DROP"_qs).isEmpty());
    QCOMPARE(seqRow(dba, u"SCOTT"_qs, u"RF_SEQ"_qs), row);
    QCOMPARE(grantsOf(dba, u"SCOTT"_qs, u"RF_SEQ"_qs), QStringList{u"HR|SELECT|NO"_qs});
    const qlonglong n = rowsOf(dba, u"SELECT SCOTT.RF_SEQ.NEXTVAL FROM DUAL"_qs).value(0).toLongLong();
    QVERIFY2(n > 3, qPrintable(QString::number(n)));
    e->SetChanged(false);
    sql("SCOTT", "DROP SEQUENCE RF_SEQ");
}

void TestFrmSeq::dropNamesOtherGrantorsFirst_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("stopped") << IDNO;
    QTest::newRow("made again") << IDYES;
}

// Back to its first value, a sequence can only be made again: the grants
// another grantor made are named first, and the user may stop.
void TestFrmSeq::dropNamesOtherGrantorsFirst()
{
    QFETCH(int, answer);
    sql("SCOTT", "CREATE SEQUENCE OG_SEQ START WITH 5");
    sql("SCOTT", "GRANT SELECT ON OG_SEQ TO hr WITH GRANT OPTION");
    sql("HR", "GRANT SELECT ON SCOTT.OG_SEQ TO PUBLIC");
    rowsOf(dba, u"SELECT SCOTT.OG_SEQ.NEXTVAL FROM DUAL"_qs);
    TfrmSeq *e = open(logon(), u"OG_SEQ"_qs);
    QVERIFY(e);
    typeInto(e->txtLastNo, u"1"_qs);
    Control(sim, std::string("journal.clear alias=") + FrmseqAlias);
    const QStringList shown = editortest::CompileEditor(e, answer);
    QVERIFY2(shown.size() == 1 && shown[0].contains(u"PUBLIC の SELECT（付与者 HR）"_qs) &&
                 !shown[0].contains(u"付与者 SCOTT"_qs),
             qPrintable(shown.join(u'\n')));
    const QStringList dropped = ddlOf(Statements(sim, FrmseqAlias), u"OG_SEQ"_qs).filter(u"DROP"_qs);
    QCOMPARE(dropped.isEmpty(), answer != IDYES);
    QCOMPARE(seqRow(dba, u"SCOTT"_qs, u"OG_SEQ"_qs).section(u'|', 0, 0), answer == IDYES ? u"1"_qs : u"25"_qs);
    // The owner's grant keeps its grantor; the other one is the session's
    // user's now, as the question said.
    QCOMPARE(rowsOf(dba, u"SELECT GRANTEE, GRANTOR FROM DBA_TAB_PRIVS WHERE OWNER = 'SCOTT' AND TABLE_NAME = "
                         "'OG_SEQ' ORDER BY 1"_qs),
             (QStringList{u"HR|SCOTT"_qs, answer == IDYES ? u"PUBLIC|SCOTT"_qs : u"PUBLIC|HR"_qs}));
    e->SetChanged(false);
    sql("SCOTT", "DROP SEQUENCE OG_SEQ");
}

void TestFrmSeq::sourcePageRecreates()
{
    sql("SCOTT", "CREATE SEQUENCE SRC_SEQ START WITH 3");
    sql("SCOTT", "GRANT SELECT ON SRC_SEQ TO hr");
    TfrmObject *w = logon();
    TfrmSeq *e = open(w, u"SRC_SEQ"_qs, TvnObjectEditor::pageSource);
    QVERIFY(e);
    QCOMPARE(e->pagObject->currentWidget(), e->tabSource);
    QCOMPARE(e->txtSource->text(), u"CREATE SEQUENCE SCOTT.SRC_SEQ\nINCREMENT BY 1\nSTART WITH 3\n"
                                   "NOMAXVALUE\nNOMINVALUE\nNOCYCLE \nCACHE 20\nNOORDER \n/"_qs);
    QVERIFY(!e->Changed());
    // The source page always compiles, even unchanged.
    QVERIFY(e->actCompileUpdate());
    e->txtSource->setText(e->txtSource->text().replace(u"CACHE 20"_qs, u"CACHE 9"_qs));
    QVERIFY(e->Changed());
    e->actCompile->trigger();
    QCOMPARE(seqRow(dba, u"SCOTT"_qs, u"SRC_SEQ"_qs), u"3|1|"_qs + seqRow(dba, u"SCOTT"_qs, u"SRC_SEQ"_qs).section(u'|', 2, 2) + u"|1|N|N|9"_qs);
    QCOMPARE(grantsOf(dba, u"SCOTT"_qs, u"SRC_SEQ"_qs), QStringList{u"HR|SELECT|NO"_qs});
    QVERIFY(e->txtSource->text().contains(u"CACHE 9"_qs));
    QVERIFY(!e->Changed());
    sql("SCOTT", "DROP SEQUENCE SRC_SEQ");
}

void TestFrmSeq::sourceWithoutItsSlashKeepsTheGrantsApart()
{
    // A start no ALTER reaches makes the text a re-creation, which gives the
    // grants back after it: typed without its closing "/", the text is
    // still a statement of its own.
    sql("SCOTT", "CREATE SEQUENCE NS_SEQ START WITH 3");
    sql("SCOTT", "GRANT SELECT ON NS_SEQ TO hr");
    TfrmSeq *e = open(logon(), u"NS_SEQ"_qs, TvnObjectEditor::pageSource);
    QVERIFY(e);
    QString text = e->txtSource->text().replace(u"START WITH 3"_qs, u"START WITH 1"_qs);
    QVERIFY(text.endsWith(u"\n/"_qs));
    text.chop(2);
    e->txtSource->setText(text + u"\n\n"_qs);
    Control(sim, std::string("journal.clear alias=") + FrmseqAlias);
    QCOMPARE(editortest::CompileEditor(e), QStringList());
    QCOMPARE(ddlOf(Statements(sim, FrmseqAlias), u"NS_SEQ"_qs).filter(u"GRANT"_qs),
             QStringList{u"GRANT SELECT ON SCOTT.NS_SEQ TO HR"_qs});
    QCOMPARE(seqRow(dba, u"SCOTT"_qs, u"NS_SEQ"_qs).section(u'|', 0, 0), u"1"_qs);
    QCOMPARE(grantsOf(dba, u"SCOTT"_qs, u"NS_SEQ"_qs), QStringList{u"HR|SELECT|NO"_qs});
    sql("SCOTT", "DROP SEQUENCE NS_SEQ");
}

void TestFrmSeq::sequenceNearItsEndIsNeverLost()
{
    // MAXVALUE 10 CACHE 5 with 7 numbers drawn: the dictionary's last
    // number (11) lies past the end.
    sql("SCOTT", "CREATE SEQUENCE END_SEQ MAXVALUE 10 CACHE 5");
    sql("SCOTT", "GRANT SELECT ON END_SEQ TO hr");
    TfrmObject *w = logon();
    for (int i = 1; i <= 7; ++i)
        QCOMPARE(rowsOf(w, u"SELECT END_SEQ.NEXTVAL FROM DUAL"_qs), QStringList{QString::number(i)});
    const QString row = seqRow(dba, u"SCOTT"_qs, u"END_SEQ"_qs);
    QVERIFY2(row.startsWith(u"11|1|10|"_qs), qPrintable(row));
    TfrmSeq *e = open(w, u"END_SEQ"_qs, TvnObjectEditor::pageSource);
    QVERIFY(e);
    // Compiled as it stands: nothing to do, nothing dropped.
    Control(sim, std::string("journal.clear alias=") + FrmseqAlias);
    {
        RecordedMessages messages;
        e->actCompile->trigger();
        QCOMPARE(messages.texts, QStringList{u"変更箇所が見つかりませんでした。"_qs});
    }
    QVERIFY(ddlOf(Statements(sim, FrmseqAlias), u"END_SEQ"_qs).isEmpty());
    // Another clause of the source page is an ALTER.
    e->txtSource->setText(e->txtSource->text().replace(u"CACHE 5"_qs, u"CACHE 2"_qs));
    e->actCompile->trigger();
    QCOMPARE(ddlOf(Statements(sim, FrmseqAlias), u"END_SEQ"_qs),
             QStringList{u"ALTER SEQUENCE SCOTT.END_SEQ\nCACHE 2"_qs});
    QCOMPARE(grantsOf(dba, u"SCOTT"_qs, u"END_SEQ"_qs), QStringList{u"HR|SELECT|NO"_qs});
    // A new start the server refuses: the sequence comes back from what the
    // server held, not from the failed text, with its grant, and hands out
    // no number it gave before.
    e->pagObject->setCurrentWidget(e->tabDefine);
    e->txtLastNo->setText(u"12"_qs);
    e->OnChange();
    const QStringList shown = editortest::CompileEditor(e);
    QVERIFY2(shown.join(u'\n').contains(u"ORA-04008"_qs), qPrintable(shown.join(u'\n')));
    QVERIFY2(shown.contains(u"オブジェクトを作成できなかったため、変更前の定義で作成し直しました。"_qs),
             qPrintable(shown.join(u'\n')));
    QCOMPARE(grantsOf(dba, u"SCOTT"_qs, u"END_SEQ"_qs), QStringList{u"HR|SELECT|NO"_qs});
    QVERIFY2(seqRow(dba, u"SCOTT"_qs, u"END_SEQ"_qs).section(u'|', 1, 2) == u"1|10"_qs,
             qPrintable(seqRow(dba, u"SCOTT"_qs, u"END_SEQ"_qs)));
    try {
        const QStringList next = rowsOf(w, u"SELECT END_SEQ.NEXTVAL FROM DUAL"_qs);
        QVERIFY2(next.value(0).toInt() > 7, qPrintable(next.join(u',')));
    } catch (const std::exception &x) {
        // Used up, as the one it replaces may have been.
        QVERIFY2(QString::fromUtf8(x.what()).contains(u"ORA-08004"_qs), x.what());
    }
    e->SetChanged(false);
    sql("SCOTT", "DROP SEQUENCE END_SEQ");
}

void TestFrmSeq::failedCreateMakesTheSequenceAgain_data()
{
    QTest::addColumn<QString>("typo");
    // Whether the user runs the rest after the error rather than stopping.
    QTest::addColumn<bool>("continued");
    QTest::newRow("misspelt clause, stopped") << u"CACHEE 20"_qs << false;
    // A start no ALTER reaches (nothing comes before the first value) makes
    // the source page's text a re-creation; other clauses alone, or a start
    // the sequence can be moved to, are an ALTER, which drops nothing.
    QTest::newRow("negative cache, continued") << u"CACHE -5\nSTART WITH 1"_qs << true;
}

void TestFrmSeq::failedCreateMakesTheSequenceAgain()
{
    QFETCH(QString, typo);
    QFETCH(bool, continued);
    sql("SCOTT", "CREATE SEQUENCE FC_SEQ START WITH 3 CACHE 20");
    sql("SCOTT", "GRANT SELECT ON FC_SEQ TO hr");
    sql("SCOTT", "GRANT ALTER ON FC_SEQ TO PUBLIC");
    // Numbers drawn by another session before the edit.
    QCOMPARE(rowsOf(dba, u"SELECT SCOTT.FC_SEQ.NEXTVAL FROM DUAL"_qs), QStringList{u"3"_qs});
    const QString row = seqRow(dba, u"SCOTT"_qs, u"FC_SEQ"_qs);
    const QStringList grants = grantsOf(dba, u"SCOTT"_qs, u"FC_SEQ"_qs);
    QCOMPARE(grants.size(), 2);
    TfrmObject *w = logon();
    TfrmSeq *e = open(w, u"FC_SEQ"_qs, TvnObjectEditor::pageSource);
    QVERIFY(e);
    const QString text = e->txtSource->text().replace(u"CACHE 20"_qs, typo);
    e->txtSource->setText(text);
    QStringList log;
    WhenExecWindowStopped([&](TfrmDDLExec *x) {
        if (continued) {
            x->chkErrorStop->setChecked(false);
            x->btnOK->click();
        }
        log = x->LogLines();
        x->Finished = true;
        x->close();
    });
    RecordedMessages messages;
    e->actCompile->trigger();
    QVERIFY(log.contains(u"《エラー》"_qs));
    QCOMPARE(messages.texts,
             QStringList{u"オブジェクトを作成できなかったため、変更前の定義で作成し直しました。"_qs});
    // The sequence is back as it was, its numbers not handed out twice.
    QCOMPARE(seqRow(dba, u"SCOTT"_qs, u"FC_SEQ"_qs), row);
    QCOMPARE(grantsOf(dba, u"SCOTT"_qs, u"FC_SEQ"_qs), grants);
    const qlonglong next =
        rowsOf(dba, u"SELECT SCOTT.FC_SEQ.NEXTVAL FROM DUAL"_qs).value(0).toLongLong();
    QVERIFY2(next > 3, qPrintable(QString::number(next)));
    // The text that failed stays to be mended.
    QCOMPARE(e->txtSource->text(), text);
    QVERIFY(e->Changed());
    e->SetChanged(false);
    sql("SCOTT", "DROP SEQUENCE FC_SEQ");
}

void TestFrmSeq::failedCreateOfASequenceGoneMeanwhileMakesNothing()
{
    sql("SCOTT", "CREATE SEQUENCE GM_SEQ");
    TfrmObject *w = logon();
    TfrmSeq *e = open(w, u"GM_SEQ"_qs, TvnObjectEditor::pageSource);
    QVERIFY(e);
    sql("SCOTT", "DROP SEQUENCE GM_SEQ");
    e->txtSource->setText(e->txtSource->text().replace(u"CACHE 20"_qs, u"CACHEE 20"_qs));
    RecordedMessages messages;
    e->actCompile->trigger();
    QVERIFY(TfrmDDLExec::Windows().isEmpty());
    // Nothing runs on an object that is gone, so nothing is made.
    QCOMPARE(messages.texts,
             QStringList{u"SCOTT.GM_SEQ は、この画面に読み込んだ後でサーバーから削除されました。変更は実行していません。"_qs});
    QVERIFY(seqRow(dba, u"SCOTT"_qs, u"GM_SEQ"_qs).isEmpty());
    QVERIFY(e->Changed());
    e->SetChanged(false);
}

// A sequence made again after its new CREATE failed gets back only the
// grants this session can make as their grantors; another grantor's grant
// is named, not made in the session's name.
void TestFrmSeq::failedCreateGivesOtherGrantorsGrantsBackToThem()
{
    sql("SCOTT", "CREATE SEQUENCE FG_SEQ START WITH 5");
    sql("SCOTT", "GRANT SELECT ON FG_SEQ TO hr WITH GRANT OPTION");
    sql("HR", "GRANT SELECT ON SCOTT.FG_SEQ TO PUBLIC");
    TfrmSeq *e = open(logon(), u"FG_SEQ"_qs, TvnObjectEditor::pageSource);
    QVERIFY(e);
    // Back to its first value with a cache the server refuses.
    e->txtSource->setText(e->txtSource->text().replace(u"START WITH 5"_qs, u"START WITH 1"_qs)
                              .replace(u"CACHE 20"_qs, u"CACHE -5"_qs));
    const QStringList shown = editortest::CompileEditor(e, IDYES);
    const QString restoredText = shown.filter(u"変更前の定義で作成し直しました"_qs).value(0);
    QVERIFY2(restoredText.contains(u"付与し直していません"_qs) && restoredText.contains(u"PUBLIC の SELECT（付与者 HR）"_qs),
             qPrintable(shown.join(u'\n')));
    QCOMPARE(rowsOf(dba, u"SELECT GRANTEE, GRANTOR, GRANTABLE FROM DBA_TAB_PRIVS WHERE OWNER = 'SCOTT' AND TABLE_NAME = "
                         "'FG_SEQ' ORDER BY 1"_qs),
             QStringList{u"HR|SCOTT|YES"_qs});
    QCOMPARE(seqRow(dba, u"SCOTT"_qs, u"FG_SEQ"_qs).section(u'|', 0, 0), u"5"_qs);
    e->SetChanged(false);
    sql("SCOTT", "DROP SEQUENCE FG_SEQ");
}

void TestFrmSeq::everyScriptWriterNamesTheTarget()
{
    // Each class with a script writer and an object of its kind to write.
    struct Case
    {
        int kind;
        const char *create;
        QString name;
        // What the copy needs in the target schema first.
        const char *targetSetup = nullptr;
        // Links and directories carry no owner in their statements; a
        // directory belongs to SYS.
        const char *copyOwner = nullptr;
    };
    const QHash<QString, Case> cases{
        {u"TfrmSeq"_qs, {58, "CREATE SEQUENCE WR_SEQ START WITH 7 INCREMENT BY 2 CACHE 4", u"WR_SEQ"_qs}},
        {u"TfrmIndex"_qs, {46, "CREATE UNIQUE INDEX WR_IX ON WR_T (A)", u"WR_IX"_qs}},
        {u"TfrmTable"_qs, {45, "CREATE TABLE WR_TAB (A NUMBER CONSTRAINT WR_TAB_PK PRIMARY KEY, B VARCHAR2(5))",
                           u"WR_TAB"_qs}},
        {u"TfrmConst"_qs, {66, "ALTER TABLE WR_T ADD CONSTRAINT WR_CK CHECK (A > 0)", u"WR_CK"_qs}},
        {u"TfrmTrigger"_qs,
         {57, "CREATE TRIGGER WR_TRG BEFORE INSERT ON DEPT FOR EACH ROW\nBEGIN\n  :NEW.DNAME := 'X';\nEND;",
          u"WR_TRG"_qs, "CREATE TABLE DEPT (DEPTNO NUMBER, DNAME VARCHAR2(20))"}},
        {u"TfrmCluster"_qs, {59, "CREATE CLUSTER WR_CL (A NUMBER, B VARCHAR2(4)) HASHKEYS 10", u"WR_CL"_qs}},
        {u"TfrmMView"_qs, {61, "CREATE MATERIALIZED VIEW WR_MV REFRESH FORCE ON DEMAND AS SELECT A FROM WR_T",
                           u"WR_MV"_qs}},
        {u"TfrmRefresh"_qs, {63, "BEGIN DBMS_REFRESH.MAKE('SCOTT.WR_RG', '', NULL, 'SYSDATE + 1'); END;",
                             u"WR_RG"_qs}},
        // The unit's closing label names the copy too.
        {u"TfrmSource"_qs, {51, "CREATE PROCEDURE WR_PROC IS\nBEGIN\n  NULL;\nEND WR_PROC;", u"WR_PROC"_qs}},
        {u"TfrmView"_qs, {47, "CREATE VIEW WR_VIEW AS SELECT A FROM WR_T", u"WR_VIEW"_qs}},
        {u"TfrmSynonym"_qs, {60, "CREATE SYNONYM WR_SYN FOR WR_T", u"WR_SYN"_qs}},
        {u"TfrmLibrary"_qs, {65, "CREATE LIBRARY WR_LIB AS '/usr/lib/libwr.so'", u"WR_LIB"_qs}},
        {u"TfrmDBLink"_qs, {64, "CREATE DATABASE LINK WR_LINK USING 'x'", u"WR_LINK"_qs, nullptr, "HR"}},
        {u"TfrmDir"_qs, {72, "CREATE DIRECTORY WR_DIR AS '/tmp/wr'", u"WR_DIR"_qs, nullptr, "SYS"}},
    };
    Exec(sim, FrmseqAlias, "SYS", "GRANT CREATE MATERIALIZED VIEW TO scott, hr");
    sql("SYS", "GRANT CREATE LIBRARY, CREATE DATABASE LINK, CREATE ANY DIRECTORY, DROP ANY DIRECTORY "
               "TO scott, hr");
    // Indexes and constraints are copied onto the target schema's table.
    for (const char *user : {"SCOTT", "HR"})
        sql(user, "CREATE TABLE WR_T (A NUMBER)");
    sql("SYS", "GRANT CREATE VIEW TO hr");
    Settings().ScriptOption.Schema = 0;
    TfrmObject *w = logon();
    TfrmObject *hr = logon(u"hr"_qs, u"hr"_qs);
    int written = 0;
    for (const QString &cls : TvnWindowFactories::ClassNames()) {
        const TvnWindowClass *c = TvnWindowFactories::Find(cls);
        if (!c->WriteScript)
            continue;
        QVERIFY2(cases.contains(cls), qPrintable(cls + u" writes scripts but has no case"_qs));
        const Case k = cases.value(cls);
        QCOMPARE(EditorClassForKind(k.kind), cls);
        sql("SCOTT", k.create);
        if (k.targetSetup)
            hr->ExecSQL(QString::fromUtf8(k.targetSetup));
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        w->WriteObjectScript(k.kind, u"SCOTT"_qs, k.name, out, u"HR"_qs, u"WR_COPY"_qs);
        const QString text = QString::fromUtf8(out.data());
        // A constraint's name has no owner: its table has. A refresh group
        // is no schema object: the package keeps it.
        const bool constraint = k.kind == 66;
        const bool group = k.kind == 63;
        const QString copyOwner = k.copyOwner ? QString::fromLatin1(k.copyOwner) : u"HR"_qs;
        QVERIFY2(text.contains(constraint  ? u"HR.WR_T ADD CONSTRAINT WR_COPY"_qs
                               : k.copyOwner ? u" WR_COPY"_qs
                                             : u"HR.WR_COPY"_qs),
                 qPrintable(cls + u": "_qs + text));
        // A synonym's copy still stands for the source's object.
        const QString own = k.kind == 60 ? QString(text).remove(u" FOR SCOTT.WR_T"_qs) : text;
        QVERIFY2(!own.contains(k.name) && !own.contains(u"SCOTT"_qs), qPrintable(cls + u": "_qs + text));
        // The text makes the copy where it says, as the source is.
        hr->ExecScript(text.split(u"\r\n"_qs), false);
        QVERIFY(!rowsOf(dba, constraint ? u"SELECT CONSTRAINT_NAME FROM DBA_CONSTRAINTS WHERE OWNER = 'HR' "
                                           "AND CONSTRAINT_NAME = 'WR_COPY'"_qs
                             : group    ? u"SELECT RNAME FROM ALL_REFRESH WHERE ROWNER = 'HR' AND "
                                           "RNAME = 'WR_COPY'"_qs
                                         : u"SELECT OBJECT_NAME FROM DBA_OBJECTS WHERE OWNER = :O AND "
                                           "OBJECT_NAME = 'WR_COPY'"_qs,
                        constraint || group ? QStringList{} : QStringList{copyOwner})
                     .isEmpty());
        if (k.kind == 58)
            QCOMPARE(seqRow(dba, u"HR"_qs, u"WR_COPY"_qs), seqRow(dba, u"SCOTT"_qs, k.name));
        hr->ExecSQL(constraint ? u"ALTER TABLE WR_T DROP CONSTRAINT WR_COPY"_qs
                    : group    ? u"BEGIN DBMS_REFRESH.DESTROY('HR.WR_COPY'); END;"_qs
                               : u"DROP "_qs + KindToObjectType(k.kind) + u" WR_COPY"_qs);
        if (k.targetSetup)
            hr->ExecSQL(u"DROP TABLE DEPT"_qs);
        if (k.kind == 57)
            sql("SCOTT", "DROP TRIGGER WR_TRG");
        ++written;
    }
    QVERIFY(written > 0);
    sql("SCOTT", "DROP MATERIALIZED VIEW WR_MV");
    for (const char *user : {"SCOTT", "HR"})
        sql(user, "DROP TABLE WR_T");
}

void TestFrmSeq::pasteCreatesTheCopyUnderItsNewName()
{
    TfrmObject *w = logon();
    w->ExecSQL(u"CREATE SEQUENCE \"連番\" START WITH 40 INCREMENT BY 5 NOCACHE"_qs);
    w->lstTree->setCurrentItem(Node(w->lstTree, {u"SCOTT"_qs, u"SEQUENCE"_qs}));
    w->RefreshList(false);
    QTreeWidgetItem *item = Item(w->lstObject, u"連番"_qs);
    QVERIFY(item);
    w->lstObject->clearSelection();
    item->setSelected(true);
    w->findChild<QAction *>(u"actCopy"_qs)->trigger();
    InputAnswers input;
    input.queue = {{u"SEQ_COPY"_qs, {}}};
    w->findChild<QAction *>(u"actPaste"_qs)->trigger();
    QCOMPARE(input.prompts, QStringList{u"新規オブジェクト名"_qs});
    QVERIFY2(input.failedRuns.isEmpty(), qPrintable(input.failedRuns.join(u'\n')));
    QCOMPARE(seqRow(dba, u"SCOTT"_qs, u"SEQ_COPY"_qs), seqRow(dba, u"SCOTT"_qs, u"連番"_qs));
    w->ExecSQL(u"DROP SEQUENCE SEQ_COPY"_qs);
    w->ExecSQL(u"DROP SEQUENCE \"連番\""_qs);
}

void TestFrmSeq::incrementShowsTheDrawnValue()
{
    sql("SCOTT", "CREATE SEQUENCE INC_SEQ START WITH 10 INCREMENT BY 5");
    TfrmObject *w = logon();
    TfrmSeq *e = open(w, u"INC_SEQ"_qs);
    QVERIFY(e);
    QCOMPARE(e->pnlCurrent->text(), u"(不明)"_qs);
    QVERIFY(e->actIncUpdate());
    e->actInc->trigger();
    QCOMPARE(e->pnlCurrent->text(), u"10"_qs);
    // The server hands out a cache of 20 numbers at a time.
    QCOMPARE(e->txtLastNo->text(), u"110"_qs);
    e->actInc->trigger();
    QCOMPARE(e->pnlCurrent->text(), u"15"_qs);
    QVERIFY(!e->Changed());
    // Pending edits keep the increment off.
    typeInto(e->txtCache, u"30"_qs);
    QVERIFY(!e->actIncUpdate());
    e->SetChanged(false);
    sql("SCOTT", "DROP SEQUENCE INC_SEQ");
}

void TestFrmSeq::deleteAsksDropsAndCloses()
{
    sql("SCOTT", "CREATE SEQUENCE DEL_SEQ");
    TfrmObject *w = logon();
    QPointer<TfrmSeq> e = open(w, u"DEL_SEQ"_qs);
    QVERIFY(e);
    {
        RecordedMessages no;
        no.button = IDNO;
        e->actDelete->trigger();
        QCOMPARE(no.texts, QStringList{u"オブジェクトを削除しますか？"_qs});
    }
    QVERIFY(!seqRow(dba, u"SCOTT"_qs, u"DEL_SEQ"_qs).isEmpty());
    {
        RecordedMessages yes;
        yes.button = IDYES;
        e->actDelete->trigger();
        QCOMPARE(yes.texts, (QStringList{u"オブジェクトを削除しますか？"_qs,
                                         u"オブジェクトが削除されました。"_qs}));
    }
    QVERIFY(seqRow(dba, u"SCOTT"_qs, u"DEL_SEQ"_qs).isEmpty());
    QTRY_VERIFY(e.isNull() || !e->isVisible());
}

void TestFrmSeq::scriptRecreatesOnAnEmptySchema()
{
    sql("SCOTT", "CREATE SEQUENCE SCR_SEQ START WITH 42 INCREMENT BY -3 MAXVALUE 100 MINVALUE "
                 "-50 CYCLE NOCACHE ORDER");
    TfrmObject *w = logon();
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    QVERIFY(w->WriteObjectScript(58, u"SCOTT"_qs, u"SCR_SEQ"_qs, out));
    const QString text = QString::fromUtf8(out.data());
    // The default "Schema" option leaves the object's own owner out.
    QCOMPARE(text, u"CREATE SEQUENCE SCR_SEQ\r\nINCREMENT BY -3\r\nSTART WITH 42\r\nMAXVALUE 100\r\n"
                   "MINVALUE -50\r\nCYCLE \r\nNOCACHE\r\nORDER \r\n/\r\n"_qs);
    TfrmObject *hr = logon(u"hr"_qs, u"hr"_qs);
    hr->ExecScript(text.split(u"\r\n"_qs), false);
    QCOMPARE(seqRow(dba, u"HR"_qs, u"SCR_SEQ"_qs), seqRow(dba, u"SCOTT"_qs, u"SCR_SEQ"_qs));
    // With "Schema" 0 the owner stays.
    Settings().ScriptOption.Schema = 0;
    QBuffer qualified;
    qualified.open(QIODevice::WriteOnly);
    w->WriteObjectScript(58, u"SCOTT"_qs, u"SCR_SEQ"_qs, qualified);
    QVERIFY(qualified.data().startsWith("CREATE SEQUENCE SCOTT.SCR_SEQ\r\n"));
    sql("HR", "DROP SEQUENCE SCR_SEQ");
    sql("SCOTT", "DROP SEQUENCE SCR_SEQ");
}

void TestFrmSeq::privilegeMarksToStatementsAndBack()
{
    sql("SCOTT", "CREATE SEQUENCE GR_SEQ");
    TfrmObject *w = logon();
    TfrmSeq *e = open(w, u"GR_SEQ"_qs, TvnObjectEditor::pageGrant);
    QVERIFY(e);
    TfraGrant *f = e->fraGrant;
    QCOMPARE(e->pagObject->currentWidget(), e->tabGrant);
    QCOMPARE(f->lstGrant->headerItem()->text(1), u"ALTER"_qs);
    QCOMPARE(f->lstGrant->headerItem()->text(2), u"SELECT"_qs);
    QCOMPARE(f->chkGrant->count(), 2);
    // Nobody holds anything yet: the granted-only mode lists nobody.
    QCOMPARE(f->lstGrant->topLevelItemCount(), 0);
    QTest::mouseClick(f->rdoShowAll, Qt::LeftButton);
    QVERIFY(f->ItemOf(u"HR"_qs));
    QVERIFY(f->ItemOf(u"PUBLIC"_qs));
    // A session without the DBA role lists no roles.
    QVERIFY(!f->ItemOf(u"DBA"_qs));

    QTreeWidgetItem *hr = f->ItemOf(u"HR"_qs);
    f->lstGrant->setCurrentItem(hr);
    QVERIFY(f->chkGrant->isEnabled());
    clickBox(f->chkGrant, 1, 0); // SELECT
    clickBox(f->chkGrant, 0, 1); // ALTER with GRANT OPTION
    QCOMPARE(marksOf(f, u"HR"_qs), (QStringList{u"G"_qs, u"*"_qs}));
    QVERIFY(e->Changed());
    QStringList lines;
    f->GetGrantDDL(lines);
    QCOMPARE(lines, (QStringList{u"GRANT ALTER ON SCOTT.GR_SEQ TO HR WITH GRANT OPTION"_qs, u"/"_qs,
                                 u"GRANT SELECT ON SCOTT.GR_SEQ TO HR"_qs, u"/"_qs}));
    e->actCompile->trigger();
    QCOMPARE(grantsOf(dba, u"SCOTT"_qs, u"GR_SEQ"_qs),
             (QStringList{u"HR|ALTER|YES"_qs, u"HR|SELECT|NO"_qs}));
    QVERIFY(!e->Changed());
    // After the reload the marks come from the dictionary.
    QCOMPARE(marksOf(f, u"HR"_qs), (QStringList{u"G"_qs, u"*"_qs}));
    QCOMPARE(marksOf(f, u"PUBLIC"_qs), (QStringList{QString(), QString()}));

    // The grant option alone goes.
    f->lstGrant->clearSelection();
    f->lstGrant->setCurrentItem(f->ItemOf(u"HR"_qs));
    QCOMPARE(f->chkGrant->GetStateR(0), TvnCheckListBox::cbChecked);
    clickBox(f->chkGrant, 0, 1);
    QCOMPARE(marksOf(f, u"HR"_qs), (QStringList{u"*"_qs, u"*"_qs}));
    e->actCompile->trigger();
    QCOMPARE(grantsOf(dba, u"SCOTT"_qs, u"GR_SEQ"_qs),
             (QStringList{u"HR|ALTER|NO"_qs, u"HR|SELECT|NO"_qs}));
    QCOMPARE(marksOf(f, u"HR"_qs), (QStringList{u"*"_qs, u"*"_qs}));

    // Back to the granted-only mode; SELECT revoked.
    QTest::mouseClick(f->rdoShowGranted, Qt::LeftButton);
    QCOMPARE(f->lstGrant->topLevelItemCount(), 1);
    f->lstGrant->setCurrentItem(f->ItemOf(u"HR"_qs));
    clickBox(f->chkGrant, 1, 0);
    e->actCompile->trigger();
    QCOMPARE(grantsOf(dba, u"SCOTT"_qs, u"GR_SEQ"_qs), QStringList{u"HR|ALTER|NO"_qs});
    QCOMPARE(marksOf(f, u"HR"_qs), (QStringList{u"*"_qs, QString()}));
    sql("SCOTT", "DROP SEQUENCE GR_SEQ");
}

void TestFrmSeq::privilegeSelectionOfSeveral()
{
    sql("SCOTT", "CREATE SEQUENCE GR2_SEQ");
    sql("SCOTT", "GRANT SELECT ON GR2_SEQ TO hr WITH GRANT OPTION");
    sql("SCOTT", "GRANT SELECT ON GR2_SEQ TO systemx");
    TfrmObject *w = logon();
    TfrmSeq *e = open(w, u"GR2_SEQ"_qs, TvnObjectEditor::pageGrant);
    QVERIFY(e);
    TfraGrant *f = e->fraGrant;
    QCOMPARE(f->lstGrant->topLevelItemCount(), 2);
    f->lstGrant->selectAll();
    // Both hold SELECT, only one with the option; nobody ALTER.
    QCOMPARE(f->chkGrant->GetStateL(1), TvnCheckListBox::cbChecked);
    QCOMPARE(f->chkGrant->GetStateR(1), TvnCheckListBox::cbGrayed);
    QCOMPARE(f->chkGrant->GetStateL(0), TvnCheckListBox::cbUnchecked);
    // A click on ALTER writes the left box's "*" into SELECT too; the grayed
    // option adds nothing.
    clickBox(f->chkGrant, 0, 0);
    QCOMPARE(marksOf(f, u"HR"_qs), (QStringList{u"*"_qs, u"*"_qs}));
    QCOMPARE(marksOf(f, u"SYSTEMX"_qs), (QStringList{u"*"_qs, u"*"_qs}));
    QStringList lines;
    f->GetGrantDDL(lines);
    QCOMPARE(lines, (QStringList{u"GRANT ALTER ON SCOTT.GR2_SEQ TO HR"_qs, u"/"_qs,
                                 u"REVOKE SELECT ON SCOTT.GR2_SEQ FROM HR"_qs, u"/"_qs,
                                 u"GRANT SELECT ON SCOTT.GR2_SEQ TO HR"_qs, u"/"_qs,
                                 u"GRANT ALTER ON SCOTT.GR2_SEQ TO SYSTEMX"_qs, u"/"_qs}));
    e->SetChanged(false);
    sql("SCOTT", "DROP SEQUENCE GR2_SEQ");
}

void TestFrmSeq::privilegeGranteesByRole()
{
    sql("SYS", "CREATE ROLE seq_reader");
    sql("SCOTT", "CREATE SEQUENCE GR3_SEQ");
    sql("SCOTT", "GRANT SELECT ON GR3_SEQ TO seq_reader");
    // A DBA session reads DBA_TAB_PRIVS and lists the roles.
    TfrmSeq *e = open(dba, u"GR3_SEQ"_qs, TvnObjectEditor::pageGrant);
    QVERIFY(e);
    QVERIFY(e->fraGrant->ItemOf(u"SEQ_READER"_qs));
    QCOMPARE(marksOf(e->fraGrant, u"SEQ_READER"_qs), (QStringList{QString(), u"*"_qs}));
    // The window of the same caption would only come forward.
    e->actExit->trigger();
    // The session without it sees no role, and the role's row is ignored.
    TfrmObject *w = logon();
    TfrmSeq *s = open(w, u"GR3_SEQ"_qs, TvnObjectEditor::pageGrant);
    QVERIFY(s);
    QCOMPARE(s->fraGrant->lstGrant->topLevelItemCount(), 0);
    sql("SCOTT", "DROP SEQUENCE GR3_SEQ");
    sql("SYS", "DROP ROLE seq_reader");
}

void TestFrmSeq::lowerCaseAndJapaneseNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("asTyped");
    QTest::addColumn<QString>("create");
    QTest::newRow("lower case") << u"seq_lower"_qs << true
                                << u"CREATE SEQUENCE \"SCOTT\".\"seq_lower\""_qs;
    QTest::newRow("japanese") << u"連番"_qs << false << u"CREATE SEQUENCE SCOTT.\"連番\""_qs;
}

void TestFrmSeq::lowerCaseAndJapaneseNames()
{
    QFETCH(QString, name);
    QFETCH(bool, asTyped);
    QFETCH(QString, create);
    Settings().Option.UserLowerName = asTyped;
    TfrmObject *w = logon();
    TfrmSeq *e = open(w, QString());
    QVERIFY(e);
    typeInto(e->txtName, name);
    QCOMPARE(e->txtName->text(), name);
    Control(sim, std::string("journal.clear alias=") + FrmseqAlias);
    e->actCompile->trigger();
    const QString sent = ddlOf(Statements(sim, FrmseqAlias), name).value(0);
    QVERIFY2(sent.startsWith(create + u'\n'), qPrintable(sent));
    QVERIFY(!seqRow(dba, u"SCOTT"_qs, name).isEmpty());
    QVERIFY(!e->IsNew());
    QCOMPARE(e->windowTitle(), u"SEQUENCE - SCOTT."_qs + name + u" @ Q10204"_qs);
    // Alter, re-create, increment and drop of the same name.
    typeInto(e->txtCache, u"3"_qs);
    e->actCompile->trigger();
    QCOMPARE(seqRow(dba, u"SCOTT"_qs, name).section(u'|', 6), u"3"_qs);
    typeInto(e->txtLastNo, u"77"_qs);
    e->actCompile->trigger();
    QCOMPARE(seqRow(dba, u"SCOTT"_qs, name).section(u'|', 0, 0), u"77"_qs);
    e->actInc->trigger();
    QCOMPARE(e->pnlCurrent->text(), u"77"_qs);
    e->actExit->trigger();
    // Reached again from the object list's open service.
    TfrmSeq *again = open(w, name);
    QVERIFY(again);
    QCOMPARE(again->txtCache->text(), u"3"_qs);
    RecordedMessages yes;
    yes.button = IDYES;
    again->actDelete->trigger();
    QVERIFY(seqRow(dba, u"SCOTT"_qs, name).isEmpty());
}

void TestFrmSeq::nothingChangedIsReported()
{
    sql("SCOTT", "CREATE SEQUENCE NC_SEQ");
    TfrmObject *w = logon();
    TfrmSeq *e = open(w, u"NC_SEQ"_qs);
    QVERIFY(e);
    typeInto(e->txtCache, u"21"_qs);
    typeInto(e->txtCache, u"20"_qs);
    QVERIFY(e->Changed());
    RecordedMessages messages;
    Control(sim, std::string("journal.clear alias=") + FrmseqAlias);
    e->actCompile->trigger();
    QCOMPARE(messages.texts, QStringList{u"変更箇所が見つかりませんでした。"_qs});
    QVERIFY(ddlOf(Statements(sim, FrmseqAlias), u"NC_SEQ"_qs).isEmpty());
    QVERIFY(!e->Changed());
    // Name and owner are checked first.
    typeInto(e->txtCache, u"9"_qs);
    e->txtName->clear();
    e->actCompile->trigger();
    QCOMPARE(messages.texts.last(), u"名前を入力して下さい。"_qs);
    e->txtName->setText(u"NC_SEQ"_qs);
    e->cmbSchema->setEditText(QString());
    e->actCompile->trigger();
    QCOMPARE(messages.texts.last(), u"スキーマ名を入力して下さい。"_qs);
    QVERIFY(e->Changed());
    e->SetChanged(false);
    sql("SCOTT", "DROP SEQUENCE NC_SEQ");
}

void TestFrmSeq::previewCancelKeepsEdits()
{
    sql("SCOTT", "CREATE SEQUENCE PV_SEQ");
    Settings().Option.ShowDDL = true;
    TfrmObject *w = logon();
    TfrmSeq *e = open(w, u"PV_SEQ"_qs);
    QVERIFY(e);
    typeInto(e->txtCache, u"30"_qs);
    QStringList shown;
    whenModal([&](QDialog *d) {
        if (auto *memo = d->findChild<TvnMemo *>())
            shown = memo->text().split(u'\n');
        d->reject();
    });
    e->actCompile->trigger();
    QCOMPARE(shown.mid(0, 2), (QStringList{u"ALTER SEQUENCE SCOTT.PV_SEQ"_qs, u"CACHE 30"_qs}));
    QVERIFY(e->Changed());
    QCOMPARE(e->txtCache->text(), u"30"_qs);
    QCOMPARE(seqRow(dba, u"SCOTT"_qs, u"PV_SEQ"_qs).section(u'|', 6), u"20"_qs);
    e->SetChanged(false);
    sql("SCOTT", "DROP SEQUENCE PV_SEQ");
}

void TestFrmSeq::stopAtErrorKeepsEdits()
{
    sql("SCOTT", "CREATE SEQUENCE ER_SEQ");
    TfrmObject *w = logon();
    TfrmSeq *e = open(w, u"ER_SEQ"_qs);
    QVERIFY(e);
    // A cache of one value the server refuses: the ALTER fails.
    typeInto(e->txtCache, u"1"_qs);
    QStringList log;
    WhenExecWindowStopped([&](TfrmDDLExec *x) {
        log = x->LogLines();
        x->Finished = true;
        x->close();
    });
    e->actCompile->trigger();
    QVERIFY(log.contains(u"《エラー》"_qs));
    QVERIFY(e->Changed());
    QCOMPARE(e->txtCache->text(), u"1"_qs);
    QCOMPARE(e->windowTitle(), u"SEQUENCE - SCOTT.ER_SEQ @ Q10204"_qs);
    e->SetChanged(false);
}

void TestFrmSeq::pageChangeQuestion()
{
    sql("SCOTT", "CREATE SEQUENCE PG_SEQ");
    TfrmObject *w = logon();
    TfrmSeq *e = open(w, u"PG_SEQ"_qs);
    QVERIFY(e);
    RecordedMessages messages;
    // Cancel keeps the page and the edit.
    typeInto(e->txtCache, u"11"_qs);
    messages.button = IDCANCEL;
    e->pagObject->setCurrentWidget(e->tabSource);
    QCOMPARE(e->pagObject->currentWidget(), e->tabDefine);
    QCOMPARE(messages.texts, QStringList{u"情報が変更されています。コンパイルしますか？"_qs});
    QVERIFY(e->Changed());
    // Yes compiles the page being left, then changes.
    messages.button = IDYES;
    e->pagObject->setCurrentWidget(e->tabSource);
    QCOMPARE(e->pagObject->currentWidget(), e->tabSource);
    QCOMPARE(seqRow(dba, u"SCOTT"_qs, u"PG_SEQ"_qs).section(u'|', 6), u"11"_qs);
    QVERIFY(e->txtSource->text().contains(u"CACHE 11"_qs));
    QVERIFY(!e->Changed());
    // No discards the edit; the new page loads the server's state.
    e->txtSource->setText(u"garbage"_qs);
    QVERIFY(e->Changed());
    messages.button = IDNO;
    e->pagObject->setCurrentWidget(e->tabDefine);
    QCOMPARE(e->pagObject->currentWidget(), e->tabDefine);
    QVERIFY(!e->Changed());
    QCOMPARE(e->txtCache->text(), u"11"_qs);
    // Ctrl+PageDown walks to the next page.
    e->MovePage(1);
    QCOMPARE(e->pagObject->currentWidget(), e->tabSource);
    sql("SCOTT", "DROP SEQUENCE PG_SEQ");
}

void TestFrmSeq::revertAndCloseQuestions()
{
    sql("SCOTT", "CREATE SEQUENCE RV_SEQ");
    TfrmObject *w = logon();
    QPointer<TfrmSeq> e = open(w, u"RV_SEQ"_qs);
    QVERIFY(e);
    RecordedMessages messages;
    typeInto(e->txtInc, u"9"_qs);
    messages.button = IDNO;
    e->actRefresh->trigger();
    QCOMPARE(messages.texts, QStringList{u"全ての変更を取り消しますか？"_qs});
    QCOMPARE(e->txtInc->text(), u"9"_qs);
    messages.button = IDYES;
    e->actRefresh->trigger();
    QCOMPARE(e->txtInc->text(), u"1"_qs);
    QVERIFY(!e->Changed());
    // Closing with changes: Cancel keeps the window.
    typeInto(e->txtInc, u"4"_qs);
    messages.texts.clear();
    messages.button = IDCANCEL;
    QVERIFY(!e->CloseQuery());
    QCOMPARE(messages.texts, QStringList{u"情報が変更されています。コンパイルしますか？"_qs});
    messages.button = IDYES;
    QVERIFY(e->CloseQuery());
    QCOMPARE(seqRow(dba, u"SCOTT"_qs, u"RV_SEQ"_qs).section(u'|', 3, 3), u"4"_qs);
    sql("SCOTT", "DROP SEQUENCE RV_SEQ");
}

void TestFrmSeq::dependencyPage()
{
    sql("SCOTT", "CREATE SEQUENCE DEP_SEQ");
    sql("SCOTT", "CREATE SYNONYM DEP_SYN FOR DEP_SEQ");
    TfrmObject *w = logon();
    TfrmSeq *e = open(w, u"DEP_SEQ"_qs, TvnObjectEditor::pageCross);
    QVERIFY(e);
    QCOMPARE(e->pagObject->currentWidget(), e->tabCross);
    QTreeWidget *referrers = e->fraCross->lstTree2;
    QCOMPARE(referrers->topLevelItemCount(), 1);
    QTreeWidgetItem *root = referrers->topLevelItem(0);
    QCOMPARE(root->text(0), u"SCOTT.DEP_SEQ"_qs);
    QStringList children;
    for (int i = 0; i < root->childCount(); ++i)
        children << root->child(i)->text(0);
    QVERIFY2(children.contains(u"SCOTT.DEP_SYN"_qs), qPrintable(children.join(u',')));
    QCOMPARE(e->fraCross->lstTree1->topLevelItem(0)->text(0), u"SCOTT.DEP_SEQ"_qs);
    sql("SCOTT", "DROP SYNONYM DEP_SYN");
    sql("SCOTT", "DROP SEQUENCE DEP_SEQ");
}

void TestFrmSeq::screenshots()
{
    sql("SCOTT", "CREATE SEQUENCE 受注番号 START WITH 1000 INCREMENT BY 10 MAXVALUE 999999 "
                 "CACHE 50 ORDER");
    sql("SCOTT", "GRANT SELECT ON 受注番号 TO hr WITH GRANT OPTION");
    sql("SCOTT", "GRANT ALTER ON 受注番号 TO systemx");
    TfrmObject *w = logon();
    auto shoot = [&](QWidget *form, const char *file) {
        QVERIFY(editortest::ShootEditor(main.get(), form, QSize(720, 460), file));
    };
    main->resize(900, 640);
    main->show();
    TfrmSeq *e = open(w, u"受注番号"_qs);
    QVERIFY(e);
    e->actInc->trigger();
    shoot(e, "tst_frmseq_define.png");
    e->pagObject->setCurrentWidget(e->tabSource);
    shoot(e, "tst_frmseq_source.png");
    e->pagObject->setCurrentWidget(e->tabGrant);
    QTest::mouseClick(e->fraGrant->rdoShowAll, Qt::LeftButton);
    e->fraGrant->lstGrant->setCurrentItem(e->fraGrant->ItemOf(u"HR"_qs));
    shoot(e, "tst_frmseq_grant.png");
    e->actExit->trigger();
    TfrmSeq *n = open(w, QString());
    shoot(n, "tst_frmseq_new.png");
    n->actExit->trigger();
    sql("SCOTT", "DROP SEQUENCE 受注番号");
}

QTEST_MAIN(TestFrmSeq)
#include "tst_frmseq.moc"
