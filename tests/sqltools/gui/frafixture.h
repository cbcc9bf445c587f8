#pragma once

// What the result frame's tests share: the simulator with SCOTT's DEMO and
// DOCS tables, a second session that reads what the server holds, and a
// host of each kind around a frame.

#include "../../main/gui/mainfixture.h"

#include "access/dbdataset.h"
#include "access/odoraDatabase.h"
#include "access/odoraQuery.h"
#include "common/vnreg.h"
#include "controls/vndbgrid.h"
#include "controls/vngrid.h"
#include "main/vnfiledlg.h"
#include "platform/vnevents.h"
#include "sqltools/rdata.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace fratest
{

using namespace vn;
using namespace vn::access;

inline const char *const kAlias = "VNFRADATA";
inline const QString kMain = QStringLiteral("FRADB");
inline const QString kOther = QStringLiteral("FRAOTHER");

// A window of any kind that embeds a frame: its row-limit box, its column
// grid, the statements it ran for the frame and the reloads it was asked for
// (a reload opens the frame again, as the editors do).
class TestHost : public QWidget, public TfraDataHost
{
public:
    explicit TestHost(TDataHostKind kind) : m_kind(kind)
    {
        auto *layout = new QVBoxLayout(this);
        record = new QLineEdit(this);
        record->setObjectName(QStringLiteral("txtRecord"));
        layout->addWidget(record);
        frame = new TfraData(this);
        frame->qryData->SetDatabaseName(kMain);
        frame->SetHost(this);
        layout->addWidget(frame, 1);
        resize(900, 360);
    }
    TDataHostKind DataHostKind() const override { return m_kind; }
    QWidget *HostWidget() override { return this; }
    QLineEdit *txtRecord() const override { return record; }
    TvnStringGrid *ColumnGrid() const override { return grid; }
    void ExecSQL(const QString &sql) override
    {
        executed << sql;
        TvnOraQuery q;
        q.SetDatabaseName(kMain);
        q.ParamCheck = false;
        q.SetSQLText(sql);
        q.ExecSQL();
    }
    void ExecuteAgain() override
    {
        ++reruns;
        open(frame->SQLText());
    }
    // Sets the text and opens, as a host loads its page.
    void open(const QString &sql, const QString &table = QString())
    {
        frame->TableName = table;
        frame->SetSQL(sql);
        frame->PrepareQuery();
        frame->OpenQuery();
        QApplication::processEvents();
    }

    TfraData *frame = nullptr;
    QLineEdit *record = nullptr;
    TvnStringGrid *grid = nullptr;
    QStringList executed;
    int reloads = 0;
    int reruns = 0;

protected:
    bool event(QEvent *e) override
    {
        if (e->type() == platform::WM_RELOAD) {
            ++reloads;
            frame->qryData->Close();
            frame->PrepareQuery();
            frame->OpenQuery();
            e->accept();
            return true;
        }
        return QWidget::event(e);
    }

private:
    TDataHostKind m_kind;
};

// The simulator, SCOTT's two sessions and the tables; once per process.
struct Server {
    maintest::ControlFn control = nullptr;
    std::unique_ptr<TvnOraDatabase> main, other;

    void start()
    {
        QTemporaryDir &folders = maintest::PrepareFolders();
        Settings().Option.TempDir = folders.path() + u"/temp/"_qs;
        control = maintest::LoadSimulator();
        maintest::CreateInstance(control, kAlias, "10.2.0.4");
        for (const QString &name : {kMain, kOther}) {
            auto db = std::make_unique<TvnOraDatabase>();
            db->SetDatabaseName(name);
            db->SetServerName(QLatin1String(kAlias));
            db->SetUserName(QStringLiteral("SCOTT"));
            db->SetPassword(QStringLiteral("tiger"));
            db->SilentMode = true;
            db->Open();
            (main ? other : main) = std::move(db);
        }
        exec(u"CREATE TABLE DEMO (ID NUMBER(6) PRIMARY KEY, NAME VARCHAR2(40), "
             "NOTE VARCHAR2(60), AMT NUMBER(10,2))"_qs);
        exec(u"CREATE TABLE DOCS (ID NUMBER(6) PRIMARY KEY, B BLOB, C CLOB)"_qs);
    }
    // The sessions must close while the access layer's registries still
    // exist, so before static destruction at exit begins.
    void stop()
    {
        other.reset();
        main.reset();
    }
    void exec(const QString &sql, TvnOraDatabase *db = nullptr) { (db ? db : main.get())->ExecSQL(sql); }
    std::string run(const std::string &command) { return maintest::Control(control, command); }
    QStringList journal() { return maintest::Journal(control, kAlias); }
    void clearJournal() { run(std::string("journal.clear alias=") + kAlias); }

    // The demo rows again.
    void resetDemo()
    {
        exec(u"DELETE FROM DEMO"_qs);
        for (const char *row : {"1, 'Ann', 'plain', 10", "2, 'Ben', NULL, 20",
                                "3, 'Cid', 'tab' || CHR(9) || 'here', NULL",
                                "4, 'Dee', 'line' || CHR(13) || CHR(10) || 'break', 40",
                                "5, 'Eve', 'say ' || CHR(34) || 'hi' || CHR(34), 50"})
            exec(u"INSERT INTO DEMO (ID, NAME, NOTE, AMT) VALUES (%1)"_qs.arg(QLatin1String(row)));
        exec(u"COMMIT"_qs);
    }

    // One column as the other session reads it; NULL is "<null>".
    QStringList column(const QString &sql)
    {
        TvnOraQuery q;
        q.SetDatabaseName(kOther);
        q.SetSQLText(sql);
        q.Open();
        QStringList out;
        for (; !q.Eof(); q.Next()) {
            const db::TField *f = q.Fields()[0];
            out << (f->IsNull() ? u"<null>"_qs : f->AsString());
        }
        return out;
    }
    // A LOB as the other session reads it; a null one reads as "null".
    QByteArray lob(const QString &column, int id)
    {
        TvnOraQuery q;
        q.SetDatabaseName(kOther);
        q.SetSQLText(u"SELECT %1 FROM DOCS WHERE ID = %2"_qs.arg(column).arg(id));
        q.Open();
        db::TField *f = q.Fields()[0];
        if (f->IsNull())
            return "null";
        return q.CreateBlobStream(f, db::bmRead)->readAll();
    }
};

inline Server &server()
{
    static Server s;
    return s;
}

// Clicks a cell of a grid: (field, record) from 0; -1 the title or the
// indicator.
inline void clickCell(TvnCustomDBGrid *grid, int field, int record,
                      Qt::KeyboardModifiers mods = {})
{
    const bool h = qobject_cast<TvnDBGridH *>(grid) != nullptr;
    const int col = h ? record + 1 : field + 1;
    const int row = h ? field + 1 : record + 1;
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, mods, grid->GetCellRect(col, row).center());
}

} // namespace fratest
