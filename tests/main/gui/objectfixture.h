#pragma once

// What the object-list and editor-base tests share: a small schema in the
// simulator, tree and list helpers, and a recording window factory that
// stands in for the editors of later subsystems.

#include "mainfixture.h"

#include "main/fddlexec.h"
#include "main/fobject.h"
#include "main/vnfactory.h"
#include "main/vnforms.h"

#include <QAction>
#include <QIODevice>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QTreeWidget>

namespace maintest
{

// Runs `step` on the execution window once it stopped (its OK button is
// enabled), from inside the wait the code under test is in.
inline void WhenExecWindowStopped(std::function<void(vn::TfrmDDLExec *)> step)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, step] {
        const QList<vn::TfrmDDLExec *> windows = vn::TfrmDDLExec::Windows();
        if (windows.isEmpty() || !windows.first()->btnOK->isEnabled())
            return;
        timer->stop();
        timer->deleteLater();
        step(windows.first());
    });
    timer->start();
}

// Runs fixture SQL as a user.
inline void Exec(ControlFn fn, const std::string &alias, const std::string &user,
                 const std::string &sql)
{
    Control(fn, "exec alias=" + alias + " user=" + user + " sql=\"" + sql + "\"");
}

// Runs fixture SQL whose failure does not matter: dropping what an earlier
// test may or may not have left.
inline void ExecQuietly(ControlFn fn, const std::string &alias, const std::string &user, const std::string &sql)
{
    try {
        Exec(fn, alias, user, sql);
    } catch (const std::exception &) {
    }
}

// The statements of one kind a database received since the last clear; a
// text may run over several lines.
inline QStringList Statements(ControlFn fn, const std::string &alias,
                              const QString &kind = u"execute"_qs)
{
    static const QRegularExpression head(u"^\\d+\t\\d+\t(\\w+)\t-?\\d+\t\\d+\t"_qs);
    QStringList out;
    bool current = false;
    const QString text = QString::fromStdString(Control(fn, "journal.read alias=" + alias));
    for (const QString &line : text.split(u'\n')) {
        const QRegularExpressionMatch m = head.match(line);
        if (m.hasMatch()) {
            current = m.captured(1) == kind;
            if (current)
                out << line.mid(m.capturedLength());
        } else if (current && !out.isEmpty()) {
            out.last() += u'\n' + line;
        }
    }
    if (!out.isEmpty() && out.last().endsWith(u'\n'))
        out.last().chop(1);
    return out;
}

// SCOTT's objects of every kind the simulator keeps, one of HR's, public
// synonyms and links.
inline void CreateSchema(ControlFn fn, const std::string &alias)
{
    Exec(fn, alias, "SYS", "CREATE USER hr IDENTIFIED BY hr");
    Exec(fn, alias, "SYS", "GRANT CONNECT, RESOURCE TO hr");
    Exec(fn, alias, "SYS", "GRANT CREATE SYNONYM, CREATE VIEW, CREATE DATABASE LINK TO scott");
    Exec(fn, alias, "SYS", "GRANT CREATE PUBLIC SYNONYM, CREATE PUBLIC DATABASE LINK TO systemx");
    for (const char *sql : {
             "CREATE TABLE EMP (EMPNO NUMBER PRIMARY KEY, ENAME VARCHAR2(20))",
             "CREATE TABLE DEPT (DEPTNO NUMBER, DNAME VARCHAR2(20))",
             "COMMENT ON TABLE DEPT IS '部署'",
             "CREATE INDEX EMP_NAME_IX ON EMP (ENAME)",
             "CREATE VIEW EMP_V AS SELECT EMPNO, ENAME FROM EMP",
             "CREATE SEQUENCE EMP_SEQ",
             "CREATE PROCEDURE P1 AS BEGIN NULL; END;",
             "CREATE SYNONYM S1 FOR EMP",
             "CREATE DATABASE LINK L1 CONNECT TO hr IDENTIFIED BY hr USING 'x'",
         })
        Exec(fn, alias, "SCOTT", sql);
    Exec(fn, alias, "HR", "CREATE TABLE HR_EMP (ID NUMBER)");
    Exec(fn, alias, "HR", "CREATE VIEW HR_V AS SELECT ID FROM HR_EMP");
    Exec(fn, alias, "HR", "GRANT SELECT ON HR_V TO scott");
    Exec(fn, alias, "SYSTEMX", "CREATE PUBLIC SYNONYM PS1 FOR SCOTT.EMP");
}

