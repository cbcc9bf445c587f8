// The connection window's script output onto the files it must not spoil:
// a disk that fills up half-way, a read-only file and a link, for the one
// script and an object's own file, each appended to. A file the run cannot finish keeps its old bytes and the
// message says why; a link's target takes the old bytes and the new.
#include "actionfixture.h"
#include "../../platform/savetarget.h"

#include <QAction>

using vn::test::SaveTarget;
using vn::test::SaveTargetFile;

class TestScriptFiles : public QObject, public ActionFixture
{
    Q_OBJECT
private slots:
    void initTestCase() { setUpCase(); }
    void init() { setUp(); }
    void cleanup() { tearDown(); }
    void appendedScriptKeepsTheOldFileOrWritesThroughTheLink_data();
    void appendedScriptKeepsTheOldFileOrWritesThroughTheLink();
};

void TestScriptFiles::appendedScriptKeepsTheOldFileOrWritesThroughTheLink_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<SaveTarget>("target");
    for (const QString &layout : {u"one script"_qs, u"own file"_qs}) {
        for (const auto &[name, target] : vn::test::saveTargets())
            QTest::newRow(qPrintable(layout + u", "_qs + QLatin1String(name))) << layout << target;
    }
}

void TestScriptFiles::appendedScriptKeepsTheOldFileOrWritesThroughTheLink()
{
    QFETCH(QString, layout);
    QFETCH(SaveTarget, target);
    const std::string db = newDatabase();
    TfrmObject *w = logon(u"scott"_qs, u"tiger"_qs, db);
    w->ExecSQL(u"CREATE TABLE PT (ID NUMBER, NAME VARCHAR2(60))"_qs);
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    TScriptOption &so = Settings().ScriptOption;
    so = TScriptOption{};
    so.SameName = false;
    so.OneScript = layout == u"one script"_qs;
    so.Path = folder;
    const QString name = so.OneScript ? u"all.sql"_qs : u"PT.SQL"_qs;
    const SaveTargetFile file(target, dir.path(), name, QByteArray("-- kept from before\r\n").repeated(3));
    QVERIFY(file.made());
    TvnWindowFactories::SetScriptOptionDialog([&](TfrmObject *) {
        return std::optional<TvnWindowFactories::ScriptTarget>{
            {so.OneScript ? file.path() : folder, QString()}};
    });
    select(w, {u"SCOTT"_qs, u"TABLE"_qs});
    pick(w, {u"PT"_qs});
    Answers answers;
    {
        std::optional<vn::test::FileSizeLimit> full;
        // Room for the old bytes and a few of the new.
        file.fill(full, rlim_t(file.old().size() + 16));
        w->findChild<QAction *>(u"actScript"_qs)->trigger();
    }
    const QString problem = file.problemAfter(answers.texts(), u"スクリプトが出力されました。"_qs);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    if (file.refused())
        return;
    const QByteArray bytes = file.bytes();
    QVERIFY(bytes.startsWith(file.old()));
    const QString added = QString::fromUtf8(bytes.mid(file.old().size()));
    QVERIFY2(added.startsWith(u"CREATE TABLE"_qs) && added.size() > 16, qPrintable(added.left(100)));
}

QTEST_MAIN(TestScriptFiles)
#include "tst_scriptfiles.moc"
