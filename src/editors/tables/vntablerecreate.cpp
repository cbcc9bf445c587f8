#include "editors/tables/vntablerecreate.h"

#include "common/vnreg.h"
#include "common/vnsub.h"
#include "main/vnrecovery.h"
#include "platform/filewriter.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <limits>
#include <stdexcept>

namespace vn
{

namespace
{

const QString MarkerHead = u"VARNOLT RECREATE "_qs;

bool exists(TRecreateServer &s, const QString &sql, const QStringList &binds)
{
    return !s.Rows(sql, binds).isEmpty();
}

// An index's or a constraint's name with its owner, as pendingTemps answers it.
QString tempKey(bool index, const QString &owner, const QString &name)
{
    return (index ? u"I\n"_qs : u"C\n"_qs) + owner + u'\n' + name;
}

// The temporary names of `renames` still in the dictionary (tempKey), read
// by owner and kind, a few hundred names a query, not one query a name.
QSet<QString> pendingTemps(TRecreateServer &s, const QList<TRecreateRename> &renames)
{
    QMap<QPair<bool, QString>, QStringList> asked;
    for (const TRecreateRename &r : renames)
        asked[qMakePair(r.What == TRecreateRename::Index, r.Owner)] << r.Temp;
    QSet<QString> out;
    for (auto it = asked.cbegin(); it != asked.cend(); ++it) {
        const bool index = it.key().first;
        const QString &owner = it.key().second;
        for (qsizetype from = 0; from < it.value().size(); from += 500) {
            QStringList binds{owner}, marks;
            for (const QString &name : it.value().mid(from, 500)) {
                binds << name;
                marks << u':' + QString::number(binds.size());
            }
            const QString sql = index ? u"SELECT INDEX_NAME FROM ALL_INDEXES WHERE OWNER = :1 AND INDEX_NAME IN ("_qs
                                      : u"SELECT CONSTRAINT_NAME FROM ALL_CONSTRAINTS WHERE OWNER = :1 AND "
                                        "CONSTRAINT_NAME IN ("_qs;
            for (const QStringList &r : s.Rows(sql + marks.join(u", "_qs) + u')', binds))
                out.insert(tempKey(index, owner, r.value(0)));
        }
    }
    return out;
}

// Whether another table's key still references the old table.
bool keyOnOld(TRecreateServer &s, const TRecreateJob &job, const TRecreateChildKey &k)
{
    return exists(s,
                  u"SELECT 1 FROM ALL_CONSTRAINTS A, ALL_CONSTRAINTS B WHERE A.OWNER = :1 AND "
                  "A.CONSTRAINT_NAME = :2 AND A.R_OWNER = B.OWNER AND A.R_CONSTRAINT_NAME = B.CONSTRAINT_NAME AND "
                  "B.OWNER = :3 AND B.TABLE_NAME = :4"_qs,
                  {k.Owner, k.Name, job.Owner, job.Name});
}

// The other tables' foreign keys to a table: owner, table, name.
QList<QStringList> referencingKeys(TRecreateServer &s, const QString &owner, const QString &table)
{
    return s.Rows(u"SELECT A.OWNER, A.TABLE_NAME, A.CONSTRAINT_NAME FROM ALL_CONSTRAINTS A, ALL_CONSTRAINTS B "
                  "WHERE A.CONSTRAINT_TYPE = 'R' AND A.R_OWNER = B.OWNER AND A.R_CONSTRAINT_NAME = "
                  "B.CONSTRAINT_NAME AND B.OWNER = :1 AND B.TABLE_NAME = :2 AND NOT (A.OWNER = B.OWNER AND "
                  "A.TABLE_NAME = B.TABLE_NAME) ORDER BY 1, 2, 3"_qs,
                  {owner, table});
}

// Whether another table's key is on the old table: by its name, or, for a
// name the server gave (which a key made again does not get back), by its
// table and columns.
bool childKeyOnOld(TRecreateServer &s, const TRecreateJob &job, const TRecreateChildKey &k)
{
    if (!k.Temp.isEmpty())
        return keyOnOld(s, job, k);
    static const QRegularExpression columnsRe(u"FOREIGN KEY \\((.*)\\) REFERENCES "_qs);
    const QString columns = columnsRe.match(k.OnOld).captured(1);
    for (const QStringList &r : referencingKeys(s, job.Owner, job.Name)) {
        if (r.value(0) != k.Owner || r.value(1) != k.Table)
            continue;
        QStringList names;
        for (const QStringList &c : s.Rows(u"SELECT COLUMN_NAME FROM ALL_CONS_COLUMNS WHERE OWNER = :1 AND "
                                           "CONSTRAINT_NAME = :2 ORDER BY POSITION"_qs,
                                           {r.value(0), r.value(2)}))
            names << c.value(0);
        if (QuotedNameList(names) == columns)
            return true;
    }
    return false;
}

// Whether an object of the swap's end is there already. A trigger's script
// (CREATE OR REPLACE, then its state) runs again whole: a run killed between
// its statements left the trigger in the wrong state.
bool afterDone(TRecreateServer &s, const TRecreateJob &job, const TRecreateAfter &a)
{
    if (a.What == TRecreateAfter::Trigger || a.What == TRecreateAfter::Statistics)
        return false;
    return exists(s, u"SELECT 1 FROM ALL_MVIEW_LOGS WHERE LOG_OWNER = :1 AND MASTER = :2"_qs,
                  {job.Owner, job.Name});
}

void execLines(TRecreateServer &s, const QStringList &lines)
{
    QStringList statement;
    auto flush = [&] {
        const QString text = statement.join(u'\n').trimmed();
        statement.clear();
        if (!text.isEmpty())
            s.Exec(text);
    };
    for (const QString &line : lines) {
        if (line == u"/"_qs)
            flush();
        else
            statement << line;
    }
    flush();
}

QString dropOld(const TRecreateJob &job)
{
    return u"DROP TABLE "_qs + QuotedQualified(job.Owner, job.Name) + (job.Purge ? u" PURGE"_qs : QString());
}

QString renameNew(const TRecreateJob &job)
{
    return u"ALTER TABLE "_qs + QuotedQualified(job.Owner, job.NewName) + u" RENAME TO "_qs + QuoteIdentifier(job.Name);
}

// `onTable`: the table a constraint is on now, when not yet its own name.
QString renameStatement(const TRecreateRename &r, const QString &onTable = QString())
{
    if (r.What == TRecreateRename::Index)
        return u"ALTER INDEX "_qs + QuotedQualified(r.Owner, r.Temp) + u" RENAME TO "_qs + QuoteIdentifier(r.Real);
    return u"ALTER TABLE "_qs + QuotedQualified(r.Owner, onTable.isEmpty() ? r.Table : onTable) +
           u" RENAME CONSTRAINT "_qs + QuoteIdentifier(r.Temp) + u" TO "_qs + QuoteIdentifier(r.Real);
}

// The table's own constraints are renamed while it still has its
// temporary name: once it has its own, another session's writes may hold
// it, and an ALTER TABLE would fail on them (ORA-00054) half-way through
// the swap.
bool renamedBeforeTheTable(const TRecreateJob &job, const TRecreateRename &r)
{
    return r.What == TRecreateRename::Constraint && r.Owner == job.Owner && r.Table == job.Name;
}

QString dropChildKey(const TRecreateChildKey &k)
{
    return u"ALTER TABLE "_qs + QuotedQualified(k.Owner, k.Table) + u" DROP CONSTRAINT "_qs + QuoteIdentifier(k.Name);
}

QString commentStatement(const TRecreateJob &job)
{
    return u"COMMENT ON TABLE "_qs + QuotedQualified(job.Owner, job.Name) + u" IS "_qs + QuoteSQLString(job.Comment);
}

QJsonArray strings(const QStringList &list)
{
    return QJsonArray::fromStringList(list);
}

QStringList strings(const QJsonValue &v)
{
    QStringList out;
    for (const QJsonValue &e : v.toArray())
        out << e.toString();
    return out;
}

} // namespace

QString RecreateMarker(const QString &state, const QString &table, const QList<TRecreateChildKey> &childKeys)
{
    QString name = table;
    name.replace(u'"', u"\"\""_qs);
    QString text = MarkerHead + state + u" \""_qs + name + u"\" (表の作り直しに使うコピーです)"_qs;
    if (!childKeys.isEmpty()) {
        QJsonArray keys;
        for (const TRecreateChildKey &k : childKeys)
            keys << QJsonObject{{u"o"_qs, k.Owner}, {u"t"_qs, k.Table}, {u"n"_qs, k.Name},
                                {u"x"_qs, k.Temp},  {u"s"_qs, k.OnOld}};
        // Compressed: a comment holds at most 4000 bytes.
        text += u" K:"_qs + QString::fromLatin1(
                                 qCompress(QJsonDocument(keys).toJson(QJsonDocument::Compact), 9).toBase64());
    }
    return text;
}

std::optional<TRecreateMark> ParseRecreateMarker(const QString &comment)
{
    static const QRegularExpression re(u"^VARNOLT RECREATE (copy|ready|backup) \"((?:[^\"]|\"\")*)\""_qs);
    static const QRegularExpression keysRe(u" K:([A-Za-z0-9+/=]+)$"_qs);
    const QRegularExpressionMatch m = re.match(comment);
    if (!m.hasMatch())
        return std::nullopt;
    QString table = m.captured(2);
    table.replace(u"\"\""_qs, u"\""_qs);
    TRecreateMark mark{m.captured(1), table, {}};
    const QRegularExpressionMatch k = keysRe.match(comment);
    if (k.hasMatch()) {
        const QByteArray json = qUncompress(QByteArray::fromBase64(k.captured(1).toLatin1()));
        for (const QJsonValue &v : QJsonDocument::fromJson(json).array()) {
            const QJsonObject o = v.toObject();
            mark.ChildKeys << TRecreateChildKey{o[u"o"_qs].toString(), o[u"t"_qs].toString(), o[u"n"_qs].toString(),
                                                o[u"x"_qs].toString(), o[u"s"_qs].toString()};
        }
    }
    return mark;
}

QString RecreateNameWithin30(const QString &base, const QString &suffix)
{
    const int room = 30 - int(suffix.toUtf8().size());
    QString head;
    int bytes = 0;
    for (const QChar *c = base.constData(), *end = c + base.size(); c < end;) {
        const int len = c->isHighSurrogate() && c + 1 < end ? 2 : 1;
        const int size = int(QString(c, len).toUtf8().size());
        if (bytes + size > room)
            break;
        head += QString(c, len);
        bytes += size;
        c += len;
    }
    return head + suffix;
}

QString RecreateNewTableName(const QString &table, const QDateTime &now,
                             const std::function<bool(const QString &)> &taken)
{
    for (int i = 0; i < 1000; ++i) {
        const QString name = RecreateNameWithin30(table, u'$' + now.addSecs(i).toString(u"MMddhhmmss"_qs));
        if (!taken || !taken(name))
            return name;
    }
    throw std::runtime_error("no free name for the new table");
}

QString RecreateTempName(const QDateTime &now, int number)
{
    return u"VN$"_qs + now.toString(u"MMddhhmmss"_qs) + u'_' + QString::number(number);
}

QByteArray RecreateJournalText(const TRecreateJob &job)
{
    QJsonObject o;
    o[u"server"_qs] = job.Server;
    o[u"owner"_qs] = job.Owner;
    o[u"name"_qs] = job.Name;
    o[u"newName"_qs] = job.NewName;
    o[u"oldId"_qs] = job.OldId;
    o[u"newId"_qs] = job.NewId;
    o[u"copyRows"_qs] = job.CopyRows;
    o[u"rows"_qs] = QString::number(job.Rows);
    o[u"purge"_qs] = job.Purge;
    o[u"serverVersion"_qs] = job.ServerVersion;
    QJsonArray renames;
    for (const TRecreateRename &r : job.Renames)
        renames << QJsonObject{{u"index"_qs, r.What == TRecreateRename::Index},
                               {u"owner"_qs, r.Owner},
                               {u"table"_qs, r.Table},
                               {u"temp"_qs, r.Temp},
                               {u"real"_qs, r.Real}};
    o[u"renames"_qs] = renames;
    QJsonArray keys;
    for (const TRecreateChildKey &k : job.ChildKeys)
        keys << QJsonObject{{u"owner"_qs, k.Owner},
                            {u"table"_qs, k.Table},
                            {u"name"_qs, k.Name},
                            {u"temp"_qs, k.Temp},
                            {u"onOld"_qs, k.OnOld}};
    o[u"childKeys"_qs] = keys;
    QJsonArray after;
    for (const TRecreateAfter &a : job.After)
        after << QJsonObject{{u"trigger"_qs, a.What == TRecreateAfter::Trigger},
                             {u"statistics"_qs, a.What == TRecreateAfter::Statistics},
                             {u"owner"_qs, a.Owner},
                             {u"name"_qs, a.Name},
                             {u"lines"_qs, strings(a.Lines)}};
    o[u"after"_qs] = after;
    o[u"comment"_qs] = job.Comment;
    o[u"backup"_qs] = job.Backup;
    o[u"ready"_qs] = job.Ready;
    return QJsonDocument(o).toJson();
}

std::optional<TRecreateJob> ParseRecreateJournal(const QByteArray &text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    TRecreateJob job;
    job.Server = o[u"server"_qs].toString();
    job.Owner = o[u"owner"_qs].toString();
    job.Name = o[u"name"_qs].toString();
    job.NewName = o[u"newName"_qs].toString();
    job.OldId = o[u"oldId"_qs].toString();
    job.NewId = o[u"newId"_qs].toString();
    job.CopyRows = o[u"copyRows"_qs].toBool();
    job.Rows = o[u"rows"_qs].toString().toLongLong();
    job.Purge = o[u"purge"_qs].toBool();
    job.ServerVersion = o[u"serverVersion"_qs].toInt();
    for (const QJsonValue &v : o[u"renames"_qs].toArray()) {
        const QJsonObject r = v.toObject();
        job.Renames << TRecreateRename{r[u"index"_qs].toBool() ? TRecreateRename::Index : TRecreateRename::Constraint,
                                       r[u"owner"_qs].toString(), r[u"table"_qs].toString(),
                                       r[u"temp"_qs].toString(), r[u"real"_qs].toString()};
    }
    for (const QJsonValue &v : o[u"childKeys"_qs].toArray()) {
        const QJsonObject k = v.toObject();
        job.ChildKeys << TRecreateChildKey{k[u"owner"_qs].toString(), k[u"table"_qs].toString(),
                                           k[u"name"_qs].toString(), k[u"temp"_qs].toString(),
                                           k[u"onOld"_qs].toString()};
    }
    for (const QJsonValue &v : o[u"after"_qs].toArray()) {
        const QJsonObject a = v.toObject();
        job.After << TRecreateAfter{a[u"trigger"_qs].toBool()      ? TRecreateAfter::Trigger
                                    : a[u"statistics"_qs].toBool() ? TRecreateAfter::Statistics
                                                                   : TRecreateAfter::MViewLog,
                                    a[u"owner"_qs].toString(), a[u"name"_qs].toString(), strings(a[u"lines"_qs])};
    }
    job.Comment = o[u"comment"_qs].toString();
    job.Backup = o[u"backup"_qs].toString();
    job.Ready = o[u"ready"_qs].toBool();
    if (job.Owner.isEmpty() || job.Name.isEmpty() || job.NewName.isEmpty() || (job.Ready && job.NewId.isEmpty()))
        return std::nullopt;
    return job;
}

QString RecreateJournalPath(const QString &server, const QString &owner, const QString &table)
{
    const QByteArray key = (server.toUpper() + u'\n' + owner + u'\n' + table).toUtf8();
    return Folders().DataDir + u"recreate/"_qs +
           QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex()) + u".json"_qs;
}

