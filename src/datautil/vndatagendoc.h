#pragma once

// What the generator's window decides without its widgets: the set types a
// column offers, the summary of a rule shown in the column list, the checks
// before a run, and the settings document kept per table in the data folder
// (the program's XML envelope, written in UTF-8; older documents in code
// page 932 are read too).

#include "datautil/vndatagen.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace vn
{

// The mode and counts of the option page.
struct TDataGenSettings {
    int Mode = 0; // 0 normal, 1 parent-table mode
    qint64 Count = 0;
    QString MastOwner;
    QString MastTable;
    qint64 CountFrom = 0;
    qint64 CountTo = 0;
};

// The set types offered for a column, in the order of the set-type box.
std::vector<int> OfferedSetTypes(const TColParams &rule, bool keyed, bool parentMode);
// The parameter summary of the column list ("A + 1～100(5) NULL10%").
QString RuleSummary(const TColParams &rule);

// A refused input: the message and where the focus goes.
struct TDataGenRefusal {
    enum Focus { Count, MasterSchema, MasterTable, CountFrom, CountTo, Column, StrDigit, List };
    QString Message;
    Focus Target = List;
    int Rule = -1; // the rule's index for Column and StrDigit
};
// The checks before a run or a test, in their order; fixedValid tells
// whether a fixed value evaluates on the server.
std::optional<TDataGenRefusal>
CheckDataGenInput(const TDataGenSettings &settings, const TColRules &rules,
                  const std::function<bool(const QStringList &lines)> &fixedValid);

// The settings document of a table in the data folder; the name loses the
// characters a file name cannot hold.
QString DataGenFolder(const QString &dataDir);
QString DataGenDocumentFile(const QString &dataDir, const QString &table);
// Writes the document (replacing one that exists), making the folder.
// Throws EDocumentError when the file cannot be written.
void WriteDataGenDocument(const QString &file, const TDataGenSettings &settings,
                          const TColRules &rules);
// Reads a document into the settings and the rules of the columns it names.
// Throws EDocumentError for a file that is not XML, another root or a later
// version (the envelope's messages); what was read before stays.
void ReadDataGenDocument(const QString &file, TDataGenSettings &settings, TColRules &rules);

// Dates in the document.
QString DataGenDateText(const QDateTime &value);
QDateTime DataGenDateFromText(const QString &text);

} // namespace vn
