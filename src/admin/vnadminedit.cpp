#include "admin/vnadminedit.h"

#include "access/odoraQuery.h"
#include "admin/vnadminddl.h"
#include "common/vnmsg.h"
#include "common/vnsubtext.h"
#include "main/fobject.h"
#include "main/vnrecovery.h"

#include <QAction>
#include <QRegularExpression>

namespace vn
{

TvnAdminEditor::TvnAdminEditor(TfrmObject *objectWindow, const TvnEditorKind &kind,
                               const QString &name, bool scriptMode, const QString &existsQuery,
                               bool altered)
    : TvnObjectEditor(objectWindow, kind, QString(), name, scriptMode), m_existsQuery(existsQuery),
      m_altered(altered)
{
}

access::TvnOraQuery &TvnAdminEditor::OpenByName(access::TvnOraQuery &query)
{
    query.Close();
    query.Params().Items(0)->SetAsString(ObjectName());
    query.Open();
    if (query.Eof()) {
        query.Close();
        if (ScriptMode == 0)
            ShowMessageBox(u"定義情報を読み込めませんでした。"_qs, MB_OK | MB_ICONERROR);
        throw db::EAbort();
    }
    return query;
}

void TvnAdminEditor::AskCascadeOnDelete()
{
    disconnect(actDelete, &QAction::triggered, nullptr, nullptr);
    connect(actDelete, &QAction::triggered, this, [this] {
        Guarded([this] {
            if (IsNew())
                return;
            bool cascade = false;
            if (ShowCheckMessageBox(u"オブジェクトを削除しますか？"_qs,
                                    MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2,
                                    {{u"CASCADE オプション"_qs, &cascade}}) != IDYES)
                return;
            {
                SQLWaitCursor wait;
                ObjectWindow()->ExecSQL(DropStatement() + (cascade ? u" CASCADE"_qs : QString()));
            }
            ShowMessageBox(u"オブジェクトが削除されました。"_qs, MB_OK | MB_ICONINFORMATION);
            SetChanged(false);
            actExitExecute();
        });
    });
}

bool TvnAdminEditor::NeedsRecreate() const
{
    return IsNew() || ScriptMode == 1 || (IsPageActive(tabSource) && !m_altered);
}

bool TvnAdminEditor::ObjectExists(const QString &, const QString &name)
{
    return AnyRow(m_existsQuery, {name});
}

QStringList TvnAdminEditor::SourceStatements() const
{
    if (IsNew() || !m_altered)
        return SourceLines();
    return AlterFromSource(SourceLines(), Kind().Word, ObjectName());
}

QStringList TvnAdminEditor::UndoOfChange(const std::function<void(QStringList &)> &change,
                                         const std::function<void(QStringList &)> &undo) const
{
    if (!IsPageActive(tabDefine))
        return {};
    QStringList lines;
    change(lines);
    if (RecoveryStatements(lines).size() < 2)
        return {};
    lines.clear();
    undo(lines);
    return lines;
}

QStringList TvnAdminEditor::UndoOfSource(const std::function<void(const QStringList &, QStringList &)> &undo) const
{
    if (!IsPageActive(tabSource) || IsNew())
        return {};
    const QStringList statements = SourceStatements();
    if (RecoveryStatements(statements).size() < 2)
        return {};
    QStringList lines;
    undo(statements, lines);
    return lines;
}

QString TvnAdminEditor::PasswordVerifier() const
{
    TfrmObject *w = ObjectWindow();
    if (!w)
        return {};
    // What a logon would take is no verifier: only hex digits, the
    // case-sensitive one after "S:", parts joined by ";".
    static const QRegularExpression shape(u"^(S:)?[0-9A-Fa-f]+(;(S:)?[0-9A-Fa-f]+)?$"_qs);
    const QStringList queries =
        w->ServerVersion >= 110000
            ? QStringList{u"SELECT SPARE4, PASSWORD FROM SYS.USER$ WHERE NAME = :1"_qs}
            : QStringList{u"SELECT PASSWORD FROM SYS.USER$ WHERE NAME = :1"_qs,
                          u"SELECT PASSWORD FROM DBA_USERS WHERE USERNAME = :1"_qs};
    for (const QString &query : queries) {
        try {
            access::TvnOraQuery *q = w->OpenQueryParams(query, {ObjectName()});
            QStringList parts;
            if (!q->Eof())
                for (int i = 0; i < q->Fields().Count(); ++i)
                    if (!q->Fields()[i]->IsNull() && !TrimBlanks(q->Fields()[i]->AsString()).isEmpty())
                        parts << TrimBlanks(q->Fields()[i]->AsString());
            q->Close();
            const QString verifier = parts.join(u';');
            if (shape.match(verifier).hasMatch())
                return verifier;
        } catch (const db::EDatabaseError &) {
            // No right to read it here; the next way, if any.
        }
    }
    return {};
}

QList<TvnObjectEditor::TvnStatePart> TvnAdminEditor::GrantStateParts() const
{
    return {{u"ロール"_qs, u"SELECT GRANTED_ROLE, ADMIN_OPTION FROM DBA_ROLE_PRIVS WHERE GRANTEE = :2 ORDER BY 1"_qs},
            {u"システム権限"_qs,
             u"SELECT PRIVILEGE, ADMIN_OPTION FROM DBA_SYS_PRIVS WHERE GRANTEE = :2 ORDER BY 1"_qs}};
}

bool TvnAdminEditor::StatePartCompared(int part) const
{
    Q_UNUSED(part);
    return IsPageActive(tabDefine) || IsPageActive(tabSource);
}

} // namespace vn
