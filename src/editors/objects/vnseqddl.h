#pragma once

// The sequence editor's rules that need no window: which NOMAXVALUE and
// NOMINVALUE boxes a loaded sequence shows, and the CREATE and ALTER texts
// built from the values of its controls.

#include <QString>
#include <QStringList>

#include <optional>

namespace vn
{

// The definition controls' values, as typed.
struct TSeqValues
{
    QString LastNo;
    QString Min;
    QString Max;
    QString Inc;
    QString Cache; // empty: NOCACHE
    bool NoMin = true;
    bool NoMax = true;
    bool Cycle = false;
    bool Order = false;
};

// The increment as the rules read it: the text as an integer, 0 when it is
// not one.
qint64 SeqIncrement(const QString &inc);
// A maximum of 27 or more characters on an ascending sequence, -1 on a
// descending one, is the server's stand-in for no maximum.
bool SeqNoMaxValue(const QString &inc, const QString &max);
// 1 on an ascending sequence, 27 or more characters on a descending one.
bool SeqNoMinValue(const QString &inc, const QString &min);

// The CREATE, one clause per line, ended by "/"; `name` is the object as it
// goes into the statement (prefix and quoted name).
QStringList SeqCreateLines(const QString &name, const TSeqValues &v);
// The ALTER of the clauses whose values differ from the loaded ones, ended
// by "/"; nothing when no clause changed. `name` is quoted owner "." name.
QStringList SeqAlterLines(const QString &name, const TSeqValues &now, const TSeqValues &loaded);

// The values a CREATE SEQUENCE text gives (START WITH in LastNo, empty when
// the text has none; the server's defaults for clauses it leaves out), when
// it is one CREATE SEQUENCE of `name` (as the source page writes it, or the
// owner-qualified quoted name) and nothing else; none otherwise.
std::optional<TSeqValues> SeqParseCreate(const QStringList &lines, const QStringList &names);

// Where a sequence made again as it stood starts: the dictionary's
// LAST_NUMBER while it lies in the range; past its end the start of the
// range again for a cycling sequence, else the end itself, drawn once
// (`drawOne`) so that the sequence is as used up as it was.
struct TSeqRestart
{
    QString Start;
    bool DrawOne = false;
};
TSeqRestart SeqRestartValue(const TSeqValues &v);
// The statements that make a sequence again as the dictionary shows it
// (`v.LastNo` its LAST_NUMBER), "/" after each; `name` quoted owner "."
// name.
QStringList SeqRestoreLines(const QString &name, const TSeqValues &v);

// Adds two integers written in decimal (a leading minus allowed, any
// number of digits).
QString SeqAddNumbers(const QString &a, const QString &b);
// The lowest and the highest value a sequence of these values gives: its
// bounds, or the server's defaults for its direction where it has none.
QString SeqLowest(const TSeqValues &v);
QString SeqHighest(const TSeqValues &v);
// The value the sequence must have given last for its next NEXTVAL under
// the settings of `v` to give `target`: target less one increment, or for a
// cycling sequence whose target is where it starts again, the other end;
// none when that lies outside the range.
std::optional<QString> SeqLandingValue(const TSeqValues &v, const QString &target);

// A sequence moved where it stands, its grants and dependants untouched:
// the statement that makes its next value `now.LastNo` and its settings
// those of `now`, and the one that puts it back where and as it was
// (`was`, LastNo its LAST_NUMBER as loaded) after a run cut short. From
// 18c the server restarts a sequence itself; before, a block draws one
// value with the increment set to the distance, fenced by a bound that
// stops other sessions' NEXTVAL from overshooting, and sets the settings
// last. Both lists are empty when the release (before 8.1) or the range
// (no value before the target) leaves only a drop and CREATE.
struct TSeqMove
{
    QStringList Lines;
    QStringList Repair;
};
TSeqMove SeqMoveLines(const QString &owner, const QString &name, const TSeqValues &now, const TSeqValues &was,
                      int serverVersion);

// Compares two integers written in decimal (a leading minus allowed, any
// number of digits): below 0, 0 or above 0.
int SeqCompareNumbers(const QString &a, const QString &b);

} // namespace vn
