#pragma once

// The update object that writes one record of a dataset back to its table
// with generated (or given) lock, update, insert, delete and refresh
// statements, and checks that exactly one row was hit.

#include "access/dbdataset.h"
#include "access/odoraDatabase.h"
#include "access/odoraFields.h"
#include "access/odoraParams.h"
#include "access/odoraStatement.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace vn::access
{

enum TOCILockMode { lmPessimistic, lmOptimistic, lmNone };
enum TOCILockPoint { lpImmediate, lpDeferred };
enum TOCIRefreshMode { rmNone, rmReturning, rmSelect };

// A set of TOCISQLKind, one bit per kind.
using TOCISQLKinds = unsigned;
inline constexpr TOCISQLKinds SQLKindBit(TOCISQLKind kind)
{
    return 1u << unsigned(kind);
}
inline constexpr TOCISQLKinds skAllKinds = 0x3f;
inline constexpr int SQLKindCount = 6;

// Bits of the options of one apply call.
enum TOCIApplyOption : quint8 {
    aoRecord = 1,      // editing or inserting begins or ends
    aoPosted = 2,      // the edit ended with a post
    aoObjectsOnly = 4, // the refresh re-reads only object-valued columns
    aoNewRecord = 8,   // the record has no server row yet
};

// The display name of a kind ("Lock" ... "Refresh").
QString SQLKindName(TOCISQLKind kind);

// What the update object needs of the dataset beyond the row store: its
// fields with their old and new values, its connection and the facts of its
// statement. Datasets of the layer implement it beside TOCIUpdateTarget.
class TOCIUpdateSQLTarget : public TOCIUpdateTarget
{
public:
    virtual db::TDataSet *UpdateDataSet() = 0;
    virtual TOCICustomDatabase *UpdateDatabase() = 0;
    // The layer type and element size of the column behind a field.
    virtual TOCIVarDataType UpdateFieldType(const db::TField *field, int &size) = 0;
    // The table parsed from the dataset's query (may carry an owner).
    virtual QString UpdateTableName() { return {}; }
    // The dataset is a query whose statement is a SELECT.
    virtual bool UpdateIsSelectQuery() { return false; }
    virtual bool UpdateToCommit() { return false; }
    virtual bool UpdateCachedUpdates() { return false; }
    // The LOB, file or cursor handle of a field in the current record; null
    // when the record has none.
    virtual void *UpdateFieldHandle(const db::TField *) { return nullptr; }
    // Points the dataset's LOB variables at the old-value row's locators.
    virtual void UpdatePointLobsAtOldRow() {}
    // The dataset's own parameters (a query's); null for none.
    virtual TOciParams *UpdateQueryParams() { return nullptr; }
};

class TOCIUpdateSQL;
using TOCIUpdateSQLEvent =
    std::function<void(TOCIUpdateSQL *sender, TOCISQLKind kind, bool &useDefault)>;

// Quotes one identifier of generated SQL. With alwaysQuote the name is put in
// double quotes even when it could stay bare (column names are kept exactly
// as the server stores them). The program injects the shared quoting helper;
// the default applies the same rule without reserved words.
using TOCIIdentifierQuoter = std::function<QString(const QString &name, bool alwaysQuote)>;
QString OCIDefaultQuoteIdentifier(const QString &name, bool alwaysQuote);

// Its statements live on the dataset's connection as one of its clients, so
// that closing or freeing the connection frees them first.
class TOCIUpdateSQL : public QObject, public TOCIUpdateObject, public TOCIDatabaseClient
{
public:
    explicit TOCIUpdateSQL(QObject *owner = nullptr);
    ~TOCIUpdateSQL() override;

    // The dataset written for, with the facts the generators need; null when
    // the attached dataset offers none.
    TOCIUpdateSQLTarget *Target() const;

    bool UpdateChangedFields = true;
    TOCISQLKinds AutoBuildKinds = skAllKinds;
    TOCIRefreshMode RefreshMode = rmReturning;
    TOCIIdentifierQuoter QuoteIdentifier = &OCIDefaultQuoteIdentifier;

    TOCILockMode LockMode() const { return m_lockMode; }
    void SetLockMode(TOCILockMode value);
    TOCILockPoint LockPoint() const { return m_lockPoint; }
    void SetLockPoint(TOCILockPoint value);
    QString TableName() const { return m_tableName; }
    void SetTableName(const QString &value);
    void SetUpdateMode(db::TUpdateMode value) override;
    TOCISQLKinds UserSQLKinds() const { return m_userKinds; }

    // The kind's text, generated first when needed.
    QStringList GetSQL(TOCISQLKind kind);
    // Text given from outside: used unchanged and never regenerated.
    void SetSQL(TOCISQLKind kind, const QStringList &lines);
    // The kind's parameter templates as the last generation left them.
    TOciParams &Templates(TOCISQLKind kind) { return *m_kinds[kind].templates; }
    // The kind's statement, prepared with its parameters (null without text).
    TOCIStatement *GetQuery(TOCISQLKind kind);
    // The parameters bound to the kind's statement.
    TOciParams *QueryParams(TOCISQLKind kind) { return m_kinds[kind].params.get(); }

    bool CanApply(TOCISQLKind kind) override;
    bool ApplyKind(TOCISQLKind kind) override;
    void Disconnect() override;
    void Invalidate(TOCISQLKind kind);

    TOCIUpdateSQLEvent OnSQLGenerate, OnApply, OnDisconnect;

    // TOCIDatabaseClient
    void DisconnectFromDatabase() override;
    bool Disconnectable() const override { return true; }
    void DatabaseFreed(TOCICustomDatabase *database) override;

    // The bind name of a field's old ("OLD_") or new ("NEW_") value: cut to
    // 30 characters, ending in "_$" and the field index, when longer.
    static QString PlaceholderName(const QString &prefix, const db::TField *field);

    // Field roles; a descendant may redefine what is updated, compared or
    // re-read.
    virtual bool IsDataField(const db::TField *field);
    virtual bool IsUpdateField(const db::TField *field);
    virtual bool IsWhereField(const db::TField *field);
    virtual bool IsRefreshField(const db::TField *field);
    virtual bool FieldChanged(const db::TField *field);
    virtual bool IsKeyField(const db::TField *field);

protected:
    virtual bool GenerateLockSQL();
    virtual bool GenerateUpdateSQL();
    virtual bool GenerateInsertSQL();
    virtual bool GenerateDeleteSQL();
    virtual bool GenerateRefreshSQL();

private:
    struct Kind {
        QStringList sql;
        std::unique_ptr<TOciParams> templates;
        std::unique_ptr<TOCIStatement> statement;
        std::unique_ptr<TOciParams> params;
        std::vector<std::unique_ptr<TOCIVariable>> columns;
        std::vector<QString> columnNames;
        ub2 stmtType = 0;
    };

    TOCIVarDataType fieldType(const db::TField *field, int *size = nullptr);
    bool isObjectField(const db::TField *field);
    bool isRowIdField(const db::TField *field);
    bool returningAvailable();
    QString table();
    QString column(const db::TField *field);
    // Writes the placeholder for a field and adds its template.
    QString placeholder(TOCISQLKind kind, const QString &prefix, const db::TField *field,
                        TOCIVarType direction);
    QString whereLine(TOCISQLKind kind);
    QString returningLine(TOCISQLKind kind, bool insert);
    std::vector<db::TField *> fields();
    void checkChange();
    void freeStatement(Kind &k);
    bool generate(TOCISQLKind kind);
    void fillParams(TOCISQLKind kind);
    void fillHandles(TOCISQLKind kind);
    // The field and value half a parameter name stands for; null for none.
    db::TField *resolve(const QString &name, bool &oldValue);
    void execute(TOCISQLKind kind);
    void readBack(TOCISQLKind kind);
    void compareLocked(TOCISQLKind kind);
    // Why a statement that compares more than the key found no row: the
    // message says changed when the key still finds it, deleted when it does
    // not, and both when the record has no key to look for.
    QString missingRowMessage();
    // The fields that hold the table's primary key, when the record has no
    // key of its own (a query without ROWID) and the query names one table
    // whose key columns it selects all; empty otherwise.
    std::vector<db::TField *> primaryKeyFields();
    bool hasLobs();
    void unlockTransaction(bool posted);

    void attachTo(TOCICustomDatabase *database);

    std::array<Kind, SQLKindCount> m_kinds;
    TOCICustomDatabase *m_client = nullptr;
    TOCISQLKinds m_userKinds = 0;
    bool m_generating = false;
    bool m_destroying = false;
    TOCILockMode m_lockMode = lmOptimistic;
    TOCILockPoint m_lockPoint = lpDeferred;
    QString m_tableName;
    // What the pending pessimistic lock started: nothing, a savepoint of the
    // connection's transaction manager inside its active transaction, or a
    // transaction of its own.
    enum class LockTransaction { None, Nested, Own };
    LockTransaction m_lockTransaction = LockTransaction::None;
};

} // namespace vn::access
