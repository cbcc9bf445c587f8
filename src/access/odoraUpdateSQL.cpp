#include "access/odoraUpdateSQL.h"

#include "access/odoraDataSet.h"
#include "access/odoraQuery.h"

#include "access/odoraQuote.h"

#include "access/dberrors.h"
#include "sqlscan/vnsqlscan.h"

#include <QLocale>

#include <mutex>
#include <optional>

namespace vn::access
{

namespace
{

const char *const kMultipleRows = "対象レコードが複数見つかりました。";
const char *const kRowUpdated = "対象レコードが他のユーザーにより更新されています。";
const char *const kRowChangedOrDeleted = "対象レコードが他のユーザーにより更新または削除されています。";
const char *const kRowLocked = "対象レコードが他のユーザーによりロックされています。";
const char *const kRowDeleted = "対象レコードが他のユーザーにより削除されています。";
const char *const kNoWhereColumn = "内部エラー($174)";
const char *const kSettingWhileEditing = "内部エラー($185)";
const char *const kNoText = "内部エラー($201)";
const char *const kNoReadBack = "内部エラー($205)";
const char *const kUpdateSavepoint = "VNINTERNALUPD";

constexpr int kMaxPlaceholder = 30;

QString u8(const char *text)
{
    return QString::fromUtf8(text);
}

// The parts of a possibly owner-qualified name: dots inside double quotes
// do not split.
bool isLongType(TOCIVarDataType t)
{
    return t == otLong || t == otLongRaw;
}

bool isObjectType(TOCIVarDataType t)
{
    return t == otCursor || t == otNestedDataSet || t == otCLOB || t == otBLOB || t == otCFile ||
           t == otBFile;
}

bool isNull(const QVariant &v)
{
    return db::VarIsNull(v) || OCIIsNull(v);
}

// Room for a double's shortest text.
constexpr int kFloatTextSize = 64;

QString shortestText(double value)
{
    return QLocale::c().toString(value, 'g', QLocale::FloatingPointShortest);
}

// A number the program itself sends: the server reads a number's text by
// the session's NLS_NUMERIC_CHARACTERS, which the user may have changed, so
// a value whose text is a NUMBER goes as the NUMBER's own bytes. Any other
// text (Inf, NaN, one the user typed in another form) goes as it is, for
// the server to read or refuse.
void bindNumber(TOciParam &p, const QString &text, TOCIVarDataType textType, int textSize)
{
    if (const std::optional<QByteArray> bytes = OCINumberBytes(text)) {
        p.SetODataType(otRaw);
        p.SetODataSize(kOCINumberSize);
        p.Variable().SetOCIType(SQLT_NUM);
        p.SetValue(*bytes);
        return;
    }
    p.SetODataType(textType);
    p.SetODataSize(textSize);
    p.SetValue(text);
}

} // namespace

QString SQLKindName(TOCISQLKind kind)
{
    static const char *const names[] = {"Lock", "Unlock", "Update", "Insert", "Delete", "Refresh"};
    return QString::fromLatin1(names[kind]);
}

QString OCIDefaultQuoteIdentifier(const QString &name, bool alwaysQuote)
{
    return OCIQuoteIdentifier(name, alwaysQuote, &IsSqlReservedWord);
}

// ---------------------------------------------------------------------------

TOCIUpdateSQL::TOCIUpdateSQL(QObject *owner) : QObject(owner)
{
    for (Kind &k : m_kinds)
        k.templates = std::make_unique<TOciParams>();
    TOCIUpdateObject::SetUpdateMode(db::upWhereKeyOnly);
}

TOCIUpdateSQL::~TOCIUpdateSQL()
{
    m_destroying = true;
    attachTo(nullptr);
}

void TOCIUpdateSQL::attachTo(TOCICustomDatabase *database)
{
    if (database == m_client)
        return;
    for (Kind &k : m_kinds)
        freeStatement(k);
    if (m_client) {
        TOCICustomDatabase *old = m_client;
        m_client = nullptr;
        try {
            old->DetachClient(this);
        } catch (const std::exception &e) {
            OCIHandleException(e);
        }
    }
    if (database) {
        database->AttachClient(this);
        m_client = database;
    }
}

void TOCIUpdateSQL::DisconnectFromDatabase()
{
    for (Kind &k : m_kinds)
        freeStatement(k);
}

void TOCIUpdateSQL::DatabaseFreed(TOCICustomDatabase *database)
{
    if (database != m_client)
        return;
    // Closing the connection freed the statements already.
    for (Kind &k : m_kinds)
        freeStatement(k);
    m_client = nullptr;
}

TOCIUpdateSQLTarget *TOCIUpdateSQL::Target() const
{
    return dynamic_cast<TOCIUpdateSQLTarget *>(DataSet());
}

void TOCIUpdateSQL::checkChange()
{
    if (!DataSet())
        return;
    try {
        CheckDataSet();
    } catch (const std::exception &) {
        OCIDBError(u8(kSettingWhileEditing), this);
    }
    if (TOCIUpdateSQLTarget *t = Target()) {
        if (db::TDataSet *ds = t->UpdateDataSet())
            if (db::IsEditState(ds->State()) && !t->UpdateCachedUpdates())
                OCIDBError(u8(kSettingWhileEditing), this);
    }
}

void TOCIUpdateSQL::SetLockMode(TOCILockMode value)
{
    if (value == m_lockMode)
        return;
    checkChange();
    m_lockMode = value;
    Invalidate(skLock);
    Invalidate(skUnlock);
}

void TOCIUpdateSQL::SetLockPoint(TOCILockPoint value)
{
    if (value == m_lockPoint)
        return;
    checkChange();
    m_lockPoint = value;
    Invalidate(skLock);
    Invalidate(skUnlock);
}

void TOCIUpdateSQL::SetTableName(const QString &value)
{
    if (value == m_tableName)
        return;
    checkChange();
    const QString before = table();
    m_tableName = value;
    if (table() != before)
        for (int k = 0; k < SQLKindCount; ++k)
            Invalidate(TOCISQLKind(k));
}

void TOCIUpdateSQL::SetUpdateMode(db::TUpdateMode value)
{
    if (value == UpdateMode())
        return;
    checkChange();
    TOCIUpdateObject::SetUpdateMode(value);
    for (int k = 0; k < SQLKindCount; ++k)
        Invalidate(TOCISQLKind(k));
}

// --- Field roles -------------------------------------------------------------

TOCIVarDataType TOCIUpdateSQL::fieldType(const db::TField *field, int *size)
{
    int s = field->Size();
    TOCIVarDataType t = otUnknown;
    if (TOCIUpdateSQLTarget *target = Target())
        t = target->UpdateFieldType(field, s);
    else
        t = OCIFieldTypeToVarType(field->DataType());
    // Only texts and bytes take the column's size; numbers, dates and
    // handles keep the element size of their type.
    if (size)
        *size = OCIIsTextLikeType(t) || t == otROWID ? s : 0;
    return t;
}

bool TOCIUpdateSQL::isObjectField(const db::TField *field)
{
    return isObjectType(fieldType(field));
}

bool TOCIUpdateSQL::isRowIdField(const db::TField *field)
{
    return fieldType(field) == otROWID;
}

bool TOCIUpdateSQL::IsDataField(const db::TField *field)
{
    return field->FieldKind == db::fkData && !field->Origin.isEmpty();
}

bool TOCIUpdateSQL::IsUpdateField(const db::TField *field)
{
    return IsDataField(field) && (field->ProviderFlags & db::pfInUpdate);
}

bool TOCIUpdateSQL::IsWhereField(const db::TField *field)
{
    if (!IsDataField(field))
        return false;
    const TOCIVarDataType t = fieldType(field);
    if (isObjectType(t) || isLongType(t))
        return false;
    return field->ProviderFlags & (db::pfInWhere | db::pfInKey);
}

bool TOCIUpdateSQL::IsRefreshField(const db::TField *field)
{
    const bool generated = field->AutoGenerateValue == db::arAutoInc ||
                           (field->AutoGenerateValue == db::arDefault && isNull(field->NewValue()));
    return generated && returningAvailable();
}

bool TOCIUpdateSQL::FieldChanged(const db::TField *field)
{
    const QVariant o = field->OldValue();
    const QVariant n = field->NewValue();
    if (isNull(o) || isNull(n))
        return isNull(o) != isNull(n);
    return !OCIVarEqual(o, n);
}

bool TOCIUpdateSQL::IsKeyField(const db::TField *field)
{
    return field->ProviderFlags & db::pfInKey;
}

bool TOCIUpdateSQL::returningAvailable()
{
    if (RefreshMode != rmReturning)
        return false;
    TOCIUpdateSQLTarget *t = Target();
    TOCICustomDatabase *db = t ? t->UpdateDatabase() : nullptr;
    return db && db->Connected() && db->GetServerVersionNo() >= OCIVersion80;
}

// --- Generation --------------------------------------------------------------

std::vector<db::TField *> TOCIUpdateSQL::fields()
{
    std::vector<db::TField *> out;
    TOCIUpdateSQLTarget *t = Target();
    db::TDataSet *ds = t ? t->UpdateDataSet() : nullptr;
    if (!ds)
        return out;
    for (int i = 0; i < ds->Fields().Count(); ++i)
        out.push_back(ds->Fields()[i]);
    return out;
}

QString TOCIUpdateSQL::table()
{
    QString name = m_tableName;
    if (name.isEmpty())
        if (TOCIUpdateSQLTarget *t = Target())
            name = t->UpdateTableName();
    // The text is SQL as the user's own query (or the caller) wrote it: an
    // owner, a database link, a quoted or lower-case name, an inline view.
    // Quoting it again would name another table.
    return name.trimmed();
}

QString TOCIUpdateSQL::column(const db::TField *field)
{
    return QuoteIdentifier(field->Origin, true);
}

QString TOCIUpdateSQL::PlaceholderName(const QString &prefix, const db::TField *field)
{
    QString name = prefix + field->FieldName;
    if (name.size() > kMaxPlaceholder) {
        const QString index = QString::number(field->Index());
        name = name.left(kMaxPlaceholder - 2 - index.size()) + u"_$"_qs + index;
    }
    return name;
}

QString TOCIUpdateSQL::placeholder(TOCISQLKind kind, const QString &prefix, const db::TField *field,
                                   TOCIVarType direction)
{
    const QString name = PlaceholderName(prefix, field);
    int size = 0;
    TOCIVarDataType type = fieldType(field, &size);
    // A floating value compared with a NUMBER column goes as the decimal of
    // its shortest exact text (fillParams): the binary double may differ
    // from the stored decimal and make an unchanged row look deleted.
    if (type == otFloat && direction == odIn && prefix == u"OLD_") {
        type = otString;
        size = kFloatTextSize;
    }
    TOciParams &templates = *m_kinds[kind].templates;
    if (TOciParam *p = templates.FindParam(name)) {
        if (p->OParamType() != direction)
            p->SetOParamType(odInOut);
    } else {
        templates.AddParam(type, isObjectType(type) ? 0 : size, u':' + name, direction, false,
                           true);
    }
    return u':' + QuoteIdentifier(name, true);
}

namespace
{

// A timestamp column (TIMESTAMP, WITH TIME ZONE, WITH LOCAL TIME ZONE, by
// its column code or its external code) behind a date field: the record
// holds it to the second only, its fraction and zone gone at the fetch.
bool heldToTheSecond(TOCIUpdateSQLTarget *target, const db::TField *field)
{
    auto *dataSet =
        target ? dynamic_cast<TOCIStatementDataSet *>(target->UpdateDataSet()) : nullptr;
    TOCIStatement *statement = nullptr;
    if (dataSet)
        statement = dataSet->ResultHandle() ? dataSet->ResultHandle() : dataSet->Statement();
    if (!statement || field->FieldNo <= 0)
        return false;
    TOCISelectItem item(statement, field->FieldNo);
    item.Describe();
    return OCIIsTimeStampCode(item.Info().dataType);
}

// The row check compares such a column by the fields the record holds, both
// sides printed by the server alike (TO_CHAR prints a timestamp's own date
// and time fields, without its fraction).
QString secondsOf(const QString &operand)
{
    return u"TO_CHAR("_qs + operand + u", 'SYYYY-MM-DD HH24:MI:SS')"_qs;
}

} // namespace

QString TOCIUpdateSQL::whereLine(TOCISQLKind kind)
{
    QStringList terms;
    const db::TUpdateMode mode = UpdateMode();
    for (db::TField *f : fields()) {
        if (!IsWhereField(f))
            continue;
        const bool take = mode == db::upWhereAll ||
                          (mode == db::upWhereChanged && (FieldChanged(f) || IsKeyField(f))) ||
                          (mode == db::upWhereKeyOnly && IsKeyField(f));
        if (!take)
            continue;
        if (isNull(f->OldValue()))
            terms << column(f) + u" IS NULL"_qs;
        else if (fieldType(f) == otDateTime && heldToTheSecond(Target(), f))
            terms << secondsOf(column(f)) + u" = "_qs +
                         secondsOf(placeholder(kind, u"OLD_"_qs, f, odIn));
        else
            terms << column(f) + u" = "_qs + placeholder(kind, u"OLD_"_qs, f, odIn);
    }
    if (terms.isEmpty())
        OCIDBError(u8(kNoWhereColumn), this);
    return u"WHERE "_qs + terms.join(u" AND "_qs);
}

QString TOCIUpdateSQL::returningLine(TOCISQLKind kind, bool insert)
{
    QStringList cols, binds;
    for (db::TField *f : fields()) {
        if (!IsDataField(f))
            continue;
        if (!IsRefreshField(f) && !(insert && isRowIdField(f) && returningAvailable()))
            continue;
        cols << column(f);
        binds << placeholder(kind, u"NEW_"_qs, f, odRet);
    }
    if (cols.isEmpty())
        return {};
    return u"RETURNING "_qs + cols.join(u", "_qs) + u" INTO "_qs + binds.join(u", "_qs);
}

bool TOCIUpdateSQL::GenerateLockSQL()
{
    QStringList cols;
    for (db::TField *f : fields())
        if (IsWhereField(f) || (m_lockMode == lmPessimistic && IsDataField(f) && isObjectField(f)))
            cols << column(f);
    QStringList &sql = m_kinds[skLock].sql;
    const QString where = whereLine(skLock);
    sql << u"SELECT "_qs + (cols.isEmpty() ? u"*"_qs : cols.join(u", "_qs)) + u" FROM "_qs +
               table();
    sql << where;
    if (m_lockMode == lmPessimistic)
        sql << u"FOR UPDATE NOWAIT"_qs;
    return true;
}

bool TOCIUpdateSQL::GenerateUpdateSQL()
{
    QStringList sets;
    for (db::TField *f : fields()) {
        if (!IsUpdateField(f) || isObjectField(f))
            continue;
        if (UpdateChangedFields && !FieldChanged(f))
            continue;
        sets << column(f) + u" = "_qs + placeholder(skUpdate, u"NEW_"_qs, f, odIn);
    }
    if (sets.isEmpty())
        return false;
    QStringList &sql = m_kinds[skUpdate].sql;
    sql << u"UPDATE "_qs + table();
    sql << u"SET "_qs + sets.join(u", "_qs);
    sql << whereLine(skUpdate);
    const QString returning = returningLine(skUpdate, false);
    if (!returning.isEmpty())
        sql << returning;
    return true;
}

bool TOCIUpdateSQL::GenerateInsertSQL()
{
    QStringList cols, values;
    db::TField *fallback = nullptr;
    for (db::TField *f : fields()) {
        if (!IsUpdateField(f))
            continue;
        if (!fallback && !f->Required)
            fallback = f;
        const TOCIVarDataType t = fieldType(f);
        if (!isObjectType(t) && UpdateChangedFields && isNull(f->NewValue()))
            continue;
        cols << column(f);
        if (t == otCLOB || t == otCFile)
            values << u"EMPTY_CLOB()"_qs;
        else if (t == otBLOB || t == otBFile)
            values << u"EMPTY_BLOB()"_qs;
        else
            values << placeholder(skInsert, u"NEW_"_qs, f, odIn);
    }
    QStringList &sql = m_kinds[skInsert].sql;
    const bool taken = !cols.isEmpty();
    // Without any column to name, "INSERT INTO t" alone would only fail on
    // the server; nothing is written and the caller refuses the insert.
    if (!taken && !fallback)
        return false;
    sql << u"INSERT INTO "_qs + table();
    if (!taken) {
        cols << column(fallback);
        values << u"NULL"_qs;
    }
    sql << u"("_qs + cols.join(u", "_qs) + u")"_qs;
    sql << u"VALUES ("_qs + values.join(u", "_qs) + u")"_qs;
    const QString returning = returningLine(skInsert, true);
    if (!returning.isEmpty())
        sql << returning;
    return taken;
}

bool TOCIUpdateSQL::GenerateDeleteSQL()
{
    QStringList &sql = m_kinds[skDelete].sql;
    const QString where = whereLine(skDelete);
    sql << u"DELETE FROM "_qs + table();
    sql << where;
    return true;
}

bool TOCIUpdateSQL::GenerateRefreshSQL()
{
    const bool objectsOnly = ApplyOptions() & aoObjectsOnly;
    QStringList cols, binds;
    for (db::TField *f : fields()) {
        if (!IsDataField(f) || (objectsOnly && !isObjectField(f)))
            continue;
        cols << column(f);
        binds << placeholder(skRefresh, u"NEW_"_qs, f, odInOut);
    }
    QStringList &sql = m_kinds[skRefresh].sql;
    const QString where = whereLine(skRefresh);
    if (cols.isEmpty()) {
        sql << u"SELECT * FROM "_qs + table();
        sql << where;
    } else {
        // The placeholders are quoted here as everywhere else: a bare one
        // fails for a field name that needs quotes.
        sql << u"BEGIN"_qs;
        sql << u"SELECT "_qs + cols.join(u", "_qs) + u" INTO "_qs + binds.join(u", "_qs);
        sql << u"FROM "_qs + table();
        sql << where;
        sql << u";"_qs;
        sql << u"END;"_qs;
    }
    return true;
}

bool TOCIUpdateSQL::generate(TOCISQLKind kind)
{
    switch (kind) {
    case skLock:
        return GenerateLockSQL();
    case skUpdate:
        return GenerateUpdateSQL();
    case skInsert:
        return GenerateInsertSQL();
    case skDelete:
        return GenerateDeleteSQL();
    case skRefresh:
        return GenerateRefreshSQL();
    case skUnlock:
        break;
    }
    return false;
}

QStringList TOCIUpdateSQL::GetSQL(TOCISQLKind kind)
{
    Kind &k = m_kinds[kind];
    if (k.sql.isEmpty() && (AutoBuildKinds & SQLKindBit(kind)) &&
        !(m_userKinds & SQLKindBit(kind))) {
        m_generating = true;
        struct Reset {
            bool &flag;
            ~Reset() { flag = false; }
        } reset{m_generating};
        k.sql.clear();
        k.templates->Clear();
        bool useDefault = true;
        if (OnSQLGenerate)
            OnSQLGenerate(this, kind, useDefault);
        bool produced = !useDefault;
        bool generated = false;
        if (useDefault) {
            TOCIUpdateSQLTarget *t = Target();
            if (t && t->UpdateIsSelectQuery()) {
                generated = true;
                try {
                    produced = generate(kind);
                } catch (...) {
                    k.sql.clear();
                    k.templates->Clear();
                    throw;
                }
            }
        }
        // An insert with nothing to write would leave a record the server
        // never received: refused rather than skipped.
        if ((produced || (generated && kind == skInsert)) && k.sql.isEmpty())
            OCIDBError(u8(kNoText), this);
    }
    return k.sql;
}

void TOCIUpdateSQL::SetSQL(TOCISQLKind kind, const QStringList &lines)
{
    m_kinds[kind].sql = lines;
    if (!m_generating) {
        m_userKinds |= SQLKindBit(kind);
        m_kinds[kind].templates->Clear();
        Invalidate(kind);
    }
}

void TOCIUpdateSQL::freeStatement(Kind &k)
{
    if (k.statement && k.params)
        k.params->Bind(k.statement.get(), false);
    k.columns.clear();
    k.columnNames.clear();
    k.params.reset();
    k.statement.reset();
    k.stmtType = 0;
}

void TOCIUpdateSQL::Invalidate(TOCISQLKind kind)
{
    if (OnDisconnect) {
        bool useDefault = true;
        OnDisconnect(this, kind, useDefault);
        if (!useDefault)
            return;
    }
    Kind &k = m_kinds[kind];
    if (!(m_userKinds & SQLKindBit(kind))) {
        k.sql.clear();
        k.templates->Clear();
    }
    freeStatement(k);
}

void TOCIUpdateSQL::Disconnect()
{
    if (m_destroying)
        return;
    for (int k = 0; k < SQLKindCount; ++k)
        Invalidate(TOCISQLKind(k));
}

namespace
{

// The bind names of a statement text in order of appearance, each once:
// ":name" or ':"name"', outside literals (q-quotes too), quoted identifiers
// and comments.
QStringList placeholdersOf(const QString &text, std::vector<bool> &quoted)
{
    QStringList names;
    const qsizetype n = text.size();
    const QList<sqlscan::TPiece> pieces = sqlscan::Pieces(text);
    for (qsizetype k = 0; k < pieces.size(); ++k) {
        const sqlscan::TPiece &p = pieces[k];
        if (p.kind != sqlscan::TPieceKind::Code)
            continue;
        for (qsizetype i = p.start; i < p.end; ++i) {
            if (text.at(i) != u':' || i + 1 >= n)
                continue;
            QString name;
            bool q = false;
            qsizetype j = i + 1;
            if (j == p.end) {
                // ':"name"': the quoted name is the next piece.
                if (k + 1 >= pieces.size() || pieces[k + 1].kind != sqlscan::TPieceKind::QuotedName ||
                    text.at(pieces[k + 1].end - 1) != u'"' || pieces[k + 1].end - pieces[k + 1].start < 2)
                    break;
                name = text.mid(j + 1, pieces[k + 1].end - j - 2);
                q = true;
            } else {
                while (j < p.end && (text.at(j).isLetterOrNumber() || text.at(j) == u'_' ||
                                     text.at(j) == u'$' || text.at(j) == u'#'))
                    name += text.at(j++);
                i = j - 1;
            }
            if (!name.isEmpty() && !(name.at(0).isDigit() && !q)) {
                bool seen = false;
                for (const QString &s : names)
                    seen = seen || s.compare(name, Qt::CaseInsensitive) == 0;
                if (!seen) {
                    names << name;
                    quoted.push_back(q);
                }
            }
        }
    }
    return names;
}

} // namespace

TOCIStatement *TOCIUpdateSQL::GetQuery(TOCISQLKind kind)
{
    Kind &k = m_kinds[kind];
    TOCIUpdateSQLTarget *t = Target();
    TOCICustomDatabase *db = t ? t->UpdateDatabase() : nullptr;
    if (k.statement)
        return k.statement.get();
    const QStringList sql = GetSQL(kind);
    if (sql.isEmpty() || !db)
        return nullptr;
    attachTo(db);
    db->CheckConnected();
    const QString text = sql.join(u'\n');
    auto statement = std::make_unique<TOCIStatement>(db->Environment());
    statement->OwningComponent = this;
    statement->Prepare(text);
    auto params = std::make_unique<TOciParams>();
    std::vector<bool> quoted;
    const QStringList names = placeholdersOf(text, quoted);
    for (int i = 0; i < names.size(); ++i) {
        if (TOciParam *tpl = k.templates->FindParam(names[i])) {
            TOciParam *p = params->AddParam(tpl->ODataType(), tpl->ODataSize(), tpl->OName(),
                                            tpl->OParamType(), false, tpl->IsCaseSensitive());
            Q_UNUSED(p);
            continue;
        }
        // Text given from outside: a parameter the dataset also has takes
        // its type from there; others take the field's type when fillParams
        // finds one.
        TOciParam *p = params->Add();
        p->SetName(quoted[size_t(i)] ? names[i] : names[i].toUpper());
        p->SetIsCaseSensitive(quoted[size_t(i)]);
        p->SetOParamType(odUnknown);
        if (TOciParams *qp = t->UpdateQueryParams())
            if (TOciParam *src = qp->FindParam(names[i])) {
                p->SetODataType(src->ODataType());
                p->SetODataSize(src->ODataSize());
                p->SetOParamType(src->OParamType());
                continue;
            }
        bool oldValue = false;
        if (names[i].compare(u"VN_SAVE"_qs, Qt::CaseInsensitive) == 0) {
            p->SetODataType(otInteger);
        } else if (db::TField *f = resolve(names[i], oldValue)) {
            int size = 0;
            const TOCIVarDataType type = fieldType(f, &size);
            p->SetODataType(type);
            if (!isObjectType(type) && size > 0)
                p->SetODataSize(size);
        } else {
            p->SetODataType(otString);
        }
    }
    k.stmtType = statement->StmtType();
    k.statement = std::move(statement);
    k.params = std::move(params);
    return k.statement.get();
}

db::TField *TOCIUpdateSQL::resolve(const QString &name, bool &oldValue)
{
    oldValue = false;
    const std::vector<db::TField *> all = fields();
    // The exact names this object generates come first, so that a name
    // that merely contains "_$" is never read as another field's.
    for (db::TField *f : all) {
        if (PlaceholderName(u"OLD_"_qs, f).compare(name, Qt::CaseInsensitive) == 0) {
            oldValue = true;
            return f;
        }
        if (PlaceholderName(u"NEW_"_qs, f).compare(name, Qt::CaseInsensitive) == 0)
            return f;
    }
    QString rest = name;
    if (rest.startsWith(u"OLD_"_qs, Qt::CaseInsensitive)) {
        oldValue = true;
        rest = rest.mid(4);
    } else if (rest.startsWith(u"NEW_"_qs, Qt::CaseInsensitive)) {
        rest = rest.mid(4);
    }
    for (db::TField *f : all)
        if (f->FieldName.compare(rest, Qt::CaseInsensitive) == 0)
            return f;
    return nullptr;
}

void TOCIUpdateSQL::fillParams(TOCISQLKind kind)
{
    Kind &k = m_kinds[kind];
    TOCIUpdateSQLTarget *t = Target();
    TOciParams *queryParams = t->UpdateQueryParams();
    for (int i = 0; i < k.params->Count(); ++i) {
        TOciParam &p = *k.params->Items(i);
        if (p.OParamType() == odOut)
            continue;
        if (p.OParamType() == odUnknown)
            p.SetOParamType(odIn);
        if (p.Name().compare(u"VN_SAVE"_qs, Qt::CaseInsensitive) == 0) {
            p.SetValue(int((ApplyOptions() & aoPosted) ? 1 : 0));
            continue;
        }
        if (queryParams)
            if (TOciParam *src = queryParams->FindParam(p.Name())) {
                p.SetValue(src->Value());
                continue;
            }
        bool oldValue = false;
        db::TField *f = resolve(p.Name(), oldValue);
        if (!f)
            continue;
        const TOCIVarType dir = p.OParamType();
        // Handles go in once the parameters are bound (fillHandles).
        if ((dir == odInOut || dir == odRet) && isObjectType(p.ODataType()))
            continue;
        if (dir == odRet)
            continue;
        // The dataset gives an unset new value as NULL, so the new value is
        // taken as it stands: falling back to the old one would write the
        // old value over a field the user cleared.
        const QVariant value = oldValue ? f->OldValue() : f->NewValue();
        int size = 0;
        const TOCIVarDataType type = fieldType(f, &size);
        if (isNull(value)) {
            p.SetValue(OCINullVariant());
        } else if (dir == odIn && type == otNumber) {
            bindNumber(p, value.toString(), otNumber, size);
        } else if (dir == odIn && type == otFloat && oldValue) {
            bindNumber(p, shortestText(value.toDouble()), otString, kFloatTextSize);
        } else {
            p.SetValue(value);
        }
    }
}

void TOCIUpdateSQL::fillHandles(TOCISQLKind kind)
{
    Kind &k = m_kinds[kind];
    TOCIUpdateSQLTarget *t = Target();
    for (int i = 0; i < k.params->Count(); ++i) {
        TOciParam &p = *k.params->Items(i);
        const TOCIVarType dir = p.OParamType();
        if ((dir != odInOut && dir != odRet) || !isObjectType(p.ODataType()))
            continue;
        bool oldValue = false;
        if (db::TField *f = resolve(p.Name(), oldValue))
            if (void *handle = t->UpdateFieldHandle(f))
                p.Variable().SetDataExternal(0, handle);
    }
}

bool TOCIUpdateSQL::hasLobs()
{
    for (db::TField *f : fields()) {
        const TOCIVarDataType type = fieldType(f);
        if (OCIIsLobType(type) || type == otCFile || type == otBFile)
            return true;
    }
    return false;
}

void TOCIUpdateSQL::execute(TOCISQLKind kind)
{
    Kind &k = m_kinds[kind];
    if (!k.statement)
        return;
    TOCIUpdateSQLTarget *t = Target();
    TOCICustomDatabase *db = t->UpdateDatabase();
    std::lock_guard lock(db->Lock());
    TOCIStatement &st = *k.statement;
    int count = 0;
    bool savepoint = false;
    bool counted = true;
    try {
        k.params->Bind(&st, true);
        fillHandles(kind);
        switch (k.stmtType) {
        case OCI_STMT_SELECT: {
            if (k.columns.empty()) {
                st.Describe(db->Service());
                const int n = int(st.ParamCount());
                for (int i = 0; i < n; ++i) {
                    TOCISelectItem item(&st, i + 1);
                    item.Describe();
                    auto v = std::make_unique<TOCIVariable>(&st);
                    v->SetVarType(odDefine);
                    v->SetDataType(item.GetDataType());
                    v->SetDataSize(OCIClientTextSize(item.GetDataType(), item.GetDataSize()));
                    v->SetArrayLen(2);
                    v->Position = i + 1;
                    v->Bind();
                    k.columnNames.push_back(item.Name());
                    k.columns.push_back(std::move(v));
                }
            }
            // Two rows are enough to tell one from many.
            st.Execute(db->Service(), 2, 0, false);
            count = st.RowsProcessed;
            break;
        }
        case OCI_STMT_UPDATE:
        case OCI_STMT_DELETE:
        case OCI_STMT_INSERT:
            db->ExecSQL(u"SAVEPOINT "_qs + u8(kUpdateSavepoint));
            savepoint = true;
            st.Execute(db->Service(), 1, 0, false);
            count = st.RowsProcessed;
            break;
        default:
            st.Execute(db->Service(), 1, 0, false);
            counted = false;
            break;
        }
    } catch (const EOCINativeError &e) {
        if (e.ErrorCount() && e.GetErrors(0).ErrorCode == 54)
            OCIDBError(u8(kRowLocked), this);
        throw;
    }
    if (counted && count < 1) {
        const bool comparedMore = UpdateMode() != db::upWhereKeyOnly &&
                                  (kind == skUpdate || kind == skDelete || kind == skLock);
        OCIDBError(comparedMore ? missingRowMessage() : u8(kRowDeleted), this);
    }
    if (counted && count > 1) {
        if (savepoint)
            db->ExecSQL(u"ROLLBACK TO "_qs + u8(kUpdateSavepoint));
        OCIDBError(u8(kMultipleRows), this);
    }
    if (kind == skLock && k.stmtType == OCI_STMT_SELECT)
        compareLocked(kind);
    if (savepoint && t->UpdateToCommit())
        db->ExecSQL(u"COMMIT"_qs);
}

namespace
{

// The owner (empty: none written) and name of the one table a query's text
// names, as the dictionary stores them; nothing for a database link, an
// inline view or anything else that is no plain name.
std::optional<std::pair<QString, QString>> updateTableNameParts(const QString &text)
{
    QStringList parts;
    qsizetype i = 0;
    const qsizetype n = text.size();
    for (;;) {
        if (i < n && text[i] == u'"') {
            const qsizetype end = text.indexOf(u'"', i + 1);
            if (end < 0 || end == i + 1)
                return std::nullopt;
            parts << text.mid(i + 1, end - i - 1);
            i = end + 1;
        } else {
            const qsizetype from = i;
            while (i < n && sqlscan::isNameChar(text[i]))
                ++i;
            if (i == from)
                return std::nullopt;
            parts << sqlscan::asciiUpper(QStringView(text).sliced(from, i - from));
        }
        if (i == n)
            break;
        if (text[i] != u'.')
            return std::nullopt;
        ++i;
    }
    if (parts.size() > 2)
        return std::nullopt;
    return parts.size() == 2 ? std::pair{parts[0], parts[1]} : std::pair{QString(), parts[0]};
}

} // namespace

std::vector<db::TField *> TOCIUpdateSQL::primaryKeyFields()
{
    const std::optional<std::pair<QString, QString>> name = updateTableNameParts(table());
    TOCICustomDatabase *db = Target()->UpdateDatabase();
    if (!name || !db)
        return {};
    QStringList columns;
    try {
        TOCIQuery q;
        q.SetDatabaseName(db->DatabaseName());
        q.SetSQLText(u"SELECT C.COLUMN_NAME FROM ALL_CONSTRAINTS K, ALL_CONS_COLUMNS C "
                     "WHERE K.OWNER = NVL(:OWNER, SYS_CONTEXT('USERENV', 'CURRENT_SCHEMA')) "
                     "AND K.TABLE_NAME = :NAME AND K.CONSTRAINT_TYPE = 'P' AND C.OWNER = K.OWNER "
                     "AND C.CONSTRAINT_NAME = K.CONSTRAINT_NAME AND C.TABLE_NAME = K.TABLE_NAME "
                     "ORDER BY C.POSITION"_qs);
        q.ParamByName(u"OWNER"_qs)->SetAsString(name->first);
        q.ParamByName(u"NAME"_qs)->SetAsString(name->second);
        q.Open();
        for (; !q.Eof(); q.Next())
            columns << q.Fields()[0]->AsString();
        q.Close();
    } catch (const std::exception &) {
        return {};
    }
    std::vector<db::TField *> keys;
    for (const QString &c : columns) {
        db::TField *found = nullptr;
        for (db::TField *f : fields())
            if (f->Origin == c && IsDataField(f) && !f->IsBlob())
                found = f;
        if (!found)
            return {};
        keys.push_back(found);
    }
    return keys;
}

QString TOCIUpdateSQL::missingRowMessage()
{
    TOCICustomDatabase *db = Target()->UpdateDatabase();
    std::vector<db::TField *> keys;
    for (db::TField *f : fields())
        if (IsWhereField(f) && IsKeyField(f))
            keys.push_back(f);
    // A query without ROWID still finds its row by the table's primary key.
    if (keys.empty())
        keys = primaryKeyFields();
    TOciParams params;
    QStringList terms;
    for (db::TField *f : keys) {
        const QVariant old = f->OldValue();
        if (isNull(old)) {
            terms << column(f) + u" IS NULL"_qs;
            continue;
        }
        int size = 0;
        const TOCIVarDataType type = fieldType(f, &size);
        const QString name = u"K"_qs + QString::number(terms.size());
        TOciParam *p =
            params.AddParam(type, isObjectType(type) ? 0 : size, u':' + name, odIn, false, true);
        if (type == otNumber)
            bindNumber(*p, old.toString(), otNumber, size);
        else if (type == otFloat)
            bindNumber(*p, shortestText(old.toDouble()), otString, kFloatTextSize);
        else
            p->SetValue(old);
        terms << column(f) + u" = :"_qs + name;
    }
    if (terms.isEmpty())
        return u8(kRowChangedOrDeleted);
    try {
        TOCIStatement st(db->Environment());
        st.OwningComponent = this;
        st.Prepare(u"SELECT 1 FROM "_qs + table() + u" WHERE "_qs + terms.join(u" AND "_qs));
        params.Bind(&st, true);
        TOCIVariable one(&st);
        one.SetVarType(odDefine);
        one.SetDataType(otInteger);
        one.Position = 1;
        one.Bind();
        st.Execute(db->Service(), 1, 0, false);
        return u8(st.RowsProcessed > 0 ? kRowUpdated : kRowDeleted);
    } catch (const std::exception &) {
        // Unreadable by its key: either may be true.
        return u8(kRowChangedOrDeleted);
    }
}

void TOCIUpdateSQL::compareLocked(TOCISQLKind kind)
{
    Kind &k = m_kinds[kind];
    db::TDataSet *ds = Target()->UpdateDataSet();
    for (size_t i = 0; i < k.columns.size(); ++i) {
        db::TField *f = ds->FindField(k.columnNames[i]);
        if (!f || !IsDataField(f))
            continue;
        const TOCIVarDataType type = k.columns[i]->DataType();
        if (isLongType(type) || isObjectType(type))
            continue;
        const QVariant selected = k.columns[i]->GetValue(0, vfRecord);
        const QVariant old = f->OldValue();
        bool same = isNull(selected) == isNull(old);
        if (same && !isNull(old))
            same = OCIVarEqual(f->ConvertValue(selected), old);
        if (!same) {
            Apply(skUnlock, 0);
            OCIDBError(u8(kRowUpdated), this);
        }
    }
}

void TOCIUpdateSQL::readBack(TOCISQLKind kind)
{
    Kind &k = m_kinds[kind];
    if (!k.statement)
        return;
    db::TDataSet *ds = Target()->UpdateDataSet();
    switch (k.stmtType) {
    case OCI_STMT_SELECT:
        for (size_t i = 0; i < k.columns.size(); ++i) {
            db::TField *f = ds->FindField(k.columnNames[i]);
            if (f && !isObjectField(f))
                f->SetNewValue(k.columns[i]->GetValue(0, vfRecord));
        }
        break;
    case OCI_STMT_UPDATE:
    case OCI_STMT_DELETE:
    case OCI_STMT_INSERT:
    case OCI_STMT_BEGIN:
    case OCI_STMT_DECLARE:
        for (int i = 0; i < k.params->Count(); ++i) {
            TOciParam &p = *k.params->Items(i);
            const TOCIVarType dir = p.OParamType();
            if ((dir != odOut && dir != odInOut && dir != odRet) || isObjectType(p.ODataType()))
                continue;
            bool oldValue = false;
            db::TField *f = resolve(p.Name(), oldValue);
            if (f && !oldValue) {
                const QVariant v = p.Variable().GetValue(0, vfRecord);
                f->SetNewValue(isNull(v) ? QVariant() : v);
            }
        }
        break;
    default:
        OCIDBError(u8(kNoReadBack), this);
    }
}

// --- Applying ----------------------------------------------------------------

bool TOCIUpdateSQL::CanApply(TOCISQLKind kind)
{
    TOCIUpdateSQLTarget *t = Target();
    const bool listed = (AutoBuildKinds | m_userKinds) & SQLKindBit(kind);
    bool hasText;
    if (OnSQLGenerate)
        hasText = listed;
    else if (t && t->UpdateIsSelectQuery())
        hasText = listed;
    else
        hasText = m_userKinds & SQLKindBit(kind);
    if (!hasText || !t || !t->UpdateDatabase())
        return false;
    const bool record = ApplyOptions() & aoRecord;
    if (kind == skUnlock)
        return m_lockMode != lmNone && !t->UpdateCachedUpdates();
    if (kind == skLock && record)
        return m_lockMode != lmNone && m_lockPoint == lpImmediate;
    if (kind == skLock)
        return m_lockMode == lmPessimistic && m_lockPoint == lpDeferred;
    return true;
}

void TOCIUpdateSQL::unlockTransaction(bool posted)
{
    TOCICustomDatabase *db = Target()->UpdateDatabase();
    const LockTransaction held = m_lockTransaction;
    m_lockTransaction = LockTransaction::None;
    if (held == LockTransaction::None)
        return;
    // Inside an active transaction the manager's own savepoint bounds both:
    // a commit keeps the work for the outer transaction and a rollback
    // undoes the lock alone, not what the connection's other windows did
    // before it.
    if (posted)
        db->Commit();
    else
        db->Rollback();
}

bool TOCIUpdateSQL::ApplyKind(TOCISQLKind kind)
{
    if (OnApply) {
        bool useDefault = true;
        OnApply(this, kind, useDefault);
        if (!useDefault)
            return false;
    }
    TOCIUpdateSQLTarget *t = Target();
    TOCICustomDatabase *db = t->UpdateDatabase();
    const quint8 options = ApplyOptions();
    const bool user = m_userKinds & SQLKindBit(kind);
    db->BeginBusy();
    struct Busy {
        TOCICustomDatabase *db;
        ~Busy() { db->EndBusy(); }
    } busy{db};

    if (kind == skLock && m_lockMode == lmPessimistic &&
        !(t->UpdateCachedUpdates() && db->GetInTransaction())) {
        const bool wasActive = db->GetInTransaction();
        try {
            db->StartTransaction();
        } catch (const EOCINativeError &e) {
            // Nothing is held yet; a server that makes the savepoint wait
            // for another session's lock reports it as that lock.
            if (e.ErrorCount() &&
                (e.GetErrors(0).ErrorCode == 54 || e.GetErrors(0).ErrorCode == 4021))
                OCIDBError(u8(kRowLocked), this);
            throw;
        }
        m_lockTransaction = wasActive ? LockTransaction::Nested : LockTransaction::Own;
    }
    const bool run =
        !(kind == skUnlock && !user) && !(kind == skLock && (options & aoNewRecord) && !user);
    if (run) {
        const db::TUpdateMode mode = UpdateMode();
        if ((UpdateChangedFields && (kind == skUpdate || kind == skInsert)) ||
            (mode == db::upWhereChanged && kind == skUpdate) ||
            (mode != db::upWhereKeyOnly &&
             (kind == skLock || kind == skUpdate || kind == skDelete || kind == skRefresh)))
            Invalidate(kind);
        if (kind == skRefresh && hasLobs())
            t->UpdatePointLobsAtOldRow();
        GetSQL(kind);
        if (GetQuery(kind)) {
            fillParams(kind);
            try {
                execute(kind);
            } catch (...) {
                // A lock that failed holds nothing: its transaction step is
                // undone at once.
                if (kind == skLock) {
                    try {
                        unlockTransaction(false);
                    } catch (...) {
                    }
                }
                throw;
            }
        }
        if (kind == skUpdate || kind == skInsert) {
            if (RefreshMode == rmSelect ||
                (RefreshMode == rmReturning && db->GetServerVersionNo() < OCIVersion80))
                Apply(skRefresh, 0);
            else
                readBack(kind);
        } else if (kind == skRefresh) {
            readBack(kind);
        }
    }
    if (kind == skUnlock && m_lockMode == lmPessimistic && !t->UpdateCachedUpdates()) {
        unlockTransaction(options & aoPosted);
        if (hasLobs() && !(options & aoNewRecord))
            Apply(skRefresh, quint8(options | aoObjectsOnly));
    }
    if (hasLobs())
        Invalidate(kind);
    return true;
}

} // namespace vn::access
