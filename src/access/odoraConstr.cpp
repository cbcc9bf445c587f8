#include "access/odoraConstr.h"

#include "access/dberrors.h"
#include "access/odora.h"
#include "access/odoraFilterValue.h"

namespace vn::access
{

using namespace vn::db;

namespace
{

// Characters that no field name holds: one before the record keys, one
// between a field name and its suffix.
const QChar kRecordMarker = QChar(0x01);
const QChar kFieldMarker = QChar(0x02);

[[noreturn]] void failFor(const TDataSet *dataSet, const QString &message)
{
    if (!dataSet || dataSet->Name.isEmpty())
        OCIDBError(message);
    OCIDBError(dataSet->Name + QStringLiteral(": ") + message);
}

} // namespace

TOCIConstraints::~TOCIConstraints()
{
    Free();
}

QString TOCIConstraints::RecordKey(int index, bool imported)
{
    return kRecordMarker + QLatin1String(imported ? "CI" : "CC") + QString::number(index);
}

QString TOCIConstraints::FieldKey(const QString &fieldName, const char *suffix)
{
    return fieldName + kFieldMarker + QLatin1String(suffix);
}

void TOCIConstraints::Fail(const QString &message) const
{
    failFor(m_dataSet, message);
}

void TOCIConstraints::Add(const QString &key, const QString &text, const QString &fieldName,
                          TOCIParseOptions options, const QString &parseError, bool optional)
{
    if (text.trimmed().isEmpty())
        return;
    std::unique_ptr<TOCIExpression> expr;
    try {
        TOCIExpressionParser parser;
        expr = parser.Parse(m_dataSet, text, fieldName, options, foNoPartialCompare);
    } catch (const vn::db::EDatabaseError &) {
        if (optional)
            return;
        Fail(parseError);
    }
    if (!m_expressions.emplace(key, std::move(expr)).second)
        Fail(QStringLiteral("文字列リストは重複を許しません"));
}

void TOCIConstraints::Compile()
{
    Free();
    try {
        for (int i = 0; i < int(Constraints.size()); ++i) {
            const TCheckConstraint &c = Constraints[size_t(i)];
            if (!c.CustomConstraint.trimmed().isEmpty()) {
                Add(RecordKey(i, false), c.CustomConstraint, QString(), poExpressions | poNatural,
                    kOCIRecordConstraintParse, false);
                m_flags |= cfRecord;
            }
            if (!c.ImportedConstraint.trimmed().isEmpty()) {
                Add(RecordKey(i, true), c.ImportedConstraint, QString(), poExpressions | poNatural,
                    kOCIRecordConstraintParse, c.FromDictionary);
                m_flags |= cfRecord;
            }
        }
        for (int i = 0; i < m_dataSet->Fields().Count(); ++i) {
            TField *field = m_dataSet->Fields()[i];
            bool constrained = false;
            for (const auto &[text, suffix] : {std::pair{field->CustomConstraint, "CC"},
                                               std::pair{field->ImportedConstraint, "CI"}}) {
                if (text.trimmed().isEmpty())
                    continue;
                Add(FieldKey(field->FieldName, suffix), text, field->FieldName,
                    poExpressions | poNatural, kOCIFieldConstraintParse, false);
                m_flags |= cfField;
                constrained = true;
            }
            if (!field->DefaultExpression.trimmed().isEmpty()) {
                Add(FieldKey(field->FieldName, "D"), field->DefaultExpression, field->FieldName,
                    poExpressions | poDefaultExpr | poNatural, kOCIDefaultParse, false);
                m_flags |= cfDefault;
            }
            if (constrained) {
                // The field's constraints come first, then its own validator.
                m_validators.emplace_back(field, field->OnValidate);
                auto previous = field->OnValidate;
                field->OnValidate = [this, previous](TField *f) {
                    CheckField(f);
                    if (previous)
                        previous(f);
                };
            }
        }
    } catch (...) {
        Free();
        throw;
    }
}

void TOCIConstraints::Free()
{
    for (auto &[field, validator] : m_validators)
        field->OnValidate = std::move(validator);
    m_validators.clear();
    m_expressions.clear();
    m_flags = 0;
}

void TOCIConstraints::ApplyDefaults(unsigned kinds)
{
    if (!(m_flags & cfDefault))
        return;
    for (int i = 0; i < m_dataSet->Fields().Count(); ++i) {
        TField *field = m_dataSet->Fields()[i];
        if (!(kinds & kindBit(field->FieldKind)) || field->DefaultExpression.trimmed().isEmpty())
            continue;
        const auto it = m_expressions.find(FieldKey(field->FieldName, "D"));
        if (it == m_expressions.end())
            Fail(kOCIConstraintMissing);
        try {
            it->second->Evaluate();
        } catch (const std::exception &) {
            Fail(kOCIDefaultFailed);
        }
    }
}

void TOCIConstraints::CheckOne(const QString &key, bool optional, const QString &failure)
{
    const auto it = m_expressions.find(key);
    if (it == m_expressions.end()) {
        if (optional)
            return;
        Fail(kOCIConstraintMissing);
    }
    const QVariant v = it->second->Evaluate();
    // Null passes, as in a CHECK constraint of the server.
    if (!filter::IsNull(v) && !VarToBool(v))
        Fail(failure);
}

void TOCIConstraints::CheckField(TField *field)
{
    if (!(m_flags & cfField))
        return;
    if (!field->CustomConstraint.trimmed().isEmpty())
        CheckOne(FieldKey(field->FieldName, "CC"), false, kOCIFieldConstraintFailed);
    CheckOne(FieldKey(field->FieldName, "CI"), true, kOCIFieldConstraintFailed);
}

void TOCIConstraints::CheckConstraints(TField *field)
{
    if (field) {
        CheckField(field);
        return;
    }
    if (m_flags & cfRecord)
        for (int i = 0; i < int(Constraints.size()); ++i) {
            if (!Constraints[size_t(i)].CustomConstraint.trimmed().isEmpty())
                CheckOne(RecordKey(i, false), false, kOCIRecordConstraintFailed);
            CheckOne(RecordKey(i, true), true, kOCIRecordConstraintFailed);
        }
    if (m_flags & cfField)
        for (int i = 0; i < m_dataSet->Fields().Count(); ++i)
            CheckField(m_dataSet->Fields()[i]);
}

// ---- provider -------------------------------------------------------------------

QStringList OCIParseSQLParams(const QString &sql)
{
    QStringList names;
    const qsizetype n = sql.size();
    auto nameChar = [](QChar c) {
        return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$') ||
               c == QLatin1Char('#');
    };
    for (qsizetype i = 0; i < n;) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const qsizetype end = sql.indexOf(c, i + 1);
            i = end < 0 ? n : end + 1;
        } else if (sql.mid(i, 2) == QLatin1String("--")) {
            const qsizetype end = sql.indexOf(QLatin1Char('\n'), i);
            i = end < 0 ? n : end + 1;
        } else if (sql.mid(i, 2) == QLatin1String("/*")) {
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else if (c == QLatin1Char(':') && i + 1 < n) {
            qsizetype j = i + 1;
            QString name;
            if (sql[j] == QLatin1Char('"')) {
                const qsizetype end = sql.indexOf(QLatin1Char('"'), j + 1);
                if (end < 0)
                    break;
                name = sql.mid(j + 1, end - j - 1);
                j = end + 1;
            } else {
                while (j < n && nameChar(sql[j]))
                    ++j;
                name = sql.mid(i + 1, j - i - 1);
            }
            if (!name.isEmpty() &&
                !std::any_of(names.cbegin(), names.cend(), [&](const QString &x) {
                    return x.compare(name, Qt::CaseInsensitive) == 0;
                }))
                names.append(name);
            i = j;
        } else {
            ++i;
        }
    }
    return names;
}

