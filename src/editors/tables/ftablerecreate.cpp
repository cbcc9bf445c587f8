// The table editor's re-creation: the new table is built beside the old one
// and put in its place only when it is whole (vntablerecreate), and what a
// killed run left is found at the next open of the table.
#include "editors/tables/ftable.h"

#include "access/dberrors.h"
#include "access/odoraDatabase.h"
#include "access/odoraQuery.h"
#include "common/vnmsg.h"
#include "common/vnreg.h"
#include "common/vnsettings.h"
#include "common/vnsub.h"
#include "common/vnsubtext.h"
#include "controls/vncomctrls.h"
#include "controls/vngrid.h"
#include "controls/vnstdctl.h"
#include "editors/tables/findex.h"
#include "editors/tables/fmviewlog.h"
#include "editors/tables/rdatapage.h"
#include "editors/tables/rstorage.h"
#include "editors/tables/rstorageddl.h"
#include "editors/tables/vndependddl.h"
#include "editors/tables/rstoragemodel.h"
#include "editors/tables/vntablerecreate.h"
#include "main/fddlexec.h"
#include "main/fddlpreview.h"
#include "main/fobject.h"
#include "main/vnlogonrecovery.h"
#include "main/vnscript.h"
#include "sqltext/vnsqlsplit.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QSet>

#include <algorithm>
#include <functional>

