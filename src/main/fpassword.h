#pragma once

// The password change a logon offers: when the server answers that the
// password has expired (ORA-28001), and when it is about to (ORA-28002).
// The old password, the new one and the new one again; the change itself is
// the connection's (OCIPasswordChange through the access layer).

#include <QDialog>

#include <optional>

class QAction;
class QLabel;

namespace vn
{

class TvnStrEdit;

class TfrmPassword : public QDialog
{
    Q_OBJECT
public:
    // Asks for a new password for user@server, the old one filled in with
    // `old`, `why` (the server's message) said above the fields. The old
    // and new passwords, or nullopt when the user gave up.
    struct Answer
    {
        QString Old;
        QString New;
    };
    static std::optional<Answer> Ask(QWidget *parent, const QString &user, const QString &server,
                                     const QString &old, const QString &why);

    TfrmPassword(const QString &user, const QString &server, const QString &why, QWidget *parent = nullptr);

    QLabel *lblWhy = nullptr;
    TvnStrEdit *txtOldPassword = nullptr;
    TvnStrEdit *txtNewPassword = nullptr;
    TvnStrEdit *txtConfirm = nullptr;
    QAction *actOk = nullptr;

private:
    void actOkExecute();
    void updateActions();
};

} // namespace vn
