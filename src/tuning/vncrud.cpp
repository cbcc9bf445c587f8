/*
 * Turns trace files into distinct statement texts, and statement plans into create, read, update
 * and delete rows per table. StatementReader plugs into the shared trace block walk and feeds each
 * block's text into a TStatementList, with literals normalised if asked; the list drops repeats
 * that differ only in case. ExplainTableAccess explains each statement through the window's
 * session into the plan table and reads the plan back. It then hands the plan to AppendPlanMarks,
 * which decides the rows with StatementTargetTable and TableFilterPasses. Statements are explained
 * one at a time, each inside its own savepoint.
 */
#include "tuning/vncrud.h"

#include "access/dberrors.h"
#include "access/odoraQuery.h"
#include "common/vnmsg.h"
#include "common/vnreg.h"
#include "common/vnsettings.h"
#include "main/fmain.h"
#include "main/fobject.h"
#include "tuning/vntracestat.h"
#include "tuning/vntracewalk_p.h"

#include <QFile>

#include <cstring>

namespace vn
{

namespace
{

// The table access matrix's rules of the walk: only time stamps open the
// gate, a block ends with its text, and a line after a separator that opens
// no block is scanned like any other.
class StatementReader : public internal::TraceBlockWalk<StatementReader>
{
public:
    static constexpr bool FileNameOpensGate = false;
    static constexpr bool CountsAfterBlock = false;
    static constexpr bool RescansAfterSeparator = true;

    StatementReader(TStatementList &list, bool normalize, const QDateTime &fromTime)
        : TraceBlockWalk(fromTime), m_list(list), m_normalize(normalize)
    {
    }

    // Hooks of the walk that this reader leaves empty: it keeps only the block texts that reach
    // Take.
    void Stamp(QByteArrayView) {}
    void Opened(QByteArrayView) {}
    void Counter(QByteArrayView) {}