namespace vn
{

namespace
{

// The re-creation's server: the connection window's main connection, the
// one the execution window runs on.
class WindowServer : public TRecreateServer
{
public:
    explicit WindowServer(TfrmObject *w) : m_w(w) {}
    void Exec(const QString &sql) override { m_w->ExecSQL(sql); }
    TfrmObject *Window() const { return m_w; }
    QList<QStringList> Rows(const QString &sql, const QStringList &binds) override
    {
        access::TvnOraQuery *q = m_w->OpenQueryParams(sql, binds);
        QList<QStringList> out;
        for (; !q->Eof(); q->Next()) {
            QStringList row;
            for (int i = 0; i < q->Fields().Count(); ++i)
                row << q->Fields()[i]->AsString();
            out << row;
        }
        q->Close();
        return out;
    }

private:
    TfrmObject *m_w;
};

// A session of the window's user of its own, which holds the old table in
// exclusive mode from before its rows are copied until it drops the table
// itself: no other session's change can come between the copy and the swap.
// DDL on the main connection commits, so the main session could not hold
// the lock that long. Closed (its lock going with it) when it is destroyed.
class RecreateGuard : public TRecreateServer
{
public:
    explicit RecreateGuard(TfrmObject *w) : m_name(w->dbsMain()->DatabaseName() + u"RECREATE"_qs)
    {
        access::TvnOraDatabase *main = w->dbsMain();
        m_db.LoginPrompt = false;
        m_db.SilentMode = true;
        m_db.SetDatabaseName(m_name);
        m_db.SetServerName(main->ServerName());
        m_db.SetUserName(main->UserName());
        m_db.SetPassword(main->Password());
        m_db.SetAuthentMode(main->AuthentMode());
        m_db.Open();
    }
    ~RecreateGuard() override
    {
        try {
            if (m_db.Connected()) {
                Exec(u"ROLLBACK"_qs);
                m_db.Close();
            }
        } catch (const std::exception &) {
        }
    }
    void Exec(const QString &sql) override
    {
        access::TvnOraQuery q;
        q.SetDatabaseName(m_name);
        q.ParamCheck = false;
        q.SetSQLText(sql);
        q.ExecSQL();
    }
    QList<QStringList> Rows(const QString &sql, const QStringList &binds) override
    {
        access::TvnOraQuery q;
        q.SetDatabaseName(m_name);
        q.SetSQLText(sql);
        for (int i = 0; i < binds.size(); ++i)
            q.Params().Items(i)->SetAsString(binds[i]);
        q.Open();
        QList<QStringList> out;
        for (; !q.Eof(); q.Next()) {
            QStringList row;
            for (int i = 0; i < q.Fields().Count(); ++i)
                row << q.Fields()[i]->AsString();
            out << row;
        }
        q.Close();
        return out;
    }

private:
    QString m_name;
    access::TvnOraDatabase m_db;
};

// The steps before the swap, as the messages name them.
QString stepName(int step)
{
    static const QStringList names{u"バックアップ表の作成"_qs, u"新しい表の作成"_qs, u"行のコピー"_qs,
                                   u"索引と制約の作成"_qs, u"権限と他の表の外部キーの作成"_qs, u"入れ替え"_qs};
    return names.value(step);
}

} // namespace

QString TfrmTable::setEditsAside()
{
    QStringList lines;
    if (IsPageActive(tabSource))
        lines = SourceLines();
    else
        GetCreateDDL(lines);
    QGuiApplication::clipboard()->setText(lines.join(u'\n'));
    return u"\r\n変更した定義（CREATE TABLE 文）はクリップボードにコピーしてあります。画面はサーバーの今の定義に戻しました。"_qs;
}

std::optional<TMViewLogShape> TfrmTable::mviewLogShape()
{
    return MViewLogShapeOf(ObjectWindow(), OwnerName(), ObjectName());
}

QList<TTableGrant> TfrmTable::tableGrants()
{
    TfrmObject *w = ObjectWindow();
    QSet<QString> users;
    access::TvnOraQuery *q = w->OpenQueryParams(u"SELECT USERNAME FROM ALL_USERS"_qs, {});
    for (; !q->Eof(); q->Next())
        users.insert(q->Fields()[0]->AsString());
    q->Close();
    auto grant = [&users](const QString &grantee, const QString &privilege, const QString &grantable,
                          const QString &column) {
        return TTableGrant{grantee, RestorePrivilegeName(privilege), grantable == u"YES"_qs,
                           grantee != u"PUBLIC"_qs && !users.contains(grantee), column};
    };
    QList<TTableGrant> out;
    q = w->OpenQueryParams(GrantScriptQuery(w->IsDBA), {OwnerName(), ObjectName()});
    for (; !q->Eof(); q->Next())
        out << grant(q->Fields()[0]->AsString(), q->Fields()[1]->AsString(), q->Fields()[2]->AsString(), {});
    q->Close();
    q = w->OpenQueryParams(
        w->IsDBA ? u"SELECT GRANTEE, PRIVILEGE, GRANTABLE, COLUMN_NAME FROM DBA_COL_PRIVS WHERE OWNER = :OWNER "
                   "AND TABLE_NAME = :NAME ORDER BY 1, 4, 2"_qs
                 : u"SELECT GRANTEE, PRIVILEGE, GRANTABLE, COLUMN_NAME FROM ALL_COL_PRIVS WHERE TABLE_SCHEMA = "
                   ":OWNER AND TABLE_NAME = :NAME ORDER BY 1, 4, 2"_qs,
        {OwnerName(), ObjectName()});
    for (; !q->Eof(); q->Next())
        out << grant(q->Fields()[0]->AsString(), q->Fields()[1]->AsString(), q->Fields()[2]->AsString(),
                     q->Fields()[3]->AsString());
    q->Close();
    return out;
}

void TfrmTable::checkRecreateDefinition(const TTableDefinition &definition)
{
    // The grid row of a column of the definition.
    auto rowOf = [this](int column) {
        int seen = -1;
        for (int r = 1; r < grdColumn->RowCount(); ++r) {
            const bool used = grdColumn->Objects(colName, r).toInt() > 0 ||
                              !grdColumn->Cells(colName, r).trimmed().isEmpty() ||
                              !grdColumn->Cells(colType, r).trimmed().isEmpty() ||
                              !grdColumn->Cells(colSize, r).trimmed().isEmpty() ||
                              grdColumn->IsChecked(colNotNull, r) ||
                              !grdColumn->Cells(colDefault, r).trimmed().isEmpty() ||
                              !grdColumn->Cells(colComment, r).isEmpty();
            if (used && ++seen == column)
                return r;
        }
        return 1;
    };
    auto refuse = [&](const QString &text, int column, int cell) {
        grdColumn->SetCurrentCell(cell, rowOf(column));
        Refuse(text, grdColumn);
    };
    const TColumnProblem problem = CheckTableColumns(definition);
    if (!problem.Message.isEmpty())
        refuse(problem.Message, problem.Column, colName);
    if (!Settings().Option.BackupData || fraStorage->GetStorageType() == StorageType::Temporary)
        return;
    // What the rows tell without copying them: a column made mandatory
    // over rows without a value, a text column made shorter than a value.
    TfrmObject *w = ObjectWindow();
    const QString table = quotedName();
    for (int i = 0; i < definition.Columns.size(); ++i) {
        const TTableColumn &c = definition.Columns[i];
        if (c.LoadPos < 1 || c.LoadPos > m_loaded.Columns.size() || c.LoadPos > m_loadColumns.size())
            continue;
        const TTableColumn &was = m_loaded.Columns[c.LoadPos - 1];
        const QString source = QuoteIdentifier(m_loadColumns[c.LoadPos - 1].first);
        if (c.NotNull && !was.NotNull && c.Type != u"VIRTUAL"_qs) {
            access::TvnOraQuery *q =
                w->OpenQueryParams(u"SELECT COUNT(*) FROM "_qs + table + u" WHERE "_qs + source + u" IS NULL"_qs, {});
            const qint64 empty = q->Fields()[0]->AsString().toLongLong();
            q->Close();
            if (empty > 0)
                refuse(u"列 %1 には値のない行が %2 行あるため、必須にできません。"_qs.arg(c.Name).arg(empty), i,
                       colNotNull);
        }
        // A value the new type would change (rounded, its zone or fraction
        // dropped) is changed only when the user says so.
        const TColumnConversion conversion = RecreateColumnConversion(was, c, source);
        if (!conversion.Changes.isEmpty()) {
            const QString where = u" FROM "_qs + table + u" WHERE "_qs + conversion.Changes;
            access::TvnOraQuery *q = w->OpenQueryParams(u"SELECT COUNT(*)"_qs + where, {});
            const qint64 changed = q->Fields()[0]->AsString().toLongLong();
            q->Close();
            if (changed > 0) {
                QStringList examples;
                q = w->OpenQueryParams(u"SELECT TO_CHAR("_qs + source + u"), TO_CHAR("_qs + conversion.Becomes + u")"_qs +
                                           where + u" AND ROWNUM <= 3"_qs,
                                       {});
                for (; !q->Eof(); q->Next())
                    examples << q->Fields()[0]->AsString() + u" → "_qs + q->Fields()[1]->AsString();
                q->Close();
                grdColumn->SetCurrentCell(colType, rowOf(i));
                if (ShowMessageBox(u"列 %1 を %2 に変えると、%3 行の値が変わります（%4%5）。\r\n処理を続行しますか？"_qs
                                       .arg(c.Name, ColumnTypeText(c))
                                       .arg(changed)
                                       .arg(examples.join(u", "_qs), changed > examples.size() ? u" など"_qs : QString()),
                                   MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
                    throw db::EAbort();
            }
        }
        static const QStringList texts{u"VARCHAR2"_qs, u"CHAR"_qs, u"NVARCHAR2"_qs, u"NCHAR"_qs};
        if (!texts.contains(c.Type) || !texts.contains(was.Type) || c.Size == was.Size)
            continue;
        const int size = c.Size.section(u' ', 0, 0).toInt();
        const bool chars = c.Size.contains(u"CHAR"_qs) || c.Type.startsWith(u'N');
        if (size <= 0)
            continue;
        access::TvnOraQuery *q = w->OpenQueryParams(u"SELECT MAX("_qs + (chars ? u"LENGTH("_qs : u"LENGTHB("_qs) +
                                                        source + u")) FROM "_qs + table,
                                                    {});
        const qint64 longest = q->Fields()[0]->AsString().toLongLong();
        q->Close();
        if (longest > size)
            refuse(u"列 %1 の長さ %2 では、入っている値（最長 %3 %4）が入りません。"_qs.arg(c.Name)
                       .arg(size)
                       .arg(longest)
                       .arg(chars ? u"文字"_qs : u"バイト"_qs),
                   i, colSize);
    }
}

namespace
{

// Why a swap was given up, and that the table stands as it was; `more`
// after it.
void tellGivenUp(TRecreateOutcome outcome, const TRecreateJob &job, const QString &more = {})
{
    const QString table = QuotedQualified(job.Owner, job.Name), copy = QuotedQualified(job.Owner, job.NewName);
    const QString why =
        outcome == TRecreateOutcome::RowsChanged ? u"表 %1 の行が、コピーした後で変わっていました。"_qs.arg(table)
        : outcome == TRecreateOutcome::NotHeld
            ? u"作り直しが止まっていた間、表 %1 は他のセッションから変更できたため、コピーがその行と同じとは限りません。"_qs.arg(
                  table)
            : u"表 %1 は、参照できない他のスキーマの表の外部キーから参照されているため、作り直せません（DROP TABLE "
              "が ORA-02449 で拒否されました）。"_qs.arg(table);
    ShowMessageBox(why + u"作り直しをやめました。表 %1 はそのままで、作りかけの表 %2 は削除しました。"_qs.arg(table, copy) + more,
                   MB_OK | MB_ICONWARNING);
}

} // namespace

void TfrmTable::recreate()
{
    TfrmObject *w = ObjectWindow();
    if (!w)
        throw db::EAbort();
    WindowServer server(w);
    const bool source = IsPageActive(tabSource);
    const bool temporary = fraStorage->GetStorageType() == StorageType::Temporary;
    const QString owner = OwnerName();
    const QString name = ObjectName();
    bool hasLong = false;
    for (const QStringList &r : server.Rows(u"SELECT DATA_TYPE FROM ALL_TAB_COLUMNS WHERE OWNER = :OWNER AND "
                                            "TABLE_NAME = :NAME"_qs,
                                            {owner, name}))
        hasLong = hasLong || r.value(0) == u"LONG"_qs || r.value(0) == u"LONG RAW"_qs;
    // LONG columns cannot be copied by INSERT ... SELECT.
    const bool keepRows = Settings().Option.BackupData && !temporary && !hasLong;
    const TTableDefinition definition = Definition(true);
    if (!source)
        checkRecreateDefinition(definition);

    if (!keepRows && !temporary)
        if (ShowMessageBox(u"テーブルを再作成する為、既存のデータは全て失われます。\r\n処理を続行しますか？"_qs,
                           MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
            throw db::EAbort();
    if (keepRows && source)
        if (ShowMessageBox(u"ソース修正時には、既存のデータは別テーブルに退避され、再作成後のテーブルは空になります。"
                           "\r\n処理を続行しますか？"_qs,
                           MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
            throw db::EAbort();

    std::optional<SQLWaitCursor> wait;
    wait.emplace();
    const QDateTime now = QDateTime::currentDateTime();
    auto taken = [&](const QString &n) {
        return !server.Rows(u"SELECT 1 FROM ALL_OBJECTS WHERE OWNER = :OWNER AND OBJECT_NAME = :NAME"_qs, {owner, n})
                    .isEmpty();
    };
    TRecreateJob job;
    job.Server = w->ServerName();
    job.Owner = owner;
    job.Name = name;
    job.NewName = RecreateNewTableName(name, now, taken);
    job.OldId = RecreateTableId(server, owner, name);
    job.CopyRows = keepRows && !source;
    job.Purge = Settings().Option.PurgeTable && w->ServerVersion >= 100000;
    job.ServerVersion = w->ServerVersion;
    QString &backup = job.Backup;
    if (keepRows && source) {
        backup = BackupTableName(name, now);
        for (int i = 1; taken(backup) && i < 100; ++i)
            backup = BackupTableName(name, now.addSecs(i));
    }
    QSet<QString> used;
    int tempNumber = 0;
    // The constraint and index names of this run's time a schema holds
    // already, read once for it rather than twice a name.
    QHash<QString, QSet<QString>> takenTemps;
    auto nextTemp = [&](const QString &schema) {
        auto taken = takenTemps.constFind(schema);
        if (taken == takenTemps.cend()) {
            const QString like = RecreateTempName(now, 0).chopped(1).replace(u'_', u"\\_"_qs) + u'%';
            QSet<QString> names;
            for (const QStringList &r :
                 server.Rows(u"SELECT CONSTRAINT_NAME FROM ALL_CONSTRAINTS WHERE OWNER = :OWNER AND CONSTRAINT_NAME "
                             "LIKE :PATTERN ESCAPE '\\' UNION SELECT INDEX_NAME FROM ALL_INDEXES WHERE OWNER = "
                             ":INDEXOWNER AND INDEX_NAME LIKE :INDEXPATTERN ESCAPE '\\'"_qs,
                             {schema, like, schema, like}))
                names.insert(r.value(0));
            taken = takenTemps.insert(schema, names);
        }
        for (;;) {
            const QString n = RecreateTempName(now, ++tempNumber);
            if (used.contains(n) || taken->contains(n))
                continue;
            used.insert(n);
            return n;
        }
    };
    // Columns renamed: constraints, indexes, other tables' keys and column
    // grants name them as they were.
    QHash<QString, QString> renames;
    QSet<QString> kept;
    for (const TTableColumn &c : definition.Columns)
        if (c.LoadPos > 0 && c.LoadPos <= m_loadColumns.size() && !c.Name.isEmpty()) {
            const QString was = m_loadColumns[c.LoadPos - 1].first;
            kept.insert(was);
            if (was != c.Name)
                renames.insert(was, c.Name);
        }
    auto newColumn = [&](const QString &was) -> std::optional<QString> {
        if (source)
            return was;
        if (!kept.contains(was))
            return std::nullopt;
        return renames.value(was, was);
    };

    // The indexes and triggers, as the tree reads them now.
    BuildConstraintTree();
    const TDependSource depend = dependSource();
    QHash<QString, QString> indexTemps;
    QStringList indexLines;
    auto refuseDependent = [](const QString &what) {
        ShowMessageBox(u"%1 の定義を読めないため、表を作り直せません。表は変更していません。"_qs.arg(what),
                       MB_OK | MB_ICONWARNING);
        throw db::EAbort();
    };
    for (int rootIndex : {1, 2})
        if (QTreeWidgetItem *root = lstConst->topLevelItem(rootIndex))
            for (int i = 0; i < root->childCount(); ++i) {
                const TvnTreeNode *n = TvnTreeView::Node(root->child(i));
                const QString nodeOwner = n->SubItems().value(subOwner);
                const QString nodeName = n->text(0);
                // Another schema's dependent is made again in that schema:
                // a right the session lacks stops the re-creation before
                // anything changes, not after the old table went.
                const bool trigger = nodeKind(n) == nodeTrigger;
                if (nodeOwner != w->UserName()) {
                    const QString right = trigger ? u"CREATE ANY TRIGGER"_qs : u"CREATE ANY INDEX"_qs;
                    if (server.Rows(u"SELECT 1 FROM SESSION_PRIVS WHERE PRIVILEGE = :P"_qs, {right}).isEmpty()) {
                        ShowMessageBox(u"%1 %2 は他のスキーマのものです。作り直すには %3 権限が必要なため、表を作り直せません。"
                                       "表は変更していません。"_qs.arg(trigger ? u"トリガー"_qs : u"索引"_qs,
                                                                 QuotedQualified(nodeOwner, nodeName), right),
                                       MB_OK | MB_ICONWARNING);
                        throw db::EAbort();
                    }
                }
                if (trigger) {
                    QStringList lines = TriggerScript(depend, nodeOwner, nodeName);
                    if (lines.isEmpty())
                        refuseDependent(u"トリガー "_qs + QuotedQualified(nodeOwner, nodeName));
                    if (w->ServerVersion >= 110000)
                        lines = TriggerMadeDisabled(lines);
                    job.After << TRecreateAfter{TRecreateAfter::Trigger, nodeOwner, nodeName, lines};
                    continue;
                }
                const QString temp = nextTemp(nodeOwner);
                // Made with the storage clauses of an interactive editor.
                QStringList lines = IndexScriptOn(depend, nodeOwner, nodeName, nodeOwner, temp, job.NewName,
                                                  TStorageOutput::FromSettings(false));
                if (lines.isEmpty())
                    refuseDependent(u"索引 "_qs + QuotedQualified(nodeOwner, nodeName));
                // The key list follows the table's line.
                for (int l = 0; l + 1 < lines.size(); ++l)
                    if (lines[l].startsWith(u"ON "_qs)) {
                        lines[l + 1] = RenameColumnsIn(lines[l + 1], renames);
                        break;
                    }
                indexTemps.insert(nodeName, temp);
                indexLines << lines;
                job.Renames << TRecreateRename{TRecreateRename::Index, nodeOwner, QString(), temp, nodeName};
            }

    // The other tables' foreign keys to this one.
    QStringList childLines;
    {
        const QList<QStringList> rows = server.Rows(
            u"SELECT A.OWNER, A.TABLE_NAME, A.CONSTRAINT_NAME, A.DELETE_RULE, A.STATUS, "_qs +
                w->SelectByVersion(80000, u"A.DEFERRABLE, A.DEFERRED, A.VALIDATED, A.GENERATED, "_qs,
                                   u"' ', ' ', ' ', ' ', "_qs) +
                w->SelectByVersion(80100, u"A.RELY, "_qs, u"' ', "_qs) +
                u"B.CONSTRAINT_NAME FROM ALL_CONSTRAINTS A, ALL_CONSTRAINTS B WHERE A.CONSTRAINT_TYPE = 'R' AND "
                "A.R_OWNER = B.OWNER AND A.R_CONSTRAINT_NAME = B.CONSTRAINT_NAME AND B.OWNER = :OWNER AND "
                "B.TABLE_NAME = :NAME AND NOT (A.OWNER = B.OWNER AND A.TABLE_NAME = B.TABLE_NAME) ORDER BY A.OWNER, "
                "A.CONSTRAINT_NAME"_qs,
            {owner, name});
        auto columnsOf = [&](const QString &o, const QString &c) {
            QStringList out;
            for (const QStringList &r : server.Rows(u"SELECT COLUMN_NAME FROM ALL_CONS_COLUMNS WHERE OWNER = :OWNER "
                                                    "AND CONSTRAINT_NAME = :NAME ORDER BY POSITION"_qs,
                                                    {o, c}))
                out << r.value(0);
            return out;
        };
        for (const QStringList &r : rows) {
            TTableConstraint k;
            k.Name = r[2];
            k.Disabled = r[4] == u"DISABLED"_qs;
            k.Deferrable = r[5].trimmed() == u"DEFERRABLE"_qs;
            k.InitiallyDeferred = r[6].trimmed() == u"DEFERRED"_qs;
            k.Validated = r[7].trimmed();
            k.Generated = r[8].startsWith(u"GENERATED"_qs);
            k.Rely = r[9].trimmed() == u"RELY"_qs;
            const QStringList own = columnsOf(r[0], r[2]);
            const QStringList referenced = columnsOf(owner, r[10]);
            QStringList mapped;
            for (const QString &c : referenced)
                mapped << newColumn(c).value_or(c);
            QString rule;
            if (r[3] == u"CASCADE"_qs)
                rule = u" ON DELETE CASCADE"_qs;
            else if (r[3] == u"SET NULL"_qs)
                rule = u" ON DELETE SET NULL"_qs;
            const QString states = ConstraintStateHead(k) + ConstraintStateTail(k);
            TRecreateChildKey child{r[0], r[1], k.Name, k.Generated ? QString() : nextTemp(r[0]), {}};
            auto statement = [&](const QString &constraint, const QString &target, const QStringList &columns) {
                return u"ALTER TABLE "_qs + QuotedQualified(child.Owner, child.Table) + u" ADD "_qs +
                       (constraint.isEmpty() ? QString() : u"CONSTRAINT "_qs + QuoteIdentifier(constraint) + u' ') +
                       u"FOREIGN KEY ("_qs + QuotedNameList(own) + u") REFERENCES "_qs + target + u" ("_qs +
                       QuotedNameList(columns) + u')' + rule + states;
            };
            child.OnOld = statement(k.Generated ? QString() : k.Name, QuotedQualified(owner, name), referenced);
            childLines << statement(child.Temp, QuotedQualified(owner, job.NewName), mapped) << u"/"_qs;
            job.ChildKeys << child;
            if (!child.Temp.isEmpty())
                job.Renames << TRecreateRename{TRecreateRename::Constraint, child.Owner, child.Table, child.Temp,
                                               child.Name};
        }
    }

    // The new table and its constraints.
    QStringList create, ownKeys, constraints;
    QString tableComment = definition.Comment;
    if (source) {
        const TSourceRewrite typed = RewriteSourceForNewTable(SourceLines(), owner, name, job.NewName,
                                                              [&] { return nextTemp(owner); });
        if (!typed.CreatesTable) {
            ShowMessageBox(u"ソースの CREATE TABLE 文が表 %1 を作成していないため、作り直せません。"_qs.arg(
                               QuotedQualified(owner, name)),
                           MB_OK | MB_ICONWARNING);
            throw db::EAbort();
        }
        create = typed.Lines;
        create << u"COMMENT ON TABLE "_qs + QuotedQualified(owner, job.NewName) + u" IS "_qs +
                      QuoteSQLString(RecreateMarker(u"copy"_qs, name, job.ChildKeys))
               << u"/"_qs;
        job.Renames << typed.Renames;
        tableComment = typed.Comment;
    } else {
        TRecreateBuildInput in;
        in.Table = definition;
        in.NewName = job.NewName;
        // The LOB columns' storage, as the script writes it, under the
        // columns' new names; their segments and LOB indexes are named by
        // the server, as the old table's still bear their names.
        if (w->ServerVersion >= 80000) {
            QList<TLobStorage> lobs;
            for (TLobStorage l :
                 LoadLobStorage(owner, name, w->IsDBA, [&](const QString &sql, const QStringList &binds) {
                     return server.Rows(sql, binds);
                 })) {
                const std::optional<QString> column = newColumn(l.Column);
                const auto now = std::find_if(definition.Columns.begin(), definition.Columns.end(),
                                              [&](const TTableColumn &c) { return column && c.Name == *column; });
                static const QStringList lobTypes{u"CLOB"_qs, u"NCLOB"_qs, u"BLOB"_qs};
                if (!column || now == definition.Columns.end() || !lobTypes.contains(now->Type))
                    continue;
                l.Column = *column;
                l.Segment.clear();
                l.Index.clear();
                lobs << l;
            }
            GetLobStorageDDL(lobs, in.Storage);
        }
        fraStorage->GetStorageDDL(in.Storage);
        in.ColumnRenames = renames;
        in.IndexTemps = indexTemps;
        in.NextTemp = [&] { return nextTemp(owner); };
        in.ChildKeys = job.ChildKeys;
        const TRecreateBuild build = TableRecreateBuild(in);
        create = build.Create;
        ownKeys = build.OwnKeys;
        constraints = build.Constraints;
        job.Renames << build.Renames;
    }
    job.Comment = tableComment;

    // The grants, on the new table, with renamed columns' new names; a
    // column that is gone takes its grants along.
    QStringList withoutOption;
    QList<TTableGrant> grants;
    for (TTableGrant g : tableGrants()) {
        if (!g.Column.isEmpty()) {
            const std::optional<QString> c = newColumn(g.Column);
            if (!c)
                continue;
            g.Column = *c;
        }
        grants << g;
    }
    const QStringList grantLines = TableGrantLines(owner, job.NewName, grants, &withoutOption);
    // A grant is made again in this session: one its grantor cannot make
    // again changes grantor, and that user's REVOKE no longer reaches it.
    const QStringList regranted = GrantsChangingGrantor(KeptGrants());
    if (!regranted.isEmpty()) {
        wait.reset();
        AskRegrant(regranted);
        wait.emplace();
    }

    // The materialized view log comes back after the swap: a table with one
    // cannot be renamed.
    const std::optional<TMViewLogShape> masterLog = mviewLogShape();
    // Read while the table stands: the views that read its log by fast
    // refresh need a complete one once the log is made again.
    const QStringList logViews = masterLog ? MViewLogFastViews(w, owner, name) : QStringList();
    if (std::optional<TMViewLogShape> log = masterLog) {
        QStringList filter;
        for (const QString &c : log->Filter)
            if (const std::optional<QString> n = newColumn(c))
                filter << *n;
        log->Filter = filter;
        job.After << TRecreateAfter{TRecreateAfter::MViewLog, owner, name,
                                    MViewLogRecreateLines(owner, name, *log, w->ServerVersion)};
    }

    // The optimizer statistics go over with the rows, to what is made again
    // under its own name: a kept column of the same type (under its new
    // name), an index, a key's index, the primary key's of a system name.
    // Another user's statistics are set with ANALYZE ANY only: without it,
    // what the block could not set would stop the swap's end.
    const bool analyzeAny =
        job.CopyRows &&
        !server.Rows(u"SELECT 1 FROM SESSION_PRIVS WHERE PRIVILEGE = 'ANALYZE ANY'"_qs, {}).isEmpty();
    if (job.CopyRows && (owner == w->UserName() || analyzeAny)) {
        TRecreateStatistics statistics = ReadRecreateStatistics(server, owner, name, w->ServerVersion);
        QSet<QString> sameType;
        for (const TTableColumn &c : definition.Columns)
            if (c.LoadPos > 0 && c.LoadPos <= m_loaded.Columns.size() && c.LoadPos <= m_loadColumns.size() &&
                ColumnTypeText(c) == ColumnTypeText(m_loaded.Columns[c.LoadPos - 1]))
                sameType.insert(m_loadColumns[c.LoadPos - 1].first);
        QList<TRecreateStatistics::Column> columns;
        for (TRecreateStatistics::Column c : std::as_const(statistics.Columns))
            if (const std::optional<QString> now = newColumn(c.Name); now && sameType.contains(c.Name)) {
                c.Name = *now;
                columns << c;
            }
        statistics.Columns = columns;
        QSet<QPair<QString, QString>> madeAgain;
        for (const TRecreateRename &r : std::as_const(job.Renames))
            if (r.What == TRecreateRename::Index)
                madeAgain.insert({r.Owner, r.Real});
        statistics.Indexes.removeIf([&](const TRecreateStatistics::Index &i) {
            return (!i.GeneratedKey && !madeAgain.contains({i.Owner, i.Name})) ||
                   (i.Owner != w->UserName() && !analyzeAny);
        });
        const QStringList lines = RecreateStatisticsLines(owner, name, statistics);
        if (!lines.isEmpty())
            job.After << TRecreateAfter{TRecreateAfter::Statistics, owner, name, lines};
    }

    QStringList backupLines;
    if (!backup.isEmpty())
        backupLines << u"CREATE TABLE "_qs + QuotedQualified(owner, backup) << u"  AS SELECT * FROM "_qs + QuotedQualified(owner, name)
                    << u"/"_qs
                    << u"COMMENT ON TABLE "_qs + QuotedQualified(owner, backup) + u" IS "_qs +
                           QuoteSQLString(RecreateMarker(u"backup"_qs, name))
                    << u"/"_qs;
    QStringList rowLines;
    if (job.CopyRows) {
        QList<QPair<QString, int>> dictionary;
        for (int i = 0; i < m_loadColumns.size(); ++i)
            dictionary << qMakePair(m_loadColumns[i].first, i + 1);
        TColumnCopy copy = TableCopyColumns(dictionary, definition.Columns);
        // A date or time copied into text keeps all of itself.
        for (const TTableColumn &c : definition.Columns)
            if (c.LoadPos > 0 && c.LoadPos <= m_loaded.Columns.size()) {
                const qsizetype at = copy.Targets.indexOf(QuoteIdentifier(c.Name.trimmed()));
                if (at >= 0)
                    copy.Sources[at] = RecreateColumnConversion(m_loaded.Columns[c.LoadPos - 1], c, copy.Sources[at]).Source;
            }
        if (!copy.Targets.isEmpty())
            rowLines << RecreateCopyStatement(owner, name, job.NewName, copy).split(u'\n') << u"/"_qs;
    }
    const QStringList keyLines = ownKeys + indexLines + constraints;
    const QStringList otherLines = grantLines + childLines;
    const QStringList readyLines{u"COMMENT ON TABLE "_qs + QuotedQualified(owner, job.NewName) + u" IS "_qs +
                                     QuoteSQLString(RecreateMarker(u"ready"_qs, name, job.ChildKeys)),
                                 u"/"_qs};
    wait.reset();

    // Held by a session of its own from before the copy to the swap.
    const QString lockLine = u"LOCK TABLE "_qs + QuotedQualified(owner, name) + u" IN EXCLUSIVE MODE NOWAIT"_qs;
    if (RecreateMarker(u"ready"_qs, name, job.ChildKeys).toUtf8().size() > 4000) {
        ShowMessageBox(u"表 %1 を参照する他の表の外部キーが多すぎて作り直しの目印に収まらないため、作り直せません。"
                       "表は変更していません。"_qs.arg(QuotedQualified(owner, name)),
                       MB_OK | MB_ICONWARNING);
        throw db::EAbort();
    }
    QStringList preview = backupLines + create + rowLines + keyLines + otherLines + readyLines + RecreateSwapLines(job);
    if (keepRows)
        preview = QStringList{lockLine, u"/"_qs} + preview;
    if (!TfrmDDLPreview::Execute(preview, owner, name))
        throw db::EAbort();
    std::unique_ptr<RecreateGuard> guard;
    if (keepRows) {
        // Taken before anything is made: a table that cannot be held is
        // left as it is.
        try {
            guard = std::make_unique<RecreateGuard>(w);
            guard->Exec(lockLine);
        } catch (const std::exception &e) {
            guard.reset();
            const QString why = QString::fromUtf8(e.what()).trimmed();
            ShowMessageBox(u"表 %1 をロックできないため、作り直せません（%2）。"_qs.arg(QuotedQualified(owner, name), why) +
                               (why.contains(u"ORA-00054"_qs)
                                    ? u"\r\n他のセッションがこの表を変更中です。そのセッションのコミットまたはロールバックを待ってから、もう一度作成して下さい。"_qs
                                    : QString()) +
                               u"\r\n表は変更していません。"_qs,
                           MB_OK | MB_ICONWARNING);
            throw db::EAbort();
        }
    }
    // Everything above was worked out from the table as loaded: checked
    // against the dictionary while the guard holds the table, so that no
    // other session's change comes between the check and the copy.
    {
        RecreateGuard *held = guard.get();
        const QStringList changes =
            changedSinceLoad(held ? TDictReader([held](const QString &sql, const QStringList &binds) {
                return held->Rows(sql, binds);
            })
                                  : ConnectionReader(w));
        if (!changes.isEmpty()) {
            guard.reset();
            refuseChanged(changes);
        }
    }
    // The log goes with the old table. Asked once the table is held: no
    // other session's change can join the ones named.
    if (masterLog && !masterLog->Table.isEmpty())
        AskMViewLogPendingChanges(w, owner, name, masterLog->Table,
                                  u"表 %1 を作り直すとログも作り直されるため、"_qs.arg(QuotedQualified(owner, name)));
    w->SaveSourceBefore(owner, name, 45);
    // Written before anything is made: a run killed from here on leaves
    // a record of what it may have left; while the run lives, the record
    // is marked as its own.
    const TvnRecoveryLiveMark live(RecreateJournalPath(job.Server, job.Owner, job.Name));
    if (!WriteRecreateJournal(job)) {
        ShowMessageBox(u"作り直しの記録（%1）を書けないため、作り直せません。表は変更していません。"_qs.arg(
                           RecreateJournalPath(job.Server, job.Owner, job.Name)),
                       MB_OK | MB_ICONWARNING);
        throw db::EAbort();
    }

    QPointer<TfrmTable> self(this);
    auto run = [&](const QStringList &lines) {
        if (lines.isEmpty())
            return true;
        QStringList statements = lines;
        try {
            TfrmDDLExec::Execute(w, statements);
        } catch (const db::EAbort &) {
            // Stopped at an error.
        }
        TfrmDDLExec::WaitForAll();
        if (!self)
            throw db::EAbort();
        return TfrmDDLExec::Completed() && TfrmDDLExec::FailedCount() == 0;
    };
    // The lists of steps that follow each other without a check between
    // them run in one execution window (one log): answers the step of the
    // first statement that failed, or of the first one a stop left unrun;
    // -1 when every statement ran.
    auto runSteps = [&](const QList<QPair<int, QStringList>> &steps) {
        QStringList statements;
        QList<int> stepOf;
        for (const auto &[step, lines] : steps) {
            QStringList rest = lines;
            while (!rest.isEmpty())
                if (!TrimBlanks(TfrmDDLExec::TakeStatement(rest).join(u'\n')).isEmpty())
                    stepOf << step;
            statements << lines;
            // Each list's last statement ends where the list does.
            if (!lines.isEmpty() && lines.last() != u"/"_qs)
                statements << u"/"_qs;
        }
        if (stepOf.isEmpty())
            return -1;
        // Each statement's turn is counted as it goes to the server; the hook
        // in place before still runs.
        int started = 0;
        int firstFailed = -1;
        std::function<void(const QString &)> &hook = TfrmDDLExec::BeforeStatement();
        struct Restore
        {
            std::function<void(const QString &)> &hook;
            std::function<void(const QString &)> previous;
            ~Restore() { hook = previous; }
        } restore{hook, hook};
        hook = [&started, &firstFailed, previous = restore.previous](const QString &text) {
            if (firstFailed < 0 && TfrmDDLExec::FailedCount() > 0)
                firstFailed = started - 1;
            ++started;
            if (previous)
                previous(text);
        };
        if (run(statements))
            return -1;
        const int at = TfrmDDLExec::FailedCount() == 0 ? started : firstFailed >= 0 ? firstFailed : started - 1;
        return stepOf.value(std::clamp(at, 0, int(stepOf.size()) - 1));
    };
    // Before the swap nothing of the old table has changed: a failure drops
    // what was made and says so.
    auto giveUp = [&](int step, const QString &why) {
        QString dropped;
        try {
            server.Exec(u"ROLLBACK"_qs);
            AbandonRecreate(server, job);
        } catch (const std::exception &e) {
            dropped = u"\r\n作りかけの表を削除できませんでした（"_qs + QString::fromUtf8(e.what()).trimmed() +
                      u"）。表 "_qs + QuotedQualified(owner, job.NewName) + u" は不要なら削除して下さい。"_qs;
        }
        const bool interrupted = !TfrmDDLExec::Completed() && TfrmDDLExec::FailedCount() == 0;
        QString text = (interrupted ? u"手順%1「%2」の途中で中断しました。"_qs : u"手順%1「%2」で失敗しました。"_qs)
                           .arg(step)
                           .arg(stepName(step)) +
                       u"表 %1 は変更されていません（行・索引・制約・トリガー・権限もそのままです）。"_qs.arg(
                           QuotedQualified(owner, name));
        if (dropped.isEmpty() && !job.NewId.isEmpty())
            text += u"作りかけの表 %1 は削除しました。"_qs.arg(QuotedQualified(owner, job.NewName));
        if (!why.isEmpty())
            text += u"\r\n"_qs + why;
        else if (!interrupted)
            text += u"\r\n失敗した文とその理由は実行ログにあります。原因を取り除いてから、もう一度作成して下さい。"_qs;
        const QString aside = setEditsAside();
        ShowMessageBox(text + dropped + aside, MB_OK | MB_ICONWARNING);
        LoadDefinition();
        throw db::EAbort();
    };
    if (!backupLines.isEmpty()) {
        if (!run(backupLines) || RecreateRowCount(server, owner, backup) != RecreateRowCount(server, owner, name))
            giveUp(0, {});
    }
    const int madeStep = runSteps({{1, create}, {2, rowLines}});
    // The name was free: a table under it now is this run's.
    job.NewId = RecreateTableId(server, owner, job.NewName);
    if (madeStep == 1)
        giveUp(1, {});
    if (job.NewId.isEmpty())
        giveUp(1, u"表 %1 ができていません。"_qs.arg(QuotedQualified(owner, job.NewName)));
    if (madeStep == 2)
        giveUp(2, {});
    if (!rowLines.isEmpty()) {
        // Counted while the guard holds the table: the same rows.
        job.Rows = RecreateRowCount(server, owner, name);
        const qint64 copied = RecreateRowCount(server, owner, job.NewName);
        if (copied != job.Rows)
            giveUp(2, u"行数が一致しません（元の表 %1 行、新しい表 %2 行）。"_qs.arg(job.Rows).arg(copied));
        server.Exec(u"COMMIT"_qs);
    }
    if (const int step = runSteps({{3, keyLines}, {4, otherLines}}); step >= 0)
        giveUp(step, {});
    // The copy is marked ready only once all of it stands.
    if (!run(readyLines))
        giveUp(4, {});
    job.Ready = true;
    if (!WriteRecreateJournal(job))
        giveUp(5, u"作り直しの記録（%1）を書けませんでした。"_qs.arg(
                      RecreateJournalPath(job.Server, job.Owner, job.Name)));

    TRecreateOutcome outcome;
    try {
        outcome = FinishRecreate(server, job, {}, guard.get());
    } catch (const std::exception &e) {
        const QString why = QString::fromUtf8(e.what()).trimmed();
        // Given up before the old table went: it stands, the copy is gone.
        if (!QFile::exists(RecreateJournalPath(job.Server, owner, name))) {
            const QString aside = setEditsAside();
            ShowMessageBox(u"手順5「入れ替え」で失敗しました（%1）。\r\n作り直しをやめ、作りかけの表 %2 は削除しました。"
                           "表 %3 はそのままです。"_qs.arg(why, QuotedQualified(owner, job.NewName), QuotedQualified(owner, name)) +
                               aside,
                           MB_OK | MB_ICONWARNING);
            LoadDefinition();
            throw db::EAbort();
        }
        const QString oldNow = RecreateTableId(server, owner, name);
        const QString state = oldNow.isEmpty()       ? u"ありません。行は全て表 %1 にあります"_qs.arg(
                                                     QuotedQualified(owner, job.NewName))
                              : oldNow == job.NewId ? u"新しい表に入れ替わっていますが、仕上げが残っています"_qs
                                                    : u"そのままです"_qs;
        ShowMessageBox(u"手順5「入れ替え」の途中で失敗しました（%1）。\r\n表 %2 は%3。次にこの表を開いた時に、"
                       "残りを行うかどうかをお尋ねします。"_qs.arg(why, QuotedQualified(owner, name), state),
                       MB_OK | MB_ICONWARNING);
        throw db::EAbort();
    }
    if (outcome != TRecreateOutcome::Done) {
        tellGivenUp(outcome, job, setEditsAside());
        LoadDefinition();
        throw db::EAbort();
    }
    if (!backup.isEmpty())
        ShowMessageBox(u"表 %1 を作り直しました。元の行はバックアップ表 %2 に残してあります（作り直した表は空です）。"_qs
                           .arg(QuotedQualified(owner, name), QuotedQualified(owner, backup)),
                       MB_OK | MB_ICONINFORMATION);
    w->SaveSourceAfter(owner, name, 45);
    if (!logViews.isEmpty())
        ShowMessageBox(u"表 %1 を作り直しました。"_qs.arg(QuotedQualified(owner, name)) + MViewLogRemadeNote(logViews),
                       MB_OK | MB_ICONINFORMATION);
    if (!regranted.isEmpty())
        ShowMessageBox(u"表 %1 を作り直しました。次の権限は付与し直したため、付与者が「→」の後のユーザーに変わっています。\r\n"_qs
                               .arg(QuotedQualified(owner, name)) +
                           regranted.join(u"\r\n"_qs),
                       MB_OK | MB_ICONINFORMATION);
    if (!withoutOption.isEmpty())
        ShowMessageBox(u"ロールには WITH GRANT OPTION 付きで権限を付与できないため、次のロールには "
                       "WITH GRANT OPTION なしで付与しました。\r\n"_qs +
                           withoutOption.join(u", "_qs),
                       MB_OK | MB_ICONINFORMATION);
    SetIsNew(false);
    fraDataPage->ChosenColumns.clear();
    LoadDefinition();
}

namespace
{

QString recreateCommentOf(WindowServer &server, const QString &owner, const QString &table)
{
    const QList<QStringList> r = server.Rows(
        u"SELECT COMMENTS FROM ALL_TAB_COMMENTS WHERE OWNER = :OWNER AND TABLE_NAME = :NAME"_qs, {owner, table});
    return r.isEmpty() ? QString() : r.first().value(0);
}

// What a copy left before the swap holds, as the question names it.
QString recreateCopyWhat(const QString &state)
{
    return state == u"ready"_qs    ? u"コピー（止まった時の行を全て持っていますが、その後の表の変更は入っていません）"_qs
           : state == u"backup"_qs ? u"元の行のバックアップ"_qs
                                   : u"作りかけのコピー（行がそろっていないことがあります）"_qs;
}

// Where the other tables' keys stand once they were put back.
QString recreateKeysText(const QString &quoted, const QStringList &failed)
{
    return failed.isEmpty() ? u"他の表の外部キーは表 %1 を参照しています。"_qs.arg(quoted)
                            : u"次の外部キーを表 %1 に戻せませんでした。\r\n"_qs.arg(quoted) +
                                  failed.join(u"\r\n"_qs) + u"\r\n"_qs;
}

// The record of a re-creation cut short, at the table's open or at the
// logon after the program died: what the server holds decides. Returns the
// tables of the run that the user keeps for now.
QStringList answerRecreateJournal(WindowServer &server, TRecreateJob &job)
{
    const QString owner = job.Owner;
    const QString table = job.Name;
    const QString quoted = QuotedQualified(owner, table);
    QStringList kept;
    const QString oldNow = RecreateTableId(server, owner, table);
    const QString copyId = RecreateTableId(server, owner, job.NewName);
    if (!oldNow.isEmpty() && oldNow != job.NewId) {
        // Stopped before the old table went: it stands as it was. Nothing
        // has held it since, so its copy is not put in its place; the
        // other tables' keys go back to it whatever the answer, and what
        // the run made goes only when the user says.
        QStringList left;
        if (!copyId.isEmpty() && (copyId == job.NewId || !job.Ready)) {
            job.NewId = copyId;
            left << job.NewName;
        }
        if (!job.Backup.isEmpty() && !RecreateTableId(server, owner, job.Backup).isEmpty())
            left << job.Backup;
        const QStringList failed = RestoreChildKeys(server, job);
        if (left.isEmpty()) {
            RemoveRecreateJournal(job);
            if (!failed.isEmpty())
                ShowMessageBox(recreateKeysText(quoted, failed), MB_OK | MB_ICONWARNING);
        } else {
            QStringList names;
            for (const QString &n : left)
                names << QuotedQualified(owner, n);
            if (ShowMessageBox(u"表 %1 は、表 %2 の作り直しが途中で止まった時に残った%3です。表 %2 はそのままです。"_qs.arg(
                                   names.join(u", "_qs), quoted,
                                   recreateCopyWhat(job.Ready ? u"ready"_qs : u"copy"_qs)) +
                                   recreateKeysText(quoted, failed) + u"\r\n表 %1 を削除しますか？"_qs.arg(names.join(u", "_qs)),
                               MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES) {
                try {
                    AbandonRecreate(server, job);
                } catch (const std::exception &e) {
                    ShowMessageBox(QString::fromUtf8(e.what()), MB_OK | MB_ICONWARNING);
                }
            } else {
                kept = left;
            }
        }
    } else if (oldNow == job.NewId && !ParseRecreateMarker(recreateCommentOf(server, owner, table))) {
        // Only the record was left: the last step had run.
        RemoveRecreateJournal(job);
    } else if (oldNow == job.NewId || copyId == job.NewId) {
        // The old table is gone: the copy holds every row and is finished
        // into its place when the user agrees.
        const QString copy = QuotedQualified(owner, job.NewName);
        const QString state =
            oldNow.isEmpty() ? u"表 %1 はなく、行は全て表 %2 にあります。"_qs.arg(quoted, copy)
                             : u"表 %1 は新しい表に入れ替わっていますが、仕上げが残っています。"_qs.arg(quoted);
        const int answer =
            ShowMessageBox(u"表 %1 の作り直しが途中で止まっています。"_qs.arg(quoted) + state +
                               u"\r\n作り直しを最後まで行いますか？\r\n「いいえ」を選ぶと今は何もせず、"
                               "次にこの表を開いた時に改めてお尋ねします。"_qs,
                           MB_YESNO | MB_ICONQUESTION);
        if (answer == IDYES) {
            try {
                const TRecreateOutcome outcome = FinishRecreate(server, job);
                if (outcome == TRecreateOutcome::Done) {
                    // The log the finish made (or the stopped run had made)
                    // is younger than its views' last refresh.
                    QString note;
                    if (std::any_of(job.After.cbegin(), job.After.cend(),
                                    [](const TRecreateAfter &a) { return a.What == TRecreateAfter::MViewLog; }))
                        if (const QStringList views = MViewLogFastViews(server.Window(), owner, table);
                            !views.isEmpty())
                            note = MViewLogRemadeNote(views);
                    ShowMessageBox(u"表 %1 の作り直しを最後まで行いました。"_qs.arg(quoted) + note,
                                   MB_OK | MB_ICONINFORMATION);
                }
                else
                    tellGivenUp(outcome, job);
            } catch (const std::exception &e) {
                ShowMessageBox(u"作り直しを最後まで行えませんでした（%1）。"_qs.arg(
                                   QString::fromUtf8(e.what()).trimmed()),
                               MB_OK | MB_ICONWARNING);
            }
        } else {
            kept << job.NewName;
        }
    } else {
        // Neither the old table nor the copy: nothing is left to do.
        RemoveRecreateJournal(job);
    }
    return kept;
}

} // namespace

void RecoverTableRecreatesAtLogon(TfrmObject *w)
{
    const QList<TRecreateJob> jobs = RecreateJournalsOf(w->ServerName());
    for (const TRecreateJob &listed : jobs) {
        // Held while asked and acted on: no other copy of the program
        // offers it meanwhile, and a re-creation still running (not cut
        // short) is left alone. Read under it: another copy may have
        // answered it just now.
        const QString path = RecreateJournalPath(listed.Server, listed.Owner, listed.Name);
        const TvnRecoveryLiveMark held(path);
        if (!held.Held() && RecoveryJournalLive(path))
            continue;
        std::optional<TRecreateJob> read = ReadRecreateJournal(listed.Server, listed.Owner, listed.Name);
        if (!read)
            continue;
        TRecreateJob &job = *read;
        if (!RecoveryAllowed(w, job.Owner)) {
            TellRecoveryNotAllowed(w, u"表 "_qs + QuotedQualified(job.Owner, job.Name));
            continue;
        }
        WindowServer server(w);
        try {
            answerRecreateJournal(server, job);
        } catch (const db::EAbort &) {
        } catch (const std::exception &e) {
            ShowMessageBox(u"表 %1 の作り直しが途中で止まっていますが、サーバーの状態を確かめられませんでした（%2）。"
                           "作り直しの記録は残してあります。この表を開いた時に改めてお尋ねします。"_qs.arg(
                               QuotedQualified(job.Owner, job.Name), QString::fromUtf8(e.what()).trimmed()),
                           MB_OK | MB_ICONWARNING);
        }
    }
}

void TfrmTable::recoverInterrupted()
{
    TfrmObject *w = ObjectWindow();
    if (!w || ObjectName().isEmpty())
        return;
    WindowServer server(w);
    const QString owner = OwnerName();
    const QString opened = ObjectName();
    // The copy itself may be what was opened: its marker names the table.
    QString table = opened;
    if (const std::optional<TRecreateMark> mark = ParseRecreateMarker(recreateCommentOf(server, owner, opened)))
        table = mark->Table;
    // A re-creation of the table still running (its run stopped at an
    // error, waiting for the user) left nothing behind: its copy is its own.
    // Held while asked and acted on, so that two copies of the program
    // never offer it at once.
    const QString path = RecreateJournalPath(w->ServerName(), owner, table);
    std::optional<TvnRecoveryLiveMark> held;
    if (QFile::exists(path))
        held.emplace(path);
    if (!(held && held->Held()) && RecoveryJournalLive(path))
        return;
    const QString quoted = QuotedQualified(owner, table);
    const QString purge = w->ServerVersion >= 100000 ? u" PURGE"_qs : QString();
    QStringList kept;
    if (std::optional<TRecreateJob> job = ReadRecreateJournal(w->ServerName(), owner, table))
        kept = answerRecreateJournal(server, *job);
    // Copies a run left before its swap, with no record of it here (the
    // record is on another workstation, or was lost): the marker on the copy
    // carries the other tables' keys, which go back to the table. A copy
    // already dropped keeps its marker in the recycle bin, and is no copy.
    const QList<QStringList> marked =
        server.Rows(u"SELECT TABLE_NAME, COMMENTS FROM ALL_TAB_COMMENTS WHERE OWNER = :OWNER AND COMMENTS LIKE "
                    "'VARNOLT RECREATE %' AND TABLE_NAME NOT LIKE 'BIN$%'"_qs,
                    {owner});
    const bool tableThere = !RecreateTableId(server, owner, table).isEmpty();
    for (const QStringList &m : marked) {
        const std::optional<TRecreateMark> mark = ParseRecreateMarker(m.value(1));
        if (!mark || mark->Table != table || m.value(0) == table || kept.contains(m.value(0)))
            continue;
        const QString copy = QuotedQualified(owner, m.value(0));
        const QString what = recreateCopyWhat(mark->State);
        if (!tableThere) {
            ShowMessageBox(u"表 %1 はありません。表 %2 は、表 %1 の作り直しが途中で止まった時に残った%3です。"_qs.arg(
                               quoted, copy, what),
                           MB_OK | MB_ICONWARNING);
            continue;
        }
        TRecreateJob left;
        left.Owner = owner;
        left.Name = table;
        left.NewName = m.value(0);
        left.NewId = RecreateTableId(server, owner, left.NewName);
        left.ChildKeys = mark->ChildKeys;
        left.ServerVersion = w->ServerVersion;
        const QStringList failed = mark->State == u"backup"_qs ? QStringList() : RestoreChildKeys(server, left);
        if (ShowMessageBox(u"表 %1 は、表 %2 の作り直しが途中で止まった時に残った%3です。表 %2 はそのままです。"_qs.arg(
                               copy, quoted, what) +
                               (mark->State == u"backup"_qs ? QString() : recreateKeysText(quoted, failed)) +
                               u"\r\n表 %1 を削除しますか？"_qs.arg(copy),
                           MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES) {
            // A key that could not go back keeps the copy: the DROP is then
            // refused rather than taking the key along.
            try {
                server.Exec(u"DROP TABLE "_qs + copy + (failed.isEmpty() ? u" CASCADE CONSTRAINTS"_qs : QString()) +
                            purge);
            } catch (const std::exception &e) {
                ShowMessageBox(QString::fromUtf8(e.what()).trimmed(), MB_OK | MB_ICONWARNING);
            }
        }
    }
    // The copy that was opened is gone (it became the table, or was dropped).
    if (opened != table && RecreateTableId(server, owner, opened).isEmpty())
        throw db::EAbort();
}

} // namespace vn
