// The grant frame's display mode reloads the editor the frame stands in, and
// no other window.
#include "editors/tables/rgrant.h"
#include "main/vnforms.h"

#include <QRadioButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace vn;

namespace
{

class ReloadCount : public TvnForm
{
public:
    ReloadCount() : TvnForm(nullptr) {}
    int reloads = 0;
    void Reload(QObject *) override { ++reloads; }
};

} // namespace

class TestGrantFrame : public QObject
{
    Q_OBJECT
private slots:
    void modeReloadsOnlyTheFramesOwnEditor_data()
    {
        QTest::addColumn<bool>("inEditor");
        QTest::newRow("in an editor") << true;
        QTest::newRow("outside any editor") << false;
    }
    void modeReloadsOnlyTheFramesOwnEditor()
    {
        QFETCH(bool, inEditor);
        ReloadCount own;
        QWidget plain;
        auto *frame = new TfraGrant;
        (new QVBoxLayout(inEditor ? static_cast<QWidget *>(&own) : &plain))->addWidget(frame);
        (inEditor ? static_cast<QWidget *>(&own) : &plain)->show();
        // Another editor is the active window when the mode is clicked.
        ReloadCount other;
        other.show();
        QApplication::setActiveWindow(&other);
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QTest::mouseClick(frame->rdoShowAll, Qt::LeftButton);
        QCOMPARE(own.reloads, inEditor ? 1 : 0);
        QCOMPARE(other.reloads, 0);
    }
};

QTEST_MAIN(TestGrantFrame)
#include "tst_fragrant.moc"
