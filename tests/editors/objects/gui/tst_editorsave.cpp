// An object editor's ファイル保存 through its real action, onto the files a
// save must not spoil: a disk that fills up half-way through the new DDL,
// a read-only file and a link. The old file stays whole (and the message
// says why) or the link's target takes the new DDL, the link kept.
#include "../../../main/gui/actionfixture.h"
#include "../../editorsave.h"

#include "editors/objects/fsource.h"
#include "editors/objects/fview.h"
#include "main/fmain.h"
#include "main/vnfactory.h"

#include <QtTest>

using namespace vn;
using namespace maintest;
using vn::test::SaveTarget;
using vn::test::SaveTargetFile;

namespace
{

const char *const EditorSaveAlias = "EDSAVE10";

// A literal of the longest kind, three times over: a DDL of about 12 KB.
std::string editorSaveLiterals()
{
    std::string out;
    for (char c : {'a', 'b', 'c'})
        out += std::string(out.empty() ? "'" : ", '") + std::string(3990, c) + "'";
    return out;
}

} // namespace

class TestEditorSave : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void saveLeavesTheOldFileOrWritesThroughTheLink_data();
    void saveLeavesTheOldFileOrWritesThroughTheLink();

private:
    TvnObjectEditor *open(const QString &kind)
    {
        TfrmObject *w = TfrmObject::Create(main.get(), 0, u"tiger"_qs, u"scott"_qs,
                                           QString::fromLatin1(EditorSaveAlias));
        QWidget *e = kind == u"view"_qs ? w->OpenEditor(47, u"SCOTT"_qs, u"V_WIDE"_qs, 0, false, 0)
                                         : w->OpenEditor(51, u"SCOTT"_qs, u"P_WIDE"_qs, 0, false, 0);
        return qobject_cast<TvnObjectEditor *>(e);
    }
    ControlFn sim = nullptr;
    std::unique_ptr<TfrmMain> main;
    QTemporaryDir m_files;
};

void TestEditorSave::initTestCase()
{
    PrepareFolders();
    sim = LoadSimulator();
    CreateInstance(sim, EditorSaveAlias, "10.2.0.4");
    CreateSchema(sim, EditorSaveAlias);
    RegisterObjectEditors();
    main = maintest::QuietMain();
    main->resize(1000, 700);
    main->show();
    const std::string literals = editorSaveLiterals();
    Exec(sim, EditorSaveAlias, "SCOTT", "CREATE TABLE STAFF (ID NUMBER, NAME VARCHAR2(4000))");
    Exec(sim, EditorSaveAlias, "SCOTT", "CREATE VIEW V_WIDE AS SELECT ID, NAME FROM STAFF WHERE NAME NOT IN (" + literals + ")");
    Exec(sim, EditorSaveAlias, "SCOTT",
         "CREATE PROCEDURE P_WIDE IS\n  n NUMBER;\nBEGIN\n  SELECT COUNT(*) INTO n FROM STAFF WHERE NAME NOT IN (" + literals +
             ");\nEND;");
}

void TestEditorSave::cleanup()
{
    closeAllWindows(main.get());
}

void TestEditorSave::saveLeavesTheOldFileOrWritesThroughTheLink_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<SaveTarget>("target");
    for (const QString &kind : {u"view"_qs, u"source"_qs}) {
        QTest::newRow(qPrintable(kind + u" full disk"_qs)) << kind << SaveTarget::FullDisk;
        QTest::newRow(qPrintable(kind + u" read-only"_qs)) << kind << SaveTarget::ReadOnly;
        QTest::newRow(qPrintable(kind + u" link"_qs)) << kind << SaveTarget::Link;
    }
}

void TestEditorSave::saveLeavesTheOldFileOrWritesThroughTheLink()
{
    QFETCH(QString, kind);
    QFETCH(SaveTarget, target);
    TvnObjectEditor *e = open(kind);
    QVERIFY(e);
    // Some 12 KB of DDL on a disk that takes 4 KB of it.
    editorsave::checkSaveOnto(e, target, m_files.path(), kind + u".sql"_qs, 12000, 4096);
}

QTEST_MAIN(TestEditorSave)
#include "tst_editorsave.moc"
