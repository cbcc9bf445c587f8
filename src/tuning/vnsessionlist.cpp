#include "tuning/vnsessionlist.h"

#include "access/dberrors.h"
#include "access/odoraQuery.h"
#include "access/odoraWrapper.h"
#include "admin/vnsessions.h"
#include "admin/vntoolform.h"
#include "common/vnmsg.h"
#include "common/vnreg.h"
#include "common/vnsubui.h"
#include "controls/vncomctrls.h"
#include "main/fmain.h"
#include "main/fobject.h"
#include "main/vnsession.h"

#include <tuple>

namespace vn
{

void AddSessionColumns(TvnListView *list)
{
    list->setRootIsDecorated(false);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setTextElideMode(Qt::ElideRight);
    const std::tuple<const char *, int, bool> columns[] = {
        {"ｾｯｼｮﾝID", 100, false},   {"ユーザー", 90, false},  {"スキーマ", 90, false},
        {"OSユーザー", 90, false}, {"マシン名", 100, false}, {"実行プログラム", 120, false},
        {"ｼﾘｱﾙNo.", 70, true}};
    for (const auto &[caption, width, right] : columns)
        list->AddColumn(QString::fromUtf8(caption), width, right ? Qt::AlignRight : Qt::AlignLeft);
}

QString SessionListSQL(bool user, bool background)
{
    return u"SELECT SID, STATUS, USERNAME, SCHEMANAME, OSUSER, MACHINE, PROGRAM, SERIAL#, COMMAND FROM V$SESSION"_qs +
           SessionTypeCondition(user, background, u" WHERE "_qs);
}

bool FillSessionList(TvnListView *list, access::TvnOraQuery *query, const QString &sql, int ownSid)
{
    const bool filled = TvnToolForm::FillRows(list, query, sql, [&](const TvnFillRow &field) {
        const int sid = field(0).trimmed().toInt();
        QTreeWidgetItem *item = list->AddItem(
            QString::asprintf("%8d", sid),
            {field(2), field(3), field(4), field(5), ProgramFileName(field(6)), field(7)});
        if (sid == ownSid)
            for (int c = 0; c < list->columnCount(); ++c)
                item->setForeground(c, QColor(Qt::blue));
    });
    if (!filled)
        list->clear();
    return filled;
}

QString TraceFolderOf(const TfrmObject *connection)
{
    return connection ? TraceFolderFor(Settings().TrcOption.Path, connection->ServerName()) : QString();
}

void StoreTraceFolder(const TfrmObject *connection, const QString &folder)
{
    if (!connection || folder.isEmpty())
        return;
    SetFolderFor(Settings().TrcOption.Path, connection->ServerName(), WithoutTrailingSeparator(folder) + u'/');
}

void StopTraceRunAtEscape()
{
    if (EscapePressed()) {
        ShowMessageBox(QStringLiteral("処理を中断します。"), MB_OK | MB_ICONWARNING);
        throw db::EAbort();
    }
}

} // namespace vn
