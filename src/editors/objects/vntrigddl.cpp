#include "editors/objects/vntrigddl.h"

#include <QRegularExpression>

namespace vn
{

QString TrigRowQuery(int serverVersion)
{
    return u"SELECT OWNER,TRIGGER_NAME,TRIGGER_TYPE,TRIGGERING_EVENT,TABLE_OWNER,TABLE_NAME,REFERENCING_NAMES,"
           "WHEN_CLAUSE,STATUS,DESCRIPTION,TRIGGER_BODY ,"_qs +
           (serverVersion >= 80100 ? u"ACTION_TYPE"_qs : u"'PL/SQL' ACTION_TYPE"_qs) +
           u" FROM ALL_TRIGGERS WHERE OWNER = :OWNER AND TRIGGER_NAME = :NAME"_qs;
}

QString TrigColumnsQuery()
{
    return u"SELECT TRIGGER_OWNER,TRIGGER_NAME,TABLE_OWNER,TABLE_NAME,COLUMN_NAME,COLUMN_LIST,COLUMN_USAGE FROM "
           "ALL_TRIGGER_COLS WHERE TRIGGER_OWNER = :OWNER AND TRIGGER_NAME = :NAME AND COLUMN_LIST = 'YES'"_qs;
}

QStringList TrigCreateLines(const QString &name, const QString &table, const TTrigValues &v,
                            bool replace, int *headerLines, const QString &disableAs)
{
    QStringList lines;
    lines << (replace ? u"CREATE OR REPLACE TRIGGER "_qs : u"CREATE TRIGGER "_qs) + name;
    QString events;
    switch (v.TimingOf) {
    case TTrigValues::Before:
        events = u"BEFORE "_qs;
        break;
    case TTrigValues::After:
        events = u"AFTER "_qs;
        break;
    case TTrigValues::Instead:
        events = u"INSTEAD OF "_qs;
        break;
    default:
        break;
    }
    if (v.Insert)
        events += u"INSERT "_qs;
    if (v.Delete)
        events += (v.Insert ? u"OR "_qs : QString()) + u"DELETE "_qs;
    if (v.Update) {
        events += (v.Insert || v.Delete ? u"OR "_qs : QString()) + u"UPDATE "_qs;
        if (!v.UpdCol.isEmpty())
            events += u"OF "_qs + v.UpdCol;
    }
    lines << events;
    lines << u"ON "_qs + table;
    if (!v.Old.isEmpty() || !v.New.isEmpty() || v.Row) {
        lines << u"REFERENCING"_qs +
                     (v.Old.isEmpty() ? u" OLD AS OLD"_qs : u" OLD AS "_qs + v.Old) +
                     (v.New.isEmpty() ? u" NEW AS NEW"_qs : u" NEW AS "_qs + v.New);
        if (v.Row)
            lines << u"FOR EACH ROW "_qs +
                         (v.When.isEmpty() ? QString() : u"WHEN ("_qs + v.When + u')');
    }
    if (headerLines)
        *headerLines = int(lines.size());
    QStringList body = v.Body.split(u'\n');
    for (QString &l : body)
        if (l.endsWith(u'\r'))
            l.chop(1);
    if (!body.isEmpty() && body.last().isEmpty() && body.size() > 1)
        body.removeLast();
    if (!v.Body.isEmpty())
        lines << body;
    if (v.Body.isEmpty() || body.last().trimmed() != u"/"_qs)
        lines << u"/"_qs;
    if (!disableAs.isEmpty())
        lines << u"ALTER TRIGGER "_qs + disableAs + u" DISABLE"_qs << u"/"_qs;
    return lines;
}

void TrigCorrelationNames(const QString &referencing, QString &oldName, QString &newName)
{
    const QString text = referencing + u' ';
    auto after = [&text](const QString &key) {
        const qsizetype at = text.indexOf(key);
        if (at < 0)
            return QString();
        const qsizetype from = at + key.size();
        return text.mid(from, text.indexOf(u' ', from) - from);
    };
    oldName = after(u"OLD AS "_qs);
    newName = after(u"NEW AS "_qs);
}

QString TrigBodyText(const QString &actionType, const QString &triggerBody, const QString &keep)
{
    if (actionType != u"CALL"_qs)
        return triggerBody;
    const qsizetype at = triggerBody.indexOf(u"\n;"_qs);
    if (at < 0 || (at > 0 && triggerBody[at - 1] == u'\r'))
        return keep;
    return u"CALL "_qs + triggerBody.left(at);
}

QString TrigErrorItem(const QString &line, const QString &position, const QString &text)
{
    if (text == u"PL/SQL: Statement ignored"_qs)
        return {};
    return line + u',' + position + u':' + text;
}

TTrigCaret TrigErrorCaret(const QString &item, int headerLines)
{
    const qsizetype comma = item.indexOf(u',');
    const qsizetype colon = item.indexOf(u':');
    bool ok = false;
    int line = comma < 0 ? 0 : item.left(comma).trimmed().toInt(&ok);
    if (!ok)
        line = 0;
    int pos = comma < 0 || colon < comma
                  ? 0
                  : item.mid(comma + 1, colon - comma - 1).trimmed().toInt(&ok);
    if (!ok)
        pos = 0;
    return {qMax(0, line + headerLines - 1), qMax(0, pos - 1)};
}

int TrigHeaderLineCount(const QString &source)
{
    static const QRegularExpression start(u"^\\s*(DECLARE|BEGIN|CALL)\\b"_qs,
                                          QRegularExpression::CaseInsensitiveOption);
    const QStringList lines = source.split(u'\n');
    for (int i = 0; i < lines.size(); ++i)
        if (start.match(lines[i]).hasMatch())
            return i;
    return -1;
}

} // namespace vn
