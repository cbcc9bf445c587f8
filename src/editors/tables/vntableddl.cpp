#include "editors/tables/vntableddl.h"

#include "common/vnsub.h"
#include "sqltext/vntextpos.h"

#include <QSet>

namespace vn
{

QString QuotedQualified(const QString &owner, const QString &name)
{
    return QuoteIdentifier(owner) + u'.' + QuoteIdentifier(name);
}

QString QuotedNameList(const QStringList &names)
{
    QStringList out;
    for (const QString &n : names)
        out << QuoteIdentifier(n);
    return out.join(u", "_qs);
}

namespace
{

// The column name as the column lines lay it out: quoted, padded to 31
// columns of a fixed-pitch view, where a full-width character takes two.
QString padded(const QString &name)
{
    const QString quoted = QuoteIdentifier(name);
    return quoted + QString(std::max(0, 31 - textpos::displayWidth(quoted)), u' ');
}

bool isVirtual(const TTableColumn &c, int serverVersion)
{
    return serverVersion >= 110000 && c.Type == u"VIRTUAL"_qs;
}

QString literal(const QString &text)
{
    return QuoteSQLString(text);
}

// The loaded row of a grid row, or nullptr for a new column.
const TTableColumn *original(const TTableColumn &c, const TTableLoaded &loaded)
{
    if (c.LoadPos < 1 || c.LoadPos > loaded.Columns.size())
        return nullptr;
    return &loaded.Columns[c.LoadPos - 1];
}

QString alterHead(const TTableDefinition &t)
{
    return u"ALTER TABLE "_qs + QuoteIdentifier(t.Owner) + u'.' + QuoteIdentifier(t.Name);
}

// The loaded columns no grid row stands for any more, in load order.
QStringList droppedColumns(const TTableDefinition &now, const TTableLoaded &loaded)
{
    QSet<int> kept;
    for (const TTableColumn &c : now.Columns)
        if (c.LoadPos > 0)
            kept.insert(c.LoadPos);
    QStringList out;
    for (int i = 0; i < loaded.Columns.size(); ++i)
        if (!kept.contains(i + 1))
            out << loaded.Columns[i].Name;
    return out;
}

} // namespace

bool TypeTakesSize(const QString &type)
{
    static const QStringList sized = {u"CHAR"_qs,      u"FLOAT"_qs, u"NCHAR"_qs,   u"NUMBER"_qs,
                                      u"NVARCHAR2"_qs, u"RAW"_qs,   u"VARCHAR2"_qs};
    return sized.contains(type);
}

QString ColumnTypeText(const TTableColumn &column)
{
    return column.Size.isEmpty() ? column.Type : column.Type + u'(' + column.Size + u')';
}

bool TableNeedsRecreate(const TTableDefinition &now, const TTableLoaded &loaded)
{
    int last = 0;
    bool newSeen = false;
    bool dropped = false;
    for (const TTableColumn &c : now.Columns) {
        if (c.LoadPos > 0) {
            // A loaded column after a new one, or before one it used to follow.
            if (newSeen || c.LoadPos <= last)
                return true;
            dropped = dropped || c.LoadPos > last + 1;
            last = c.LoadPos;
            const TTableColumn *o = original(c, loaded);
            if (o && o->Name != c.Name && now.ServerVersion < 90002)
                return true;
            // ALTER turns no stored column virtual, nor a virtual one stored.
            if (o && isVirtual(*o, now.ServerVersion) != isVirtual(c, now.ServerVersion))
                return true;
        } else if (!c.Name.isEmpty()) {
            newSeen = true;
        }
    }
    dropped = dropped || last < loaded.Columns.size();
    return dropped && now.ServerVersion < 80100;
}

QStringList TableAlterLines(const TTableDefinition &now, const TTableLoaded &loaded)
{
    QStringList lines;
    const QString head = alterHead(now);
    const QStringList dropped = droppedColumns(now, loaded);
    if (!dropped.isEmpty()) {
        QStringList quoted;
        for (const QString &n : dropped)
            quoted << QuoteIdentifier(n);
        lines << head << u"DROP ("_qs + quoted.join(u", "_qs) + u')' << u"/"_qs;
    }

    QStringList clauses;
    for (const TTableColumn &c : now.Columns) {
        if (c.Name.isEmpty())
            continue;
        const TTableColumn *o = original(c, loaded);
        const bool virt = isVirtual(c, now.ServerVersion);
        if (!o) {
            QString clause = u"ADD("_qs + padded(c.Name);
            if (virt)
                clause += u"AS ("_qs + c.Default + u')';
            else
                clause += ColumnTypeText(c) + (c.Default.isEmpty() ? QString() : u" DEFAULT "_qs + c.Default);
            if (c.NotNull)
                clause += u" NOT NULL"_qs;
            clauses << clause + u')';
            continue;
        }
        const bool defaultChanged = c.Default != o->Default;
        const bool notNullChanged = c.NotNull != o->NotNull;
        if (c.Type == o->Type && c.Size == o->Size && !defaultChanged && !notNullChanged)
            continue;
        QString clause = u"MODIFY("_qs + padded(o->Name);
        if (virt) {
            // Naming the expression changes it, which an index or a
            // constraint on the column forbids: only when it did change.
            if (defaultChanged)
                clause += u"AS ("_qs + c.Default + u')';
            else
                clause = u"MODIFY("_qs + QuoteIdentifier(o->Name);
        } else {
            clause += ColumnTypeText(c);
            if (defaultChanged)
                clause += c.Default.isEmpty() ? u" DEFAULT NULL"_qs : u" DEFAULT "_qs + c.Default;
        }
        if (notNullChanged)
            clause += c.NotNull ? u" NOT NULL"_qs : u" NULL"_qs;
        clauses << clause + u')';
    }
    if (!clauses.isEmpty())
        lines << head << clauses << u"/"_qs;

    if (now.ServerVersion >= 90002)
        for (const TTableColumn &c : now.Columns)
            if (const TTableColumn *o = original(c, loaded); o && !c.Name.isEmpty() && c.Name != o->Name)
                lines << head + u" RENAME COLUMN "_qs + QuoteIdentifier(o->Name) + u" TO "_qs +
                             QuoteIdentifier(c.Name)
                      << u"/"_qs;

    const QString on = now.OwnerPrefix + QuoteIdentifier(now.Name);
    if (now.Comment != loaded.Comment)
        lines << u"COMMENT ON TABLE "_qs + on + u" IS "_qs + literal(now.Comment) << u"/"_qs;
    for (const TTableColumn &c : now.Columns) {
        if (c.Name.isEmpty())
            continue;
        const TTableColumn *o = original(c, loaded);
        if (o ? c.Comment != o->Comment : !c.Comment.isEmpty())
            lines << u"COMMENT ON COLUMN "_qs + on + u'.' + QuoteIdentifier(c.Name) + u" IS "_qs +
                         literal(c.Comment)
                  << u"/"_qs;
    }
    return lines;
}

QString ConstraintStateHead(const TTableConstraint &k)
{
    QString s;
    if (k.Deferrable)
        s += u" DEFERRABLE"_qs;
    if (k.InitiallyDeferred)
        s += u" INITIALLY DEFERRED"_qs;
    if (k.Rely)
        s += u" RELY"_qs;
    return s;
}

QString ConstraintStateTail(const TTableConstraint &k)
{
    if (k.Disabled)
        return k.Validated == u"VALIDATED"_qs ? u" DISABLE VALIDATE"_qs : u" DISABLE"_qs;
    return k.Validated == u"NOT VALIDATED"_qs ? u" ENABLE NOVALIDATE"_qs : QString();
}

namespace
{

// Enabled without validation: the rows may break it, so it comes after them.
bool unvalidated(const TTableConstraint &k)
{
    return !k.Disabled && k.Validated == u"NOT VALIDATED"_qs;
}

QString constraintName(const TTableConstraint &k)
{
    return k.Generated || k.Name.isEmpty() ? QString() : u"CONSTRAINT "_qs + QuoteIdentifier(k.Name) + u' ';
}

// The column's NOT NULL as its line writes it; `later` gets it instead
// when it has to wait for the rows.
QString notNullText(const TTableColumn &c, QString *later)
{
    if (!c.NotNull || c.KeyMandatory)
        return {};
    const TTableConstraint &k = c.NotNullKey;
    if (k.Type.isEmpty())
        return u" NOT NULL"_qs;
    const QString text = (constraintName(k).isEmpty() ? QString() : u' ' + constraintName(k).trimmed()) +
                         u" NOT NULL"_qs + ConstraintStateHead(k) + ConstraintStateTail(k);
    if (later && unvalidated(k)) {
        *later = text;
        return {};
    }
    return text;
}

} // namespace

TTableCreateText TableCreateText(const TTableDefinition &table, const QStringList &storage)
{
    TTableCreateText out;
    QStringList &lines = out.Create;
    const QString on = table.OwnerPrefix + QuoteIdentifier(table.Name);
    const QString alter = u"ALTER TABLE "_qs + on;
    const QString create = table.Temporary ? u"CREATE GLOBAL TEMPORARY TABLE "_qs : u"CREATE TABLE "_qs;
    const bool objectTable = !table.OfType.isEmpty();
    if (objectTable) {
        lines << create + on + u" OF "_qs + table.OfType;
    } else {
        lines << create + on << u"("_qs;
    }
    auto later = [&out, &alter](const QString &column, const QString &notNull) {
        out.AfterRows << alter << u"MODIFY ("_qs + QuoteIdentifier(column) + notNull + u')' << u"/"_qs;
    };
    for (const TTableColumn &c : table.Columns) {
        if (c.Name.isEmpty())
            continue;
        QString waiting;
        const QString notNull = notNullText(c, &waiting);
        if (!waiting.isEmpty())
            later(c.Name, waiting);
        if (objectTable) {
            if (c.Default.isEmpty() && notNull.isEmpty())
                continue;
            if (lines.size() == 1)
                lines << u"("_qs;
            lines << u"    "_qs + padded(c.Name) +
                         (c.Default.isEmpty() ? QString() : u" DEFAULT "_qs + c.Default) + notNull + u',';
            continue;
        }
        QString line = u"    "_qs + padded(c.Name);
        if (isVirtual(c, table.ServerVersion))
            line += u"AS ("_qs + c.Default + u") VIRTUAL"_qs;
        else
            line += ColumnTypeText(c) + (c.Default.isEmpty() ? QString() : u" DEFAULT "_qs + c.Default);
        lines << line + notNull + u',';
    }
    for (const TTableConstraint &k : table.Constraints) {
        const bool key = k.Type == u"PRIMARY KEY"_qs || k.Type == u"UNIQUE"_qs;
        QString parameter = k.Parameter;
        if (k.SelfReference)
            parameter = k.KeyColumns + u" REFERENCES "_qs + on + k.RefTail;
        const QString clause = constraintName(k) + k.Type + u' ' + parameter;
        const bool inlineKey = table.IndexOrganized && k.Type == u"PRIMARY KEY"_qs;
        if (k.Type == u"FOREIGN KEY"_qs || (key && !k.IndexName.isEmpty() && !inlineKey)) {
            // It needs the other table, or the index made apart.
            QString text = clause + ConstraintStateHead(k);
            if (!k.IndexName.isEmpty())
                text += u" USING INDEX "_qs + QuoteIdentifier(k.IndexOwner) + u'.' + QuoteIdentifier(k.IndexName);
            out.AfterTables << alter << u"ADD "_qs + text + ConstraintStateTail(k) << u"/"_qs;
            continue;
        }
        QStringList text{clause + ConstraintStateHead(k)};
        if (key && !k.UsingIndex.isEmpty()) {
            text.last() += u" USING INDEX"_qs;
            text << k.UsingIndex;
        }
        text.last() += ConstraintStateTail(k);
        if (unvalidated(k) && !inlineKey) {
            text.first().prepend(u"ADD "_qs);
            out.AfterRows << alter << text << u"/"_qs;
            continue;
        }
        if (objectTable && lines.size() == 1)
            lines << u"("_qs;
        text.first().prepend(u"    "_qs);
        text.last() += u',';
        lines << text;
    }
    if (lines.size() > 1) {
        lines.last().chop(1);
        lines << u")"_qs;
    }
    lines << storage << u"/"_qs;
    if (!table.Comment.isEmpty())
        lines << u"COMMENT ON TABLE "_qs + on + u" IS "_qs + literal(table.Comment) << u"/"_qs;
    for (const TTableColumn &c : table.Columns)
        if (!c.Name.isEmpty() && !c.Comment.isEmpty())
            lines << u"COMMENT ON COLUMN "_qs + on + u'.' + QuoteIdentifier(c.Name) + u" IS "_qs +
                         literal(c.Comment)
                  << u"/"_qs;
    return out;
}

QStringList TableCreateLines(const TTableDefinition &table, const QStringList &storage)
{
    return TableCreateText(table, storage).All();
}

QList<TSqlToken> SqlTokens(const QString &text)
{
    QList<TSqlToken> out;
    const qsizetype n = text.size();
    auto wordChar = [](QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'#'; };
    for (qsizetype i = 0; i < n;) {
        const QChar c = text[i];
        if (c.isSpace()) {
            ++i;
        } else if (c == u'-' && i + 1 < n && text[i + 1] == u'-') {
            while (i < n && text[i] != u'\n')
                ++i;
        } else if (c == u'/' && i + 1 < n && text[i + 1] == u'*') {
            const qsizetype end = text.indexOf(u"*/"_qs, i + 2);
            i = end < 0 ? n : end + 2;
        } else if (c == u'\'' || c == u'"') {
            qsizetype j = i + 1;
            QString value;
            while (j < n && !(text[j] == c && (j + 1 >= n || text[j + 1] != c))) {
                value += text[j];
                j += text[j] == c ? 2 : 1;
            }
            out << TSqlToken{c == u'"' ? TSqlToken::Quoted : TSqlToken::Literal, i, std::min(j + 1, n) - i, value};
            i = j + 1;
        } else if (c.isLetter()) {
            qsizetype j = i;
            while (j < n && wordChar(text[j]))
                ++j;
            out << TSqlToken{TSqlToken::Word, i, j - i, text.mid(i, j - i).toUpper()};
            i = j;
        } else {
            out << TSqlToken{TSqlToken::Sign, i, 1, QString(c)};
            ++i;
        }
    }
    return out;
}

QString RenameColumnsIn(const QString &text, const QHash<QString, QString> &renames)
{
    if (renames.isEmpty())
        return text;
    const QList<TSqlToken> t = SqlTokens(text);
    QString out = text;
    // From the end, so that the places before stay where they are.
    for (qsizetype i = t.size() - 1; i >= 0; --i) {
        if (t[i].What != TSqlToken::Word && t[i].What != TSqlToken::Quoted)
            continue;
        // A name followed by "(" is a function's.
        if (i + 1 < t.size() && t[i + 1].What == TSqlToken::Sign && t[i + 1].Value == u"("_qs)
            continue;
        const auto it = renames.constFind(t[i].Value);
        if (it != renames.constEnd())
            out.replace(t[i].Pos, t[i].Len, QuoteIdentifier(*it));
    }
    return out;
}

TColumnProblem CheckTableColumns(const TTableDefinition &table)
{
    QSet<QString> seen;
    for (int i = 0; i < table.Columns.size(); ++i) {
        const QString &name = table.Columns[i].Name;
        if (name.isEmpty())
            continue;
        if (name.contains(u'"'))
            return {u"列名 %1 には二重引用符を使えません。"_qs.arg(name), i};
        if (name.toUtf8().size() > 30)
            return {u"列名 %1 が長すぎます（30 バイトまでです）。"_qs.arg(name), i};
        if (seen.contains(name))
            return {u"列名 %1 が重複しています。"_qs.arg(name), i};
        seen.insert(name);
    }
    return {};
}

QStringList TableDropLines(const QString &owner, const QString &name, bool cascade, bool purge)
{
    return {u"DROP TABLE "_qs + QuoteIdentifier(owner) + u'.' + QuoteIdentifier(name) +
                (cascade ? u" CASCADE CONSTRAINTS"_qs : QString()) + (purge ? u" PURGE"_qs : QString()),
            u"/"_qs};
}

QStringList TableStorageAlterLines(const QString &owner, const QString &name, QStringList clauses,
                                   qint32 serverVersionFull)
{
    const QString head = u"ALTER TABLE "_qs + QuoteIdentifier(owner) + u'.' + QuoteIdentifier(name);
    int compress = 0; // 1 on, -1 off
    if (serverVersionFull >= 9020003)
        for (int i = int(clauses.size()) - 1; i >= 0; --i)
            if (clauses[i] == u"COMPRESS"_qs || clauses[i] == u"NOCOMPRESS"_qs) {
                compress = clauses[i] == u"COMPRESS"_qs ? 1 : -1;
                clauses.removeAt(i);
            }
    // A move leaves every index of the table unusable (the server has no
    // UPDATE INDEXES for a whole table before 12.2): each is rebuilt after it.
    const QStringList rebuild{
        u"BEGIN"_qs,
        u"  FOR i IN (SELECT OWNER, INDEX_NAME FROM ALL_INDEXES WHERE TABLE_OWNER = "_qs +
            QuoteSQLString(owner) + u" AND TABLE_NAME = "_qs + QuoteSQLString(name) +
            u" AND STATUS = 'UNUSABLE') LOOP"_qs,
        u"    EXECUTE IMMEDIATE 'ALTER INDEX \"' || i.OWNER || '\".\"' || i.INDEX_NAME || '\" REBUILD';"_qs,
        u"  END LOOP;"_qs,
        u"END;"_qs,
        u"/"_qs};
    QStringList lines;
    if (compress < 0)
        lines << head << u"MOVE NOCOMPRESS"_qs << u"/"_qs << rebuild;
    if (!clauses.isEmpty())
        lines << head << clauses << u"/"_qs;
    if (compress > 0)
        lines << head << u"MOVE COMPRESS"_qs << u"/"_qs << rebuild;
    return lines;
}

QString BackupTableName(const QString &table, const QDateTime &now)
{
    QString head;
    int bytes = 0;
    for (const QChar *c = table.constData(), *end = c + table.size(); c < end;) {
        const int len = c->isHighSurrogate() && c + 1 < end ? 2 : 1;
        const int size = int(QString(c, len).toUtf8().size());
        if (bytes + size > 19)
            break;
        head += QString(c, len);
        bytes += size;
        c += len;
    }
    return head + u'_' + now.toString(u"MMddhhmmss"_qs);
}

TColumnCopy TableCopyColumns(const QList<QPair<QString, int>> &dictionary,
                             const QList<TTableColumn> &grid)
{
    TColumnCopy copy;
    for (const auto &[name, id] : dictionary)
        for (const TTableColumn &c : grid)
            if (c.LoadPos == id && !c.Name.trimmed().isEmpty() && c.Type != u"VIRTUAL"_qs) {
                copy.Targets << QuoteIdentifier(c.Name.trimmed());
                copy.Sources << QuoteIdentifier(name);
                break;
            }
    return copy;
}

QStringList TableGrantLines(const QString &owner, const QString &name, const QList<TTableGrant> &grants,
                            QStringList *withoutOption)
{
    QStringList lines;
    const QString on = QuoteIdentifier(owner) + u'.' + QuoteIdentifier(name);
    for (const TTableGrant &g : grants) {
        const QString grantee = g.Grantee == u"PUBLIC"_qs ? g.Grantee : QuoteIdentifier(g.Grantee);
        QString s = u"GRANT "_qs + g.Privilege +
                    (g.Column.isEmpty() ? QString() : u" ("_qs + QuoteIdentifier(g.Column) + u')') +
                    u" ON "_qs + on + u" TO "_qs + grantee;
        if (g.Grantable && g.Role) {
            if (withoutOption && !withoutOption->contains(g.Grantee))
                *withoutOption << g.Grantee;
        } else if (g.Grantable) {
            s += u" WITH GRANT OPTION"_qs;
        }
        lines << s << u"/"_qs;
    }
    return lines;
}

} // namespace vn
