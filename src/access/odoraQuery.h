#pragma once

// The query components: SQL text with parameter markers, SELECT results,
// statements that return no rows, REF CURSOR results of PL/SQL blocks, and
// the program's own query with its defaults and SQL clean-up.

#include "access/dblink.h"
#include "access/odoraDataSet.h"
#include "access/odoraParams.h"
#include "access/odoraSQLText.h"

#include <QStringList>

#include <map>
#include <memory>

namespace vn::access
{

// What one walk over a SQL text finds.
struct TOCISQLScan {
    QString processed;   // the text with every CR made a blank
    QString tableName;   // the text after the first FROM
    int orderByPos = -1; // 1-based position of the first ORDER keyword
};

// Walks the text once; with createParams every parameter marker adds a
// parameter to params (with byName only the first of each name).
TOCISQLScan OCIScanSQL(TOciParams *params, const QString &text, bool createParams, bool byName);

class TOCICustomQuery;
class TOCINestedDataSet;

// The link from a query to its master's data source: the query follows the
// master's current record, re-opened with the master's values as its
// parameters.
class TOCIQueryDataLink : public db::TDetailDataLink
{
public:
    explicit TOCIQueryDataLink(TOCICustomQuery *query);
    TOCICustomQuery *Query() const { return m_query; }

protected:
    void ActiveChanged() override;
    void RecordChanged(db::TField *field) override;
    void CheckBrowseMode() override;

private:
    TOCICustomQuery *m_query;
};

class TOCICustomQuery : public TOCIStatementDataSet, public TOciParamsOwner
{
public:
    TOCICustomQuery();
    ~TOCICustomQuery() override;

    QStringList SQL() const { return m_sql; }
    void SetSQL(const QStringList &lines);
    void SetSQLText(const QString &text);
    TOciParams &Params() { return *m_params; }
    TOCIParamBindMode ParamBindMode() const { return m_params->ParamBindMode; }
    void SetParamBindMode(TOCIParamBindMode mode);
    bool ParamCheck = true;
    QString ProcessedSQL() const { return m_processedSQL; }
    QString TableName() const { return m_tableName; }
    int OrderByPos() const { return m_orderByPos; }
    db::TUpdateMode UpdateMode() const;
    void SetUpdateMode(db::TUpdateMode mode);
    TOCIUpdateSQL &OwnUpdateSQL() { return *m_ownUpdate; }

    bool ExecSQL(int times = 0, int offset = 0) { return Execute(times, offset); }
    TOciParam *FindParam(const QString &name) const { return m_params->FindParam(name); }
    TOciParam *ParamByName(const QString &name) const { return m_params->ParamByName(name); }
    TOCIUpdateObject *GetUpdateObject() const override;
    // Master-detail: parameters without a value of their own follow the
    // fields of the same names in the master's current record.
    db::TDataSource *DataSource() const override;
    void SetDataSource(db::TDataSource *source);
    // The count query over the text (without its ORDER BY).
    int CountRecordsExact() override;
    // Master fields and this query's own fields of the parameters that
    // follow the master.
    void GetDetailLinkFields(QList<db::TField *> &master, QList<db::TField *> &detail) const;
    // Scans a text for parameter markers (one parameter per name).
    static void ParseParams(TOciParams &params, const QString &text);
    // While loading, the values set here go to the same-named parameters of
    // the text once Loaded has scanned it.
    virtual void SetParams(TOciParams &params);
    void Loaded() override;

    // Nested datasets reading this query's cursor parameters, by key (the
    // parameter name, or under pbByNumber its index as text).
    QString ParamKey(int index) const;
    TOciParam *ParamOfKey(const QString &key) const;
    TOCINestedDataSet *NestedDataSetOf(const QString &key) const;
    // True while the query executes for its nested datasets or opens them:
    // they take their cursors without running it again.
    bool NestedBusy() const { return m_nestedBusy; }

    // Provider operations: the parameters as a provider sees them, new
    // parameter values (closing the query), new text and execution.
    std::unique_ptr<db::TParams> PSGetParams() const;
    void PSSetParams(const db::TParams &params);
    void PSSetCommandText(const QString &text);
    bool PSExecute() { return Execute(0, 0); }

    // TOciParamsOwner
    QString ownerName() const override { return Name; }
    QVariant booleanValue(bool value) const override;

    // TOCIUpdateSQLTarget
    QString UpdateTableName() override { return m_tableName; }
    bool UpdateIsSelectQuery() override { return GetStatementType() == 1; }
    TOciParams *UpdateQueryParams() override { return m_params.get(); }

protected:
    void InternalPrepare() override;
    void InternalUnprepare() override;
    void BindParams(bool executeBlock) override;
    void UnbindParams() override;
    QString GetSQLText() override { return m_sql.join(u'\n'); }
    void SQLChanged();
    void SetNestedActive(bool value) override;

private:
    friend class TOCIQueryDataLink;
    friend class TOCINestedDataSet;
    void RegisterNested(const QString &key, TOCINestedDataSet *nested);
    void UnregisterNested(TOCINestedDataSet *nested);
    // Runs the query so that its cursor parameters are filled.
    void ExecuteForNested();
    TOciParam *cursorParam() const;
    void SetMasterParams();
    void MasterChanged();
    std::unique_ptr<TOCIQueryDataLink> m_dataLink;
    std::map<QString, TOCINestedDataSet *> m_nested;
    bool m_nestedBusy = false;
    std::vector<const TOciParam *> m_masterParams;
    QStringList m_sql;
    std::unique_ptr<TOciParams> m_params;
    QString m_processedSQL;
    QString m_tableName;
    int m_orderByPos = -1;
    bool m_parsing = false;
    bool m_sqlChangedWhileLoading = false;
    std::unique_ptr<TOCIUpdateSQL> m_ownUpdate;
};

class TOCIQuery : public TOCICustomQuery
{
public:
    QString GetTableName() const { return TableName(); }
    QString PSGetTableName() const override { return GetTableName(); }
};

// The program's query: strings untrimmed, long strings, numbers and fixed
// strings mapped, all columns compared on update, forward only, and the
// text cleaned before it is prepared.
class TvnOraQuery : public TOCIQuery
{
public:
    TvnOraQuery();

protected:
    QString GetSQLText() override;
};

} // namespace vn::access