    // Trace text is read as UTF-8; a text equal to an earlier one apart from case, after
    // normalising, is dropped by the list.
    void Take(const QByteArray &text)
    {
        const QString sql = QString::fromUtf8(text);
        m_list.Add(m_normalize ? NormalizeLiterals(sql) : sql);
    }

private:
    TStatementList &m_list;
    const bool m_normalize;
};

} // namespace

void ReadTraceStatementsText(QByteArrayView text, TStatementList &list, bool normalize,
                             const QDateTime &fromTime)
{
    StatementReader reader(list, normalize, fromTime);
    internal::WalkTraceText(text, reader);
}

void ReadTraceStatements(const QString &path, TStatementList &list, bool normalize,
                         const QDateTime &fromTime, const std::function<void()> &poll)
{
    // Poll runs once per file, before the file is opened, so an abort thrown from it leaves the
    // list untouched.
    if (poll)
        poll();
    StatementReader reader(list, normalize, fromTime);
    internal::WalkTraceFile(path, reader);
}

QString StatementTargetTable(const QString &text, const QString &keyword)
{
    // The keyword is searched in the upper-cased text, so callers pass it in upper case and the
    // name comes back upper case. Example: for `insert into scott."Emp" (a)` with "INTO", the word
    // after the blanks is SCOTT."EMP"; cutting at the dot and removing the quotes gives EMP.
    const QString upper = text.toUpper();
    const qsizetype at = upper.indexOf(keyword);
    if (at < 0)
        return {};
    auto blank = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
    QString rest = upper.mid(at + keyword.size());
    qsizetype b = 0;
    while (b < rest.size() && blank(rest[b]))
        ++b;
    rest = rest.mid(b);
    // The name ends at a space, a line break or an opening parenthesis, so `INTO T(A)` gives T.
    qsizetype cut = 0;
    while (cut < rest.size() && rest[cut] != u' ' && rest[cut] != u'\r' && rest[cut] != u'\n' &&
           rest[cut] != u'(')
        ++cut;
    QString name = rest.left(cut);
    const qsizetype dot = name.indexOf(u'.');
    if (dot >= 0)
        name = name.mid(dot + 1).trimmed();
    // Without a closing quote, everything after the opening quote is kept.
    if (name.startsWith(u'"')) {
        const qsizetype close = name.indexOf(u'"', 1);
        name = name.mid(1, close < 0 ? -1 : close - 1);
    }
    return name;
}

bool TableFilterPasses(const QStringList &filter, const QString &table)
{
    return filter.isEmpty() || filter.contains(table, Qt::CaseInsensitive);
}

void AppendPlanMarks(const QString &statement, const QList<explantext::TPlanRow> &plan,
                     const QString &owner, const QStringList &filter, QList<TCrudRow> &rows)
{
    // The table the current statement updates or deletes from; it is reset at each depth-0 row,
    // which opens a statement's plan.
    QString target;
    for (const explantext::TPlanRow &p : plan) {
        TCrudRow row;
        row.SQL = statement;
        // The depth-0 row only gives a create mark, for INSERT and CREATE TABLE, and its written
        // table is not checked against the owner.
        if (p.Depth == 0) {
            target.clear();
            QString written;
            if (p.Operation == u"INSERT STATEMENT")
                written = StatementTargetTable(statement, u"INTO"_qs);
            else if (p.Operation == u"CREATE TABLE STATEMENT")
                written = StatementTargetTable(statement, u"TABLE"_qs);
            if (!written.isEmpty() && TableFilterPasses(filter, written)) {
                row.Table = written;
                row.C = u"*"_qs;
                rows << row;
            }
            continue;
        }
        // Rows below depth 0 count only for a named object owned by `owner` that passes the
        // filter.
        if (p.ObjectOwner != owner || p.ObjectName.isEmpty() ||
            !TableFilterPasses(filter, p.ObjectName))
            continue;
        row.Table = p.ObjectName;
        // A read of the target is skipped only once the UPDATE or DELETE row has set it, which
        // holds when that row comes earlier in the plan; any other operation adds nothing.
        if ((p.Operation == u"TABLE ACCESS" || p.Operation == u"VIEW") && p.ObjectName != target) {
            row.R = p.Options == u"FULL" ? u"F"_qs : u"*"_qs;
            rows << row;
        } else if (p.Operation == u"UPDATE" || p.Operation == u"DELETE") {
            target = p.ObjectName;
            (p.Operation == u"UPDATE" ? row.U : row.D) = u"*"_qs;
            rows << row;
        }
    }
}

void ExplainTableAccess(TfrmObject *w, const QStringList &statements, const QString &owner,
                        const QStringList &filter, QList<TCrudRow> &rows,
                        const std::function<void()> &poll)
{
    // The plan query is built once for all statements; SelectByVersion is given 70300 and picks
    // one of the two cost column lists.
    const TvnOption &o = Settings().Option;
    const QString planQuery =
        explantext::PlanQuerySQL(o.PlanTable, o.PlanTableID,
                                 w->SelectByVersion(70300, explantext::PlanCostColumns(true),
                                                    explantext::PlanCostColumns(false)));
    for (const QString &statement : statements) {
        if (poll)
            poll();
        // The savepoint is set before the guard exists, so a failing SAVEPOINT has nothing rolled
        // back. From here on, the guard's destructor rolls back on every way out of the loop body,
        // including continue and a thrown abort.
        w->ExecSQL(u"SAVEPOINT SV1"_qs);
        struct Rollback {
            TfrmObject *w;
            ~Rollback()
            {
                try {
                    w->ExecSQL(u"ROLLBACK WORK TO SV1"_qs);
                } catch (const std::exception &) {
                    // The savepoint went with the session; nothing is left
                    // to undo.
                }
            }
        } rollback{w};
        // Clearing the plan table first keeps the previous statement's rows out of this plan. An
        // EAbort passes through unchanged; any other failure is taken as an unusable plan table,
        // shown once and turned into the abort that ends the whole loop.
        try {
            w->ExecSQL(explantext::PlanDeleteSQL(o.PlanTable, o.PlanTableID));
        } catch (const db::EAbort &) {
            throw;
        } catch (const std::exception &) {
            ShowMessageBox(o.PlanTable + u"を使用できません。\r\n"_qs +
                               u"添付のスクリプトを実行して PLAN_TABLE を新規作成するか、\r\n"_qs +
                               u"既存の PLAN_TABLE 名をオプション画面で設定してください。"_qs,
                           MB_OK | MB_ICONWARNING);
            throw db::EAbort();
        }
        QList<explantext::TPlanRow> plan;
        try {
            w->ExecSQL(explantext::ExplainSQL(o.PlanTable, o.PlanTableID, statement));
            access::TvnOraQuery *q = w->OpenQuery(planQuery);
            // Columns 0 to 7 of the plan query map in order onto TPlanRow; the first is turned
            // into a depth by PlanDepth.
            for (; !q->Eof(); q->Next()) {
                auto field = [&](int i) { return q->Fields()[i]->AsString(); };
                plan << explantext::TPlanRow{explantext::PlanDepth(field(0)),
                                             field(1),
                                             field(2),
                                             field(3),
                                             field(4),
                                             field(5),
                                             field(6),
                                             field(7)};
            }
            q->Close();
        } catch (const db::EAbort &) {
            throw;
        } catch (const std::exception &) {
            continue; // not explainable: no marks
        }
        AppendPlanMarks(statement, plan, owner, filter, rows);
    }
}

} // namespace vn
