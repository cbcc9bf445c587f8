#pragma once

// The trigger editor's rules that need no window: the CREATE TRIGGER text
// built from the header controls and the body, the correlation names and
// the body read back from the dictionary, the error list's items and where
// an error puts the caret.

#include <QString>
#include <QStringList>

namespace vn
{

// The header controls' values, as typed.
struct TTrigValues {
    enum Timing { None = -1, Before = 0, After = 1, Instead = 2 };
    int TimingOf = Before;
    bool Insert = false;
    bool Update = false;
    bool Delete = false;
    QString UpdCol; // "A,B" as the box shows it
    QString Old;
    QString New;
    bool Row = false;
    QString When;
    QString Body;
};

// The trigger editor's row of a trigger, bound to owner and trigger name:
// OWNER, TRIGGER_NAME, TRIGGER_TYPE, TRIGGERING_EVENT, TABLE_OWNER,
// TABLE_NAME, REFERENCING_NAMES, WHEN_CLAUSE, STATUS, DESCRIPTION,
// TRIGGER_BODY, ACTION_TYPE; and its UPDATE OF columns (COLUMN_NAME fifth).
// ACTION_TYPE came with 8.1: before, every trigger's body is PL/SQL.
QString TrigRowQuery(int serverVersion = 100000);
QString TrigColumnsQuery();

// The CREATE text: `name` and `table` as they go into the statement (prefix
// and quoted name); `replace` for an existing trigger (CREATE OR REPLACE).
// headerLines receives the number of lines before the body. A trigger
// stored as DISABLED is disabled again after the CREATE, since a CREATE OR
// REPLACE alone enables it: `disableAs` is then the quoted owner "." name.
QStringList TrigCreateLines(const QString &name, const QString &table, const TTrigValues &v,
                            bool replace, int *headerLines = nullptr,
                            const QString &disableAs = QString());

// REFERENCING_NAMES ("REFERENCING NEW AS N OLD AS O") split into the old
// and the new correlation names.
void TrigCorrelationNames(const QString &referencing, QString &oldName, QString &newName);

// The body editor's text for a loaded trigger: TRIGGER_BODY for PL/SQL; a
// CALL trigger's body as "CALL " + the routine; `keep` (the editor's text
// as it was) when the CALL body has no line feed before ";".
QString TrigBodyText(const QString &actionType, const QString &triggerBody, const QString &keep);

// The error list's item for an ALL_ERRORS row; empty for the companion row
// "PL/SQL: Statement ignored", which the list leaves out.
QString TrigErrorItem(const QString &line, const QString &position, const QString &text);

// Where an error item puts the caret, 0-based: in the body editor the
// line counts from the body's first line, as the server counts a trigger's
// lines; in the source text it counts after `headerLines` lines.
struct TTrigCaret {
    int Row = 0;
    int Column = 0;
};
TTrigCaret TrigErrorCaret(const QString &item, int headerLines);

// The number of lines before the body in a CREATE TRIGGER text as typed:
// the body starts at the first line that starts with DECLARE, BEGIN or CALL.
// -1 when no such line exists.
int TrigHeaderLineCount(const QString &source);

} // namespace vn