// The node under the tree's root reached by the texts given.
inline QTreeWidgetItem *Node(QTreeWidget *tree, const QStringList &path)
{
    QTreeWidgetItem *node = tree->topLevelItem(0);
    for (const QString &text : path) {
        QTreeWidgetItem *next = nullptr;
        for (int i = 0; node && i < node->childCount(); ++i)
            if (node->child(i)->text(0) == text)
                next = node->child(i);
        node = next;
    }
    return node;
}

inline QStringList Captions(QTreeWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(0);
    return out;
}

inline QTreeWidgetItem *Item(QTreeWidget *list, const QString &caption)
{
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(0) == caption)
            return list->topLevelItem(i);
    return nullptr;
}

// A stand-in editor: a form of the editor base that remembers what opened it.
class RecordedEditor : public vn::TvnForm
{
public:
    RecordedEditor(vn::TfrmObject *connection, const QString &className,
                   const vn::TvnWindowArgs &args)
        : vn::TvnForm(connection), Args(args), ClassName(className)
    {
        setWindowTitle(className + u" - "_qs + args.Owner + u'.' + args.Name + u" @ "_qs +
                       connection->ServerName());
        auto *open = new QAction(u"参照(&O)"_qs, this);
        open->setObjectName(u"actOpen"_qs);
        connect(open, &QAction::triggered, this, [this] { ++FollowCount; });
        addAction(open);
        SetIsNew(args.Name.isEmpty());
        AfterConstruction();
    }
    vn::TvnWindowArgs Args;
    QString ClassName;
    int FollowCount = 0;
};

// Registers recording classes under the editors' names for as long as it
// lives: each open and each script request is kept.
class RecordingFactory
{
public:
    struct Call
    {
        QString ClassName;
        vn::TvnWindowArgs Args;
        vn::TfrmObject *Connection = nullptr;
    };

    explicit RecordingFactory(const QStringList &classes,
                              std::function<void(const QString &, const vn::TvnWindowArgs &,
                                                 QIODevice &)>
                                  script = {})
        : m_classes(classes)
    {
        for (const QString &cls : classes) {
            vn::TvnWindowClass c;
            c.ClassName = cls;
            c.OwnedByConnection = true;
            c.Create = [this, cls](vn::TfrmObject *connection, const vn::TvnWindowArgs &args) {
                Opened.push_back({cls, args, connection});
                if (Refuse)
                    throw std::runtime_error("ORA-00942: table or view does not exist");
                const QString caption = cls + u" - "_qs + args.Owner + u'.' + args.Name +
                                        u" @ "_qs + connection->ServerName();
                vn::TvnForm::BringForwardIfOpen("vn::TvnForm", caption, connection);
                return new RecordedEditor(connection, cls, args);
            };
            if (script)
                c.WriteScript = [this, cls, script](vn::TfrmObject *connection,
                                                    const vn::TvnWindowArgs &args, QIODevice &out) {
                    Scripted.push_back({cls, args, connection});
                    script(cls, args, out);
                };
            vn::TvnWindowFactories::Register(c);
        }
    }
    ~RecordingFactory()
    {
        for (const QString &cls : m_classes)
            vn::TvnWindowFactories::Unregister(cls);
    }

    QList<Call> Opened;
    QList<Call> Scripted;
    bool Refuse = false;

private:
    QStringList m_classes;
};

} // namespace maintest
