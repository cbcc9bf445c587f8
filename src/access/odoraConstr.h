#pragma once

// Client-side record and field constraints and field default expressions,
// written in the filter expression language and checked before a record is
// posted; and the provider operations through which a provider reads,
// writes and executes through a dataset.

#include "access/dbdataset.h"
#include "access/dbparams.h"
#include "access/odoraFilter.h"

#include <QString>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vn::access
{

// One record constraint of a dataset.
struct TCheckConstraint {
    QString CustomConstraint;
    QString ImportedConstraint;
    QString ErrorMessage;
    bool FromDictionary = false; // an imported constraint that does not parse is skipped
};
using TCheckConstraints = std::vector<TCheckConstraint>;

enum TOCIConstraintFlag : unsigned { cfRecord = 1, cfField = 2, cfDefault = 4 };

// Messages of the constraint checks.
inline const QString kOCIConstraintMissing = QStringLiteral("内部エラー($161)");
inline const QString kOCIRecordConstraintParse = QStringLiteral("内部エラー($162)");
inline const QString kOCIFieldConstraintParse = QStringLiteral("内部エラー($163)");
inline const QString kOCIDefaultParse = QStringLiteral("内部エラー($164)");
inline const QString kOCIRecordConstraintFailed = QStringLiteral("内部エラー($165)");
inline const QString kOCIFieldConstraintFailed = QStringLiteral("内部エラー($166)");
inline const QString kOCIDefaultFailed = QStringLiteral("内部エラー($167)");
inline const QString kOCIRecordDeleted =
    QStringLiteral("対象レコードが他のユーザーにより削除されています。");

// The compiled constraints and defaults of one dataset. Errors are raised
// as EOCIDBError with the dataset's name as prefix.
class TOCIConstraints
{
public:
    explicit TOCIConstraints(TDataSet *dataSet) : m_dataSet(dataSet) {}
    ~TOCIConstraints();
    TOCIConstraints(const TOCIConstraints &) = delete;
    TOCIConstraints &operator=(const TOCIConstraints &) = delete;

    // The dataset's record constraints.
    TCheckConstraints Constraints;

    // Parses every constraint and default of the dataset and its fields and
    // installs the field validators.
    void Compile();
    // Frees the compiled expressions and restores the fields' validators.
    void Free();
    unsigned Flags() const { return m_flags; }
    int Count() const { return int(m_expressions.size()); }

    // Evaluates the default of every field of one of `kinds` (a bit per
    // TFieldKind: 1 << fkData ...), which stores it into the field.
    void ApplyDefaults(unsigned kinds);
    // A field given: that field's constraints; none: every record and
    // field constraint.
    void CheckConstraints(TField *field = nullptr);

    static QString RecordKey(int index, bool imported);
    static QString FieldKey(const QString &fieldName, const char *suffix);

private:
    void Add(const QString &key, const QString &text, const QString &fieldName,
             TOCIParseOptions options, const QString &parseError, bool optional);
    void CheckOne(const QString &key, bool optional, const QString &failure);
    void CheckField(TField *field);
    [[noreturn]] void Fail(const QString &message) const;

    TDataSet *m_dataSet;
    std::map<QString, std::unique_ptr<TOCIExpression>> m_expressions;
    std::vector<std::pair<TField *, std::function<void(TField *)>>> m_validators;
    unsigned m_flags = 0;
};

inline constexpr unsigned kindBit(vn::db::TFieldKind kind)
{
    return 1u << unsigned(kind);
}

// Gives a dataset class constraints and default expressions: compiled when
// it opens, defaults applied to new records and calculated fields, record
// constraints checked before posting, field constraints when a field
// changes.
template <class Base> class TOCIConstraintHost : public Base
{
public:
    template <class... A>
    explicit TOCIConstraintHost(A &&...args) : Base(std::forward<A>(args)...), m_constraints(this)
    {
    }
    ~TOCIConstraintHost() override { this->Close(); }

    TCheckConstraints &Constraints() { return m_constraints.Constraints; }
    TOCIConstraints &CompiledConstraints() { return m_constraints; }

protected:
    void InternalOpen() override
    {
        Base::InternalOpen();
        // The fields must exist before their constraints can be bound.
        if (this->DefaultFields() && this->Fields().Count() == 0)
            this->CreateFields();
        m_constraints.Compile();
    }
    void InternalClose() override
    {
        m_constraints.Free();
        Base::InternalClose();
    }
    void DoOnNewRecord() override
    {
        m_constraints.ApplyDefaults(kindBit(vn::db::fkData));
        Base::DoOnNewRecord();
    }
    void DoOnCalcFields() override
    {
        m_constraints.ApplyDefaults(kindBit(vn::db::fkCalculated) |
                                    kindBit(vn::db::fkInternalCalc));
        Base::DoOnCalcFields();
    }
    void DoBeforePost() override
    {
        Base::DoBeforePost();
        m_constraints.CheckConstraints(nullptr);
    }

private:
    TOCIConstraints m_constraints;
};

// ---- provider operations --------------------------------------------------------

enum TUpdateKind { ukModify, ukInsert, ukDelete };
// uaReRaise lets an update error go on to the caller unchanged.
enum TOCIUpdateAction { uaFail, uaAbort, uaSkip, uaRetry, uaApplied, uaReRaise };

// A failed change of a provider update, with the server's error code.
class EUpdateError : public vn::db::EDatabaseError
{
public:
    EUpdateError(const QString &message, QString context, int errorCode, int previousError,
                 std::exception_ptr original)
        : EDatabaseError(message), Context(std::move(context)), ErrorCode(errorCode),
          PreviousError(previousError), OriginalException(std::move(original))
    {
    }
    QString Context;
    int ErrorCode;
    int PreviousError;
    std::exception_ptr OriginalException;
};

// The parameter names of an SQL text (":NAME" outside literals and
// comments), each once, in order of first use.
QStringList OCIParseSQLParams(const QString &sql);

// What a provider asks of a dataset. The dataset engine supplies the
// connection side (transactions, statement execution); these methods keep
// the rules between them.
class TOCIProviderSupport
{
public:
    explicit TOCIProviderSupport(TDataSet *dataSet) : m_dataSet(dataSet) {}

    // Connection side, set by the dataset engine.
    std::function<bool()> InTransaction; // throws when there is no connection
    std::function<void()> StartTransaction;
    std::function<void(bool commit)> EndTransaction;
    // Runs a statement with parameters; the rows processed.
    std::function<int(const QString &sql, const vn::db::TParams &params)> ExecuteStatement;
    std::function<QString()> TableName;
    // The first Oracle error code of a server error; nullopt for any other
    // exception.
    std::function<std::optional<int>(const std::exception &)> OracleErrorCode;

    // OnUpdateRecord: the delta as the dataset, the kind, the answer.
    std::function<void(TDataSet *delta, TUpdateKind kind, TOCIUpdateAction &action)> OnUpdateRecord;
    // The update object's statements by kind; empty when it has none.
    QString UpdateSQL[3];

    bool PSInTransaction() const;
    void PSStartTransaction();
    void PSEndTransaction(bool commit);
    int PSExecuteStatement(const QString &sql, const vn::db::TParams &params);
    QString PSGetQuoteChar() const { return QStringLiteral("\""); }
    QString PSGetTableName() const { return TableName ? TableName() : QString(); }
    bool PSIsSQLBased() const { return true; }
    bool PSIsSQLSupported() const { return true; }
    void PSReset();
    // Whether the change was applied.
    bool PSUpdateRecord(TUpdateKind kind, TDataSet *delta);
    // The update error a provider reports for `error` (the exception being
    // handled, passed as `original` too); `previous` is the error before it.
    EUpdateError PSGetUpdateException(const std::exception &error, std::exception_ptr original,
                                      const EUpdateError *previous) const;

private:
    TDataSet *m_dataSet;
};

} // namespace vn::access
