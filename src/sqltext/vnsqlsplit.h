#pragma once

// Cutting a script into the statements that go to the server one by one, and
// the clean-up of a statement's text before it is sent.

#include <QList>
#include <QString>

namespace vn {

struct TvnScriptStatement
{
    QString text;      // from its first comment or word to its end (";" kept)
    int firstLine = 0; // 0-based lines of the script that the text spans
    int lastLine = 0;
    bool plsql = false; // a PL/SQL unit: block, stored program, trigger, type
    // A SQL*Plus command line (PROMPT, SET, @file, ...), not for the server:
    // a script runner skips it or acts on it itself. `command` is its command
    // word written out in full, upper case ("PROMPT", "VARIABLE", "@", "@@").
    bool sqlplus = false;
    QString command;
};

// Cuts a script at lines whose text is "/" alone and at the ";" that ends a
// statement. A PL/SQL unit (DECLARE or BEGIN blocks, CREATE [OR REPLACE]
// PROCEDURE, FUNCTION, PACKAGE [BODY], TRIGGER, TYPE [BODY]) stays whole: its
// inner ";" do not cut it; it ends at a "/" line or at the ";" after the END
// that closes its outermost block. A query with PL/SQL declarations (WITH
// FUNCTION, WITH PROCEDURE) ends at the ";" after its query. Java sources and
// compound triggers end at a "/" line only. Quoted text (also q'[...]'),
// quoted names and comments never cut. A SQL*Plus command that starts a line
// where a statement could start is a piece of its own up to its line end (or
// the end of its last line continued by a " -"). Leading empty, REM and
// REMARK lines are dropped; a piece that holds only comments is no statement.
QList<TvnScriptStatement> SplitSQLScript(const QString &script);

// Of the lines of a script, those that end a statement: the line is "/" once
// blanks, tabs and a CR are trimmed, and it starts in code. A "/" line
// inside a literal, a quoted name or a block comment is data, never the end
// of a statement, also where the script's lines were cut inside such a
// name. A line may hold line breaks of its own (a name with line breaks
// kept whole). The body of a Java source is Java: it ends at its first "/"
// line whatever quotes it holds.
QList<bool> StatementEndLines(const QStringList &lines);

// The text cut into lines at its line breaks (LF, or CR LF, which both go)
// that stand in code. A line break inside a literal, a quoted name or a
// block comment stays in its line with everything around it, so that each
// "/" element of the result is a line that ends a statement.
QStringList SplitCodeLines(const QString &text);

// Whether the text is one PL/SQL unit as SplitSQLScript sees it.
bool IsPLSQLUnit(const QString &text);

// The text as it goes to the server: no CR before a LF, at most one trailing
// LF, and, unless it is a PL/SQL unit, one final ";" (the last character or
// the one before a final LF) removed.
QString CleanStatementText(const QString &text);

} // namespace vn

// Scripts of many statements grow the list by moving, not copying, its items.
Q_DECLARE_TYPEINFO(vn::TvnScriptStatement, Q_RELOCATABLE_TYPE);
