#pragma once

// The schema filter: which users the object tree of a server shows when the
// user box is set to "設定".

#include <QDialog>

class QListWidget;
class QPushButton;

namespace vn
{

class TfrmObject;

class TfrmProject : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmProject(QWidget *parent = nullptr);

    // Shows the users of the connection with the stored ones checked; on OK
    // stores the checked ones and answers true.
    static bool Execute(TfrmObject *window);

    // Fills the list and checks the stored names.
    void SetUsers(const QStringList &users, const QStringList &checked);
    QStringList CheckedUsers() const;
    // OK: refuses an empty choice, else stores it under the key and accepts.
    void btnOKClick();

    QListWidget *chkUserList = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
    // "OBJECTTREE\" + server
    QString Key;
};

// The stored filter of a server ("Schema" under "OBJECTTREE\" + server);
// empty when the key does not exist (the key is not created).
QStringList StoredSchemaFilter(const QString &server);
QString SchemaFilterKey(const QString &server);

} // namespace vn
