#pragma once

// The connection window: one per logon. It owns the session (the main,
// background and trace connections and their queries), the facts learned at
// logon and the services that editors and tools run their dictionary and DDL
// work through.

#include "access/odoraDatabase.h"
#include "access/odoraQuery.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

class QToolButton;

namespace vn
{

class TfrmMain;

// One entry of the process-wide copy list.
struct TCopyObjectList
{
    QString Owner;
    QString Name;
    int Kind = 0;
};

class TfrmObject : public QWidget
{
    Q_OBJECT
public:
    // Logs on and enters the window into the main window. Mode: 0 normal,
    // 1 SYSDBA, 2 SYSOPER. An empty user and password log on with the
    // operating system's credentials. Throws the access layer's error when
    // the main connection cannot be opened; the window then does not exist.
    static TfrmObject *Create(TfrmMain *owner, int mode, const QString &password,
                              const QString &user, const QString &server);
    ~TfrmObject() override;

    // Session facts, written once at logon.
    qint32 ServerVersion = 0;
    qint32 ServerVersionFull = 0;
    bool IsDBA = false;
    qint32 OwnSID = 0;
    int UserDisplayMode = 0;
    QString ColumnKeyPrefix;
    QToolButton *TaskButton = nullptr;

    access::TvnOraDatabase *dbsMain() const { return m_dbsMain.get(); }
    access::TvnOraDatabase *dbsBG() const { return m_dbsBG.get(); }
    access::TvnOraDatabase *dbsTrace() const { return m_dbsTrace.get(); }
    access::TvnOraQuery *qryExec() const { return m_qryExec.get(); }
    access::TvnOraQuery *qryObject() const { return m_qryObject.get(); }
    access::TvnOraQuery *qryExecBG() const { return m_qryExecBG.get(); }
    access::TvnOraQuery *qryExecTrace() const { return m_qryExecTrace.get(); }

    // The main connection's user name (as the server stores it after logon)
    // and server name, and the key user + " @ " + server.
    QString UserName() const;
    QString ServerName() const;
    QString ConnectionKey() const;

    // --- Services: all run on qryExec, so a result of OpenQuery or
    // OpenQueryParams is closed by the next call. Errors propagate.
    void ExecSQL(const QString &sql);
    void ExecScript(const QStringList &lines, bool ignoreErrors);
    access::TvnOraQuery *OpenQuery(const QString &sql);
    access::TvnOraQuery *OpenQueryParams(const QString &sql, const QStringList &values);
    void GetLoginUserName(QString &name);
    void GetUserList(QStringList &list, bool addPublic);
    void GetObjectNameList(QStringList &list, const QString &ownerPattern,
                           const QString &typePattern);
    void GetDBLinkList(QStringList &list);
    void GetTablespaceList(QStringList &list);
    void GetRollbackSegmentList(QStringList &list);
    void GetProfileList(QStringList &list);
    void GetDirectoryList(QStringList &list);
    void GetRoleList(QStringList &list);
    void GetDataTypeList(QStringList &list, int kind);
    QString SelectByVersion(qint32 threshold, const QString &reached, const QString &below) const;
    QString GetTraceFileName(const QString &sid, const QString &serial);

    // The process-wide counter of connection windows made (failed logons
    // included) and the copy list of the copy and paste actions.
    static int ConnectionCounter();
    static QList<TCopyObjectList> &CopyList();

    // The window came to the front: its item becomes the connection box's
    // selection (without the change handler) and its task button is pressed.
    void FormActivate();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    TfrmObject(TfrmMain *owner);
    void logon(int mode, const QString &password, const QString &user, const QString &server);
    void probeSession();
    void addTaskButton();
    bool formCloseQuery();
    void formClose();
    void fillList(QStringList &list, const QString &sql);
    void prepareExec(const QString &sql, bool parseParams);

    QPointer<TfrmMain> m_main;
    std::unique_ptr<access::TvnOraDatabase> m_dbsMain, m_dbsBG, m_dbsTrace;
    std::unique_ptr<access::TvnOraQuery> m_qryExec, m_qryObject, m_qryExecBG, m_qryExecTrace;
    QString m_userName;
    bool m_closed = false;
};

} // namespace vn
