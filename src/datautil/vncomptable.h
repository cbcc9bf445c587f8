#pragma once

// The CREATE scripts of a schema's tables for the object comparison,
// written as the table editor writes them in script mode but without an
// editor per table: the dictionary rows of all the owner's tables are read
// once, by a handful of queries that name the owner, and each script is
// built from them with the editor's own builders (column sizes, storage
// model and clauses, CREATE text). A table of a shape this reader does not
// cover (partitioned, index-organized, clustered, object or nested tables,
// columns of user types) is left to the editor.

#include "editors/tables/rstoragemodel.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace vn
{

class TfrmObject;
namespace access
{
class TvnOraQuery;
}

class TCompareTableScripts
{
public:
    TCompareTableScripts(TfrmObject *window, const QString &owner);
    ~TCompareTableScripts();
    TCompareTableScripts(const TCompareTableScripts &) = delete;
    TCompareTableScripts &operator=(const TCompareTableScripts &) = delete;

    // The script of one table of the owner, as the editor's script mode
    // writes it with the script options in force; nullopt when this reader
    // does not cover the table (its editor writes it then). Dictionary
    // errors propagate.
    std::optional<QByteArray> Script(const QString &table);

    // The queries of the owner-wide reading, with the binds they take: the
    // comparison's dictionary work, for its benchmark.
    QList<QPair<QString, QStringList>> Queries() const;

private:
    struct Rows
    {
        // Rows of each table, in the order read.
        QHash<QString, QList<QStringList>> ByTable;
    };
    void read();
    // The rows of a query as texts, through a statement prepared once.
    QList<QStringList> rows(const QString &sql, const QStringList &binds);
    QString qualifiedIf(const QString &owner, const QString &compareName) const;
    // The model's first load for one of the owner's objects, and the reader
    // of its details.
    TDictReader loadUnpartitioned(TStorageModel &model, const QString &name, int kind);
    // The USING INDEX lines of a key without an index of another name.
    QStringList usingIndex(const QString &key, bool primary);

    TfrmObject *m_window;
    QString m_owner;
    bool m_read = false;
    bool m_complete = false;
    QHash<QString, QStringList> m_tables; // the table's row
    Rows m_columns;
    Rows m_constraints;
    // Columns of each constraint of the owner, by constraint name: table
    // name, column name.
    QHash<QString, QList<QStringList>> m_consColumns;
    QSet<QString> m_partitioned;
    QSet<QString> m_partitionedIndexes;
    // The storage rows of the owner's indexes, by index name.
    QHash<QString, QStringList> m_keyIndexes;
    // Prepared statements by text, kept for the whole comparison.
    QHash<QString, std::shared_ptr<access::TvnOraQuery>> m_queries;
};

} // namespace vn