bool TOCIProviderSupport::PSInTransaction() const
{
    if (!InTransaction)
        return false;
    try {
        return InTransaction();
    } catch (const std::exception &) {
        return false;
    }
}

void TOCIProviderSupport::PSStartTransaction()
{
    if (!StartTransaction)
        failFor(m_dataSet, QStringLiteral("内部エラー($154)"));
    StartTransaction();
}

void TOCIProviderSupport::PSEndTransaction(bool commit)
{
    if (!EndTransaction)
        failFor(m_dataSet, QStringLiteral("内部エラー($154)"));
    EndTransaction(commit);
}

int TOCIProviderSupport::PSExecuteStatement(const QString &sql, const TParams &params)
{
    if (!ExecuteStatement)
        failFor(m_dataSet, QStringLiteral("内部エラー($154)"));
    return ExecuteStatement(sql, params);
}

void TOCIProviderSupport::PSReset()
{
    if (!m_dataSet->Active())
        return;
    m_dataSet->DisableControls();
    try {
        m_dataSet->Close();
        m_dataSet->Open();
    } catch (...) {
        m_dataSet->EnableControls();
        throw;
    }
    m_dataSet->EnableControls();
}

bool TOCIProviderSupport::PSUpdateRecord(TUpdateKind kind, TDataSet *delta)
{
    if (OnUpdateRecord) {
        TOCIUpdateAction action = uaFail;
        OnUpdateRecord(delta, kind, action);
        return action == uaApplied;
    }
    const QString &sql = UpdateSQL[kind];
    if (sql.trimmed().isEmpty())
        return false;
    TParams params;
    for (const QString &name : OCIParseSQLParams(sql)) {
        TParam &param = params.CreateParam(ftUnknown, name, ptInput);
        QVariant value;
        if (name.startsWith(QLatin1String("OLD_"), Qt::CaseInsensitive)) {
            if (TField *field = delta->FindField(name.mid(4)))
                value = field->OldValue();
        } else if (TField *field = delta->FindField(name)) {
            value = field->NewValue();
            // An unassigned new value means the field kept its old one.
            if (!value.isValid())
                value = field->OldValue();
        }
        if (TField *field = delta->FindField(
                name.startsWith(QLatin1String("OLD_"), Qt::CaseInsensitive) ? name.mid(4) : name))
            param.DataType = field->DataType();
        param.SetValue(value);
    }
    if (PSExecuteStatement(sql, params) == 0)
        failFor(m_dataSet, kOCIRecordDeleted);
    return true;
}

EUpdateError TOCIProviderSupport::PSGetUpdateException(const std::exception &error,
                                                       std::exception_ptr original,
                                                       const EUpdateError *previous) const
{
    const int previousCode = previous ? previous->ErrorCode : 0;
    const std::optional<int> code = OracleErrorCode ? OracleErrorCode(error) : std::nullopt;
    QString message = QString::fromUtf8(error.what());
    if (const auto *database = dynamic_cast<const vn::db::EDatabaseError *>(&error))
        message = database->message();
    else if (const auto *oci = dynamic_cast<const vn::access::EDatabaseError *>(&error))
        message = oci->message();
    return EUpdateError(message, QString(), code.value_or(0), previousCode, std::move(original));
}

} // namespace vn::access