bool WriteRecreateJournal(const TRecreateJob &job)
{
    const QString path = RecreateJournalPath(job.Server, job.Owner, job.Name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    try {
        platform::WriteFileWhole(path, RecreateJournalText(job));
    } catch (const platform::FileWriteError &) {
        return false;
    }
    return true;
}

std::optional<TRecreateJob> ReadRecreateJournal(const QString &server, const QString &owner, const QString &table)
{
    QFile file(RecreateJournalPath(server, owner, table));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return ParseRecreateJournal(file.readAll());
}

void RemoveRecreateJournal(const TRecreateJob &job)
{
    QFile::remove(RecreateJournalPath(job.Server, job.Owner, job.Name));
}

QList<TRecreateJob> RecreateJournalsOf(const QString &server)
{
    QList<TRecreateJob> out;
    for (const QByteArray &text : JournalTextsIn(u"recreate"_qs))
        if (std::optional<TRecreateJob> job = ParseRecreateJournal(text);
            job && job->Server.compare(server, Qt::CaseInsensitive) == 0)
            out << *job;
    return out;
}

QString RecreateTableId(TRecreateServer &server, const QString &owner, const QString &table)
{
    const QList<QStringList> rows =
        server.Rows(u"SELECT OBJECT_ID FROM ALL_OBJECTS WHERE OWNER = :1 AND OBJECT_NAME = :2 AND "
                    "OBJECT_TYPE = 'TABLE'"_qs,
                    {owner, table});
    return rows.isEmpty() ? QString() : rows.first().value(0);
}

qint64 RecreateRowCount(TRecreateServer &server, const QString &owner, const QString &table)
{
    const QList<QStringList> rows = server.Rows(u"SELECT COUNT(*) FROM "_qs + QuotedQualified(owner, table));
    return rows.isEmpty() ? -1 : rows.first().value(0).toLongLong();
}

TRecreateOutcome FinishRecreate(TRecreateServer &server, TRecreateJob &job,
                                const std::function<void(const QString &)> &step, TRecreateServer *guard)
{
    auto run = [&](const QString &sql) {
        if (step)
            step(sql);
        server.Exec(sql);
    };
    const QString oldNow = RecreateTableId(server, job.Owner, job.Name);
    const bool newByName = RecreateTableId(server, job.Owner, job.NewName) == job.NewId;
    // Read at once, before the old table goes, so that nothing is asked
    // between its drop and the new table's rename: renaming one leaves the
    // others as they are (a key's rename keeps its index's name, and the
    // other way round).
    const QSet<QString> pending = pendingTemps(server, job.Renames);
    auto stillPending = [&](const TRecreateRename &r) {
        return pending.contains(tempKey(r.What == TRecreateRename::Index, r.Owner, r.Temp));
    };
    bool dropped = false;
    if (!oldNow.isEmpty() && oldNow != job.NewId) {
        // The old table still stands: nothing of it may go unless the copy
        // is there to take its place.
        if (!newByName) {
            AbandonRecreate(server, job);
            throw std::runtime_error(
                u"作り直し用の表 %1 がありません。表 %2 はそのままです。"_qs
                    .arg(QuotedQualified(job.Owner, job.NewName), QuotedQualified(job.Owner, job.Name))
                    .toStdString());
        }
        // Rows kept in a copy are the old table's only while a session has
        // held it since they were copied.
        if ((job.CopyRows || !job.Backup.isEmpty()) && !guard) {
            AbandonRecreate(server, job);
            return TRecreateOutcome::NotHeld;
        }
        try {
            for (const TRecreateChildKey &k : job.ChildKeys)
                if (keyOnOld(server, job, k))
                    run(dropChildKey(k));
            if (guard) {
                if (job.CopyRows && RecreateRowCount(*guard, job.Owner, job.Name) != job.Rows) {
                    AbandonRecreate(server, job);
                    return TRecreateOutcome::RowsChanged;
                }
                // The holder's own DROP: its lock passes to the DROP with
                // no other session's change between them.
                if (step)
                    step(dropOld(job));
                guard->Exec(dropOld(job));
            } else {
                run(dropOld(job));
            }
            dropped = true;
        } catch (const std::exception &e) {
            const bool hidden = QString::fromUtf8(e.what()).contains(u"ORA-02449"_qs);
            AbandonRecreate(server, job);
            if (hidden)
                return TRecreateOutcome::HiddenForeignKey;
            throw;
        }
    }
    bool renamedNow = false;
    if (dropped || RecreateTableId(server, job.Owner, job.Name).isEmpty()) {
        if (!newByName)
            throw std::runtime_error(u"表 %1 も作り直し用の表 %2 もありません。"_qs
                                         .arg(QuotedQualified(job.Owner, job.Name), QuotedQualified(job.Owner, job.NewName))
                                         .toStdString());
        for (const TRecreateRename &r : job.Renames)
            if (renamedBeforeTheTable(job, r) && stillPending(r))
                run(renameStatement(r, job.NewName));
        run(renameNew(job));
        renamedNow = true;
    }
    for (const TRecreateRename &r : job.Renames)
        if (stillPending(r) && !(renamedNow && renamedBeforeTheTable(job, r)))
            run(renameStatement(r));
    for (const TRecreateAfter &a : job.After)
        if (!afterDone(server, job, a)) {
            if (step)
                step(a.Lines.join(u'\n'));
            execLines(server, a.Lines);
        }
    run(commentStatement(job));
    // The backup stays, no longer a leftover.
    if (!job.Backup.isEmpty() && !RecreateTableId(server, job.Owner, job.Backup).isEmpty())
        run(u"COMMENT ON TABLE "_qs + QuotedQualified(job.Owner, job.Backup) + u" IS ''"_qs);
    RemoveRecreateJournal(job);
    return TRecreateOutcome::Done;
}

QStringList RestoreChildKeys(TRecreateServer &server, const TRecreateJob &job)
{
    QStringList failed;
    const QString oldNow = RecreateTableId(server, job.Owner, job.Name);
    if (oldNow.isEmpty() || oldNow == job.NewId)
        return failed;
    for (const TRecreateChildKey &k : job.ChildKeys)
        if (!childKeyOnOld(server, job, k)) {
            try {
                server.Exec(k.OnOld);
            } catch (const std::exception &e) {
                failed << k.OnOld + u"\n=> "_qs + QString::fromUtf8(e.what()).trimmed();
            }
        }
    // The copy's keys go only once the old table has all of its own back,
    // and only from the copy this re-creation made.
    const QString copyId = RecreateTableId(server, job.Owner, job.NewName);
    if (!failed.isEmpty() || copyId.isEmpty() || job.NewName == job.Name)
        return failed;
    if (copyId != job.NewId) {
        const QList<QStringList> c =
            server.Rows(u"SELECT COMMENTS FROM ALL_TAB_COMMENTS WHERE OWNER = :1 AND TABLE_NAME = :2"_qs,
                        {job.Owner, job.NewName});
        const std::optional<TRecreateMark> mark = c.isEmpty() ? std::nullopt : ParseRecreateMarker(c[0].value(0));
        if (!mark || mark->Table != job.Name || mark->State == u"backup"_qs)
            return failed;
    }
    for (const QStringList &r : referencingKeys(server, job.Owner, job.NewName)) {
        const TRecreateChildKey k{r.value(0), r.value(1), r.value(2), {}, {}};
        try {
            server.Exec(dropChildKey(k));
        } catch (const std::exception &e) {
            failed << dropChildKey(k) + u"\n=> "_qs + QString::fromUtf8(e.what()).trimmed();
        }
    }
    return failed;
}

void AbandonRecreate(TRecreateServer &server, const TRecreateJob &job)
{
    const QString oldNow = RecreateTableId(server, job.Owner, job.Name);
    if (oldNow == job.NewId)
        return;
    const QStringList failed = RestoreChildKeys(server, job);
    const QString purge = job.ServerVersion >= 100000 ? u" PURGE"_qs : QString();
    if (!job.NewId.isEmpty() && RecreateTableId(server, job.Owner, job.NewName) == job.NewId)
        server.Exec(u"DROP TABLE "_qs + QuotedQualified(job.Owner, job.NewName) + u" CASCADE CONSTRAINTS"_qs + purge);
    // The backup of the old rows, when it is the one this job made.
    if (!job.Backup.isEmpty()) {
        const QList<QStringList> c =
            server.Rows(u"SELECT COMMENTS FROM ALL_TAB_COMMENTS WHERE OWNER = :1 AND TABLE_NAME = :2"_qs,
                        {job.Owner, job.Backup});
        const std::optional<TRecreateMark> mark = c.isEmpty() ? std::nullopt : ParseRecreateMarker(c[0].value(0));
        if (mark && mark->State == u"backup"_qs && mark->Table == job.Name)
            server.Exec(u"DROP TABLE "_qs + QuotedQualified(job.Owner, job.Backup) + purge);
    }
    RemoveRecreateJournal(job);
    if (!failed.isEmpty())
        throw std::runtime_error(
            (u"次の外部キーを元の表に作り直せませんでした。\n"_qs + failed.join(u'\n')).toStdString());
}

TRecreateBuild TableRecreateBuild(const TRecreateBuildInput &in)
{
    TRecreateBuild out;
    const TTableDefinition &t = in.Table;
    const QString target = QuotedQualified(t.Owner, in.NewName);
    const QString alter = u"ALTER TABLE "_qs + target;
    auto temp = [&](const TTableConstraint &k) {
        if (k.Generated || k.Name.isEmpty())
            return k.Name;
        const QString name = in.NextTemp();
        out.Renames << TRecreateRename{TRecreateRename::Constraint, t.Owner, t.Name, name, k.Name};
        return name;
    };
    auto renamed = [&](const QString &text) { return RenameColumnsIn(text, in.ColumnRenames); };

    TTableDefinition n = t;
    n.Name = in.NewName;
    n.OwnerPrefix = QuoteIdentifier(t.Owner) + u'.';
    n.Comment = RecreateMarker(u"copy"_qs, t.Name);
    n.Constraints.clear();
    for (TTableColumn &c : n.Columns)
        if (c.NotNull && !c.KeyMandatory && !c.NotNullKey.Type.isEmpty())
            c.NotNullKey.Name = temp(c.NotNullKey);
    QList<TTableConstraint> keys, rest;
    for (TTableConstraint k : t.Constraints) {
        const bool key = k.Type == u"PRIMARY KEY"_qs || k.Type == u"UNIQUE"_qs;
        if (k.Type == u"FOREIGN KEY"_qs && !k.KeyColumns.isEmpty()) {
            const QString columns = renamed(k.KeyColumns);
            k.Parameter = k.SelfReference ? columns + u" REFERENCES "_qs + target + renamed(k.RefTail)
                                          : columns + u" REFERENCES "_qs + k.RefTarget + k.RefTail;
        } else if (k.Type != u"FOREIGN KEY"_qs) {
            k.Parameter = renamed(k.Parameter);
        }
        const QString real = k.Name;
        k.Name = temp(k);
        if (key && !k.IndexName.isEmpty())
            k.IndexName = in.IndexTemps.value(k.IndexName, k.IndexName);
        // A key that made its index: the index bears the key's name.
        if (key && k.IndexName.isEmpty() && !k.Generated)
            out.Renames << TRecreateRename{TRecreateRename::Index, t.Owner, QString(), k.Name, real};
        if (t.IndexOrganized && k.Type == u"PRIMARY KEY"_qs)
            n.Constraints << k;
        else if (key && k.IndexName.isEmpty())
            keys << k;
        else
            rest << k;
    }
    const TTableCreateText create = TableCreateText(n, in.Storage);
    out.Create = create.Create;
    auto add = [&](QStringList &to, const TTableConstraint &k) {
        QStringList lines;
        const QString clause = (k.Generated || k.Name.isEmpty() ? QString()
                                                                 : u"CONSTRAINT "_qs + QuoteIdentifier(k.Name) + u' ') +
                               k.Type + u' ' + k.Parameter + ConstraintStateHead(k);
        lines << u"ADD "_qs + clause;
        if (!k.IndexName.isEmpty())
            lines.last() += u" USING INDEX "_qs + QuotedQualified(k.IndexOwner.isEmpty() ? t.Owner : k.IndexOwner,
                                                           k.IndexName);
        else if ((k.Type == u"PRIMARY KEY"_qs || k.Type == u"UNIQUE"_qs) && !k.UsingIndex.isEmpty()) {
            lines.last() += u" USING INDEX"_qs;
            lines << k.UsingIndex;
        }
        lines.last() += ConstraintStateTail(k);
        to << alter << lines << u"/"_qs;
    };
    for (const TTableConstraint &k : keys)
        add(out.OwnKeys, k);
    for (const TTableConstraint &k : rest)
        add(out.Constraints, k);
    out.Constraints << create.AfterRows;
    return out;
}

namespace
{

// The kind of a column type as far as converting its values goes.
enum class ConvertKind { Other, Number, Text, Date, Timestamp, TimestampTz, TimestampLtz };

ConvertKind convertKind(const QString &type)
{
    const QString t = type.trimmed().toUpper();
    static const QStringList numbers{u"NUMBER"_qs, u"INTEGER"_qs, u"INT"_qs, u"SMALLINT"_qs, u"DECIMAL"_qs,
                                     u"NUMERIC"_qs, u"DEC"_qs};
    static const QStringList texts{u"VARCHAR2"_qs, u"VARCHAR"_qs, u"CHAR"_qs, u"NVARCHAR2"_qs, u"NCHAR"_qs,
                                   u"CLOB"_qs, u"NCLOB"_qs};
    if (numbers.contains(t))
        return ConvertKind::Number;
    if (texts.contains(t))
        return ConvertKind::Text;
    if (t == u"DATE"_qs)
        return ConvertKind::Date;
    if (t.startsWith(u"TIMESTAMP"_qs))
        return t.contains(u"LOCAL TIME ZONE"_qs) ? ConvertKind::TimestampLtz
               : t.contains(u"TIME ZONE"_qs)     ? ConvertKind::TimestampTz
                                                 : ConvertKind::Timestamp;
    return ConvertKind::Other;
}

// The digits after the point a numeric type keeps; none said: all.
int numberScale(const TTableColumn &c)
{
    const QString t = c.Type.trimmed().toUpper();
    if (t != u"NUMBER"_qs && t != u"DECIMAL"_qs && t != u"NUMERIC"_qs && t != u"DEC"_qs)
        return 0;
    if (c.Size.trimmed().isEmpty())
        return std::numeric_limits<int>::max();
    const QString scale = c.Size.section(u',', 1, 1).trimmed();
    return scale.isEmpty() ? 0 : scale.toInt();
}

// The fractional digits of a timestamp type: "TIMESTAMP(3) ..." is 3, a
// bare TIMESTAMP 6.
int fractionDigits(const QString &type)
{
    static const QRegularExpression re(u"^\\s*TIMESTAMP\\s*\\(\\s*(\\d)\\s*\\)"_qs,
                                       QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(type);
    return m.hasMatch() ? m.captured(1).toInt() : 6;
}

} // namespace

TColumnConversion RecreateColumnConversion(const TTableColumn &was, const TTableColumn &now,
                                           const QString &quotedSource)
{
    TColumnConversion out;
    out.Source = quotedSource;
    const ConvertKind from = convertKind(was.Type), to = convertKind(now.Type);
    if (was.Type.trimmed().toUpper() == now.Type.trimmed().toUpper() && was.Size == now.Size)
        return out;
    const QString &s = quotedSource;
    if (to == ConvertKind::Text &&
        (from == ConvertKind::Date || from == ConvertKind::Timestamp || from == ConvertKind::TimestampTz ||
         from == ConvertKind::TimestampLtz)) {
        // The session's date format would drop the time and the century.
        QString mask = u"YYYY-MM-DD HH24:MI:SS"_qs;
        if (from != ConvertKind::Date) {
            const int digits = fractionDigits(was.Type);
            if (digits > 0)
                mask += u".FF"_qs + QString::number(digits);
        }
        if (from == ConvertKind::TimestampTz)
            out.Source = u"TO_CHAR("_qs + s + u", "_qs + QuoteSQLString(mask + u" TZR"_qs) + u')';
        else if (from == ConvertKind::TimestampLtz)
            out.Source = u"TO_CHAR(CAST("_qs + s + u" AS TIMESTAMP WITH TIME ZONE), "_qs +
                         QuoteSQLString(mask + u" TZH:TZM"_qs) + u')';
        else
            out.Source = u"TO_CHAR("_qs + s + u", "_qs + QuoteSQLString(mask) + u')';
        return out;
    }
    if (from == ConvertKind::Number && to == ConvertKind::Number) {
        const int scale = numberScale(now);
        if (scale < numberScale(was)) {
            out.Becomes = u"ROUND("_qs + s + u", "_qs + QString::number(scale) + u')';
            out.Changes = s + u" <> "_qs + out.Becomes;
        }
        return out;
    }
    const bool zoned = from == ConvertKind::TimestampTz || from == ConvertKind::TimestampLtz;
    if (zoned && (to == ConvertKind::Date || to == ConvertKind::Timestamp)) {
        // The zone goes: every value is read in the session's zone.
        out.Becomes = u"CAST("_qs + s + u" AS "_qs + (to == ConvertKind::Date ? u"DATE"_qs : now.Type) + u')';
        out.Changes = s + u" IS NOT NULL"_qs;
        return out;
    }
    if ((from == ConvertKind::Timestamp || zoned) &&
        (to == ConvertKind::Date || (to == from && fractionDigits(now.Type) < fractionDigits(was.Type)))) {
        out.Becomes = u"CAST("_qs + s + u" AS "_qs + (to == ConvertKind::Date ? u"DATE"_qs : now.Type) + u')';
        out.Changes = s + u" <> "_qs + out.Becomes;
    }
    return out;
}

QString RecreateCopyStatement(const QString &owner, const QString &table, const QString &newName,
                              const TColumnCopy &copy)
{
    return u"INSERT INTO "_qs + QuotedQualified(owner, newName) + u"\n  ("_qs + copy.Targets.join(u", "_qs) +
           u")\n  SELECT "_qs + copy.Sources.join(u", "_qs) + u" FROM "_qs + QuotedQualified(owner, table);
}


TSourceRewrite RewriteSourceForNewTable(const QStringList &lines, const QString &owner, const QString &table,
                                        const QString &newName, const std::function<QString()> &nextTemp)
{
    TSourceRewrite out;
    QString text = lines.join(u'\n');
    const QList<TSqlToken> t = SqlTokens(text);
    struct Edit
    {
        qsizetype Pos, Len;
        QString Text;
    };
    QList<Edit> edits;
    auto ident = [&](qsizetype i) { return i < t.size() && (t[i].What == TSqlToken::Word || t[i].What == TSqlToken::Quoted); };
    auto word = [&](qsizetype i, const char *w) {
        return i >= 0 && i < t.size() && t[i].What == TSqlToken::Word && t[i].Value == QLatin1String(w);
    };
    // The names of a dotted path from i on.
    auto path = [&](qsizetype i) {
        QList<qsizetype> at;
        while (ident(i)) {
            at << i;
            if (i + 1 < t.size() && t[i + 1].What == TSqlToken::Sign && t[i + 1].Value == u"."_qs)
                i += 2;
            else
                break;
        }
        return at;
    };
    // Whether names[from .. from + 1] (or names[from] alone) are the table.
    auto isTable = [&](const QList<qsizetype> &names, int from, int count) {
        if (count == 1)
            return t[names[from]].Value == table;
        return count == 2 && t[names[from]].Value == owner && t[names[from + 1]].Value == table;
    };
    auto replace = [&](const QList<qsizetype> &names, int from, int count) {
        const TSqlToken &first = t[names[from]], &last = t[names[from + count - 1]];
        edits << Edit{first.Pos, last.Pos + last.Len - first.Pos, QuotedQualified(owner, newName)};
    };
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (word(i, "CONSTRAINT") && ident(i + 1)) {
            const QString temp = nextTemp();
            out.Renames << TRecreateRename{TRecreateRename::Constraint, owner, table, temp, t[i + 1].Value};
            // A key makes its index under the key's name.
            out.Renames << TRecreateRename{TRecreateRename::Index, owner, QString(), temp, t[i + 1].Value};
            edits << Edit{t[i + 1].Pos, t[i + 1].Len, QuoteIdentifier(temp)};
            ++i;
            continue;
        }
        if (word(i, "TABLE") || word(i, "REFERENCES") || word(i, "ON")) {
            const QList<qsizetype> names = path(i + 1);
            const int count = int(names.size());
            if (count == 0 || count > 2 || !isTable(names, 0, count))
                continue;
            replace(names, 0, count);
            if (word(i, "TABLE") && (word(i - 1, "CREATE") || (word(i - 1, "TEMPORARY") && word(i - 3, "CREATE"))))
                out.CreatesTable = true;
            // COMMENT ON TABLE ... IS '...': the comment the table is to have.
            const qsizetype after = names.last() + 1;
            if (word(i, "TABLE") && word(i - 1, "ON") && word(i - 2, "COMMENT") && word(after, "IS") &&
                after + 1 < t.size() && t[after + 1].What == TSqlToken::Literal)
                out.Comment = t[after + 1].Value;
            i = names.last();
            continue;
        }
        if (word(i, "COLUMN") && word(i - 1, "ON")) {
            const QList<qsizetype> names = path(i + 1);
            const int count = int(names.size()) - 1;
            if (count >= 1 && count <= 2 && isTable(names, 0, count))
                replace(names, 0, count);
            if (!names.isEmpty())
                i = names.last();
        }
    }
    std::sort(edits.begin(), edits.end(), [](const Edit &a, const Edit &b) { return a.Pos > b.Pos; });
    for (const Edit &e : edits)
        text.replace(e.Pos, e.Len, e.Text);
    out.Lines = text.split(u'\n');
    return out;
}

QStringList TriggerMadeDisabled(const QStringList &lines)
{
    // CREATE ..., its events, ON ..., [REFERENCING ..., FOR EACH ROW [WHEN
    // (...)]], the body, "/", then ALTER TRIGGER ... DISABLE and "/".
    if (lines.size() < 4 || !lines.first().startsWith(u"CREATE"_qs) || lines.last() != u"/"_qs ||
        !lines[lines.size() - 2].startsWith(u"ALTER TRIGGER "_qs) || !lines[lines.size() - 2].endsWith(u" DISABLE"_qs))
        return lines;
    QStringList out = lines.mid(0, lines.size() - 2);
    for (int i = 1; i < out.size(); ++i) {
        if (!out[i].startsWith(u"ON "_qs))
            continue;
        if (i + 2 < out.size() && out[i + 1].startsWith(u"REFERENCING"_qs) &&
            out[i + 2].startsWith(u"FOR EACH ROW "_qs)) {
            // Before the WHEN clause.
            out[i + 2] = u"FOR EACH ROW DISABLE "_qs + out[i + 2].mid(13);
        } else {
            out.insert(i + 1, u"DISABLE"_qs);
        }
        return out;
    }
    return lines;
}

TRecreateStatistics ReadRecreateStatistics(TRecreateServer &server, const QString &owner, const QString &table,
                                           int serverVersion)
{
    TRecreateStatistics out;
    if (serverVersion < 80100)
        return out;
    // Whole numbers but the density, which TM9 with a point writes as any
    // server reads it back.
    const QList<QStringList> t = server.Rows(u"SELECT TO_CHAR(NUM_ROWS), TO_CHAR(BLOCKS), TO_CHAR(AVG_ROW_LEN) FROM "
                                             "ALL_TABLES WHERE OWNER = :1 AND TABLE_NAME = :2 AND NUM_ROWS IS NOT "
                                             "NULL"_qs,
                                             {owner, table});
    if (!t.isEmpty()) {
        out.Rows = t[0].value(0);
        out.Blocks = t[0].value(1);
        out.AvgRowLen = t[0].value(2);
    }
    for (const QStringList &r :
         server.Rows(u"SELECT COLUMN_NAME, TO_CHAR(NUM_DISTINCT), TO_CHAR(DENSITY, 'TM9', 'NLS_NUMERIC_CHARACTERS = "
                     "''.,'''), TO_CHAR(NUM_NULLS), TO_CHAR(AVG_COL_LEN) FROM ALL_TAB_COLUMNS WHERE OWNER = :1 AND "
                     "TABLE_NAME = :2 AND LAST_ANALYZED IS NOT NULL ORDER BY COLUMN_ID"_qs,
                     {owner, table}))
        out.Columns << TRecreateStatistics::Column{r.value(0), r.value(1), r.value(2), r.value(3), r.value(4)};
    // A system-named key's index is known by the key (from 9i, which names
    // a key's index).
    const QString keyOf = serverVersion >= 90000
                              ? u"(SELECT COUNT(*) FROM ALL_CONSTRAINTS C WHERE C.OWNER = I.TABLE_OWNER AND "
                                "C.TABLE_NAME = I.TABLE_NAME AND C.CONSTRAINT_TYPE = 'P' AND C.GENERATED = "
                                "'GENERATED NAME' AND C.INDEX_OWNER = I.OWNER AND C.INDEX_NAME = I.INDEX_NAME)"_qs
                              : u"0"_qs;
    for (const QStringList &r :
         server.Rows(u"SELECT I.OWNER, I.INDEX_NAME, I.GENERATED, "_qs + keyOf +
                         u", TO_CHAR(I.NUM_ROWS), TO_CHAR(I.LEAF_BLOCKS), TO_CHAR(I.DISTINCT_KEYS), "
                         "TO_CHAR(I.AVG_LEAF_BLOCKS_PER_KEY), TO_CHAR(I.AVG_DATA_BLOCKS_PER_KEY), "
                         "TO_CHAR(I.CLUSTERING_FACTOR), TO_CHAR(I.BLEVEL) FROM ALL_INDEXES I WHERE I.TABLE_OWNER = :1 "
                         "AND I.TABLE_NAME = :2 AND I.LAST_ANALYZED IS NOT NULL ORDER BY I.OWNER, I.INDEX_NAME"_qs,
                     {owner, table})) {
        const bool key = r.value(3).toInt() > 0;
        // Another system-named index has no name to find it by afterwards.
        if (r.value(2) == u"Y"_qs && !key)
            continue;
        out.Indexes << TRecreateStatistics::Index{r.value(0), r.value(1), key,        r.value(4), r.value(5),
                                                  r.value(6), r.value(7), r.value(8), r.value(9), r.value(10)};
    }
    if (serverVersion >= 100000) {
        const QList<QStringList> lock =
            server.Rows(u"SELECT STATTYPE_LOCKED FROM ALL_TAB_STATISTICS WHERE OWNER = :1 AND TABLE_NAME = :2 AND "
                        "OBJECT_TYPE = 'TABLE' AND STATTYPE_LOCKED IS NOT NULL"_qs,
                        {owner, table});
        out.Locked = !lock.isEmpty();
    }
    return out;
}

QStringList RecreateStatisticsLines(const QString &owner, const QString &table, const TRecreateStatistics &s)
{
    if (s.IsEmpty() && !s.Locked)
        return {};
    // Names as DBMS_STATS takes them whatever their case: quoted.
    auto name = [](const QString &n) { return QuoteSQLString(u'"' + n + u'"'); };
    auto figures = [](const QList<QPair<const char *, QString>> &given) {
        QString out;
        for (const auto &[parameter, value] : given)
            if (!value.isEmpty())
                out += u", "_qs + QLatin1String(parameter) + u" => "_qs + value;
        return out;
    };
    const QString on = u"OWNNAME => "_qs + name(owner) + u", TABNAME => "_qs + name(table);
    QStringList lines{u"BEGIN"_qs};
    if (s.Locked)
        lines << u"  DBMS_STATS.UNLOCK_TABLE_STATS("_qs + on + u");"_qs;
    if (!s.Rows.isEmpty())
        lines << u"  DBMS_STATS.SET_TABLE_STATS("_qs + on +
                     figures({{"NUMROWS", s.Rows}, {"NUMBLKS", s.Blocks}, {"AVGRLEN", s.AvgRowLen}}) + u");"_qs;
    for (const TRecreateStatistics::Column &c : s.Columns)
        lines << u"  DBMS_STATS.SET_COLUMN_STATS("_qs + on + u", COLNAME => "_qs + name(c.Name) +
                     figures({{"DISTCNT", c.Distinct}, {"DENSITY", c.Density}, {"NULLCNT", c.Nulls},
                              {"AVGCLEN", c.AvgLen}}) +
                     u");"_qs;
    for (const TRecreateStatistics::Index &i : s.Indexes) {
        const QString set = figures({{"NUMROWS", i.Rows},
                                     {"NUMLBLKS", i.LeafBlocks},
                                     {"NUMDIST", i.Distinct},
                                     {"AVGLBLK", i.AvgLeafBlocks},
                                     {"AVGDBLK", i.AvgDataBlocks},
                                     {"CLSTFCT", i.Clustering},
                                     {"INDLEVEL", i.Level}}) +
                            u");"_qs;
        if (!i.GeneratedKey) {
            lines << u"  DBMS_STATS.SET_INDEX_STATS(OWNNAME => "_qs + name(i.Owner) + u", INDNAME => "_qs +
                         name(i.Name) + set;
            continue;
        }
        lines << u"  FOR K IN (SELECT INDEX_OWNER, INDEX_NAME FROM ALL_CONSTRAINTS WHERE OWNER = "_qs +
                     QuoteSQLString(owner) + u" AND TABLE_NAME = "_qs + QuoteSQLString(table) +
                     u" AND CONSTRAINT_TYPE = 'P') LOOP"_qs
              << u"    DBMS_STATS.SET_INDEX_STATS(OWNNAME => '\"' || K.INDEX_OWNER || '\"', INDNAME => '\"' || "
                 "K.INDEX_NAME || '\"'"_qs +
                     set
              << u"  END LOOP;"_qs;
    }
    if (s.Locked)
        lines << u"  DBMS_STATS.LOCK_TABLE_STATS("_qs + on + u");"_qs;
    lines << u"END;"_qs << u"/"_qs;
    return lines;
}

QStringList RecreateSwapLines(const TRecreateJob &job)
{
    QStringList lines;
    auto add = [&lines](const QString &s) { lines << s << u"/"_qs; };
    for (const TRecreateChildKey &k : job.ChildKeys)
        add(dropChildKey(k));
    add(dropOld(job));
    for (const TRecreateRename &r : job.Renames)
        if (renamedBeforeTheTable(job, r))
            add(renameStatement(r, job.NewName));
    add(renameNew(job));
    for (const TRecreateRename &r : job.Renames)
        if (!renamedBeforeTheTable(job, r))
            add(renameStatement(r));
    for (const TRecreateAfter &a : job.After)
        lines << a.Lines;
    add(commentStatement(job));
    return lines;
}

} // namespace vn
