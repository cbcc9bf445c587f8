#pragma once

// Code assistance without a window: what the word before the caret stands
// for in the data dictionary and which names to offer for it. The dictionary
// is asked through a runner, so the decisions are tested without a server
// and the questions run on any query component; a cache per connection
// answers repeated questions.

#include "sqltext/vncodeassist.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

namespace vn
{

namespace access
{
class TOCICustomDatabase;
class TvnOraQuery;
} // namespace access

// What a dotted part of the word stands for.
enum class TvnAssistKind {
    Schema = 0,  // a user (first part only)
    Table = 1,   // a table or view, also through a synonym
    Alias = 2,   // a table alias of the statement (first part only)
    Package = 3, // a package, also through a synonym
    Object = 4,  // any other object
    Program = 5, // a program of the package named by the part before
    Prefix = 6,  // the last part of a word that does not end with "."
};

enum class TvnAssistListKind { None, Objects, Columns, SubPrograms };

// Which list the kinds of the parts ask for.
struct TvnAssistChoice
{
    TvnAssistListKind list = TvnAssistListKind::None;
    // The part that names the schema (objects) or the table or package
    // (columns, sub-programs); -1: the user's own objects.
    int objectPart = -1;
    int filterPart = -1; // the prefix part; -1 none
    // Keywords (and a source editor's arguments) join the objects.
    bool keywords = false;
};
TvnAssistChoice ChooseCodeAssistList(const QList<TvnAssistKind> &kinds);

// The word before the caret in dotted parts. A word ending with "." is
// complete (the "." is dropped); otherwise the last part is a prefix. A word
// made only of dots, and one of more than four parts, is not valid; the
// empty word is one empty prefix.
struct TvnAssistWord
{
    QStringList parts;
    bool complete = false;
    bool valid = false;
};
TvnAssistWord SplitAssistWord(const QString &word);

// The stored program a source editor shows, whose arguments join the
// objects for a single prefix: kind 51 procedure, 52 function, 54 package
// body (0: none); owner and name as the editor's boxes hold them.
struct TvnAssistProgram
{
    int kind = 0;
    QString owner;
    QString name;
};

// Everything the service needs besides the dictionary.
struct TvnAssistRequest
{
    QString word;          // the word before the caret
    QStringList statement; // lines of the statement around the caret (aliases)
    QString userName;      // the default schema, as the server stores it
    int serverVersion = 0; // major * 10000 + minor * 100 + patch
    bool isDBA = false;
    QStringList keywords; // the editor's reserved words
    TvnAssistProgram program;
};

// The popup's contents; no candidates: nothing to show.
struct TvnAssistResult
{
    QString firstHeading;
    QString secondHeading;
    QList<TvnAssistCandidate> candidates;
    QString filter;
};

// A dictionary question: the statement and its bind values by name, the
// answer as rows of texts (a null value is a null QString).
using TvnAssistRow = QStringList;
using TvnAssistRows = QList<TvnAssistRow>;
using TvnAssistBind = QPair<QString, QString>;
using TvnAssistRunner =
    std::function<TvnAssistRows(const QString &sql, const QList<TvnAssistBind> &binds)>;

// The dictionary questions. Names are compared exactly, as the dictionary
// stores them, so that quoted names differing by case stay apart and the
// dictionary's keys serve the lookups.
namespace AssistSQL
{
extern const QString ObjectTypes;
extern const QString Synonyms;
extern const QString Users;
extern const QString Programs;
extern const QString PrimaryKey;
extern const QString SubPrograms;
QString Columns(int serverVersion);
QString Objects(int serverVersion, bool isDBA);
QString Arguments(int serverVersion, bool packageBody);
} // namespace AssistSQL

// Resolves the word and builds the candidates. Dictionary errors reach the
// caller.
TvnAssistResult BuildCodeAssist(const TvnAssistRequest &request, const TvnAssistRunner &run);

// The lines of the statement that holds the caret's line (0-based) in a
// script of several statements; all lines when none holds it.
QStringList StatementAroundLine(const QStringList &lines, int line);

// The image of an object type in the main image list; -1 for none.
int AssistObjectImage(const QString &objectType);

// Answers of earlier questions, kept for a while. Used by one thread.
class TvnAssistCache
{
public:
    // How long an answer serves; DDL run by the program clears the cache
    // sooner through ClearCodeAssistCache.
    static constexpr int LifetimeSeconds = 300;

    const TvnAssistRows *find(const QString &sql, const QList<TvnAssistBind> &binds) const;
    void insert(const QString &sql, const QList<TvnAssistBind> &binds, const TvnAssistRows &rows);
    void clear() { m_entries.clear(); }
    int size() const { return int(m_entries.size()); }
    // The clock the entries age by (tests move it).
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

private:
    struct Entry
    {
        TvnAssistRows rows;
        QDateTime stored;
    };
    static QString keyOf(const QString &sql, const QList<TvnAssistBind> &binds);
    QDateTime now() const { return m_clock ? m_clock() : QDateTime::currentDateTimeUtc(); }
    QHash<QString, Entry> m_entries;
    std::function<QDateTime()> m_clock;
};

// A runner that answers from the cache and asks the inner runner only what
// the cache does not hold.
TvnAssistRunner CachedRunner(TvnAssistRunner inner, TvnAssistCache &cache);

// The runner on a query component: the text is replaced, parameter checking
// turned on, the values bound by name as strings and every row read; the
// query is closed afterwards and keeps the last question's text.
TvnAssistRunner AssistQueryRunner(access::TvnOraQuery &query);

// The cache of a connection: it lives as long as the connection object and
// is emptied when the connection logs on again.
TvnAssistCache &CodeAssistCache(access::TOCICustomDatabase &database);
// Forgets what code assistance knows of the connection's dictionary (after
// DDL, or when the user asks to reload).
void ClearCodeAssistCache(access::TOCICustomDatabase *database);

} // namespace vn
