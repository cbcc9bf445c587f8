#include "editors/objects/vnviewddl.h"

#include "common/vnsub.h"

namespace vn
{

QString ViewColumnQuery(int serverVersion)
{
    const bool v8 = serverVersion >= 80000, v9 = serverVersion >= 90000, v11 = serverVersion >= 110000;
    QString sql = u"SELECT A.COLUMN_NAME, A.DATA_TYPE, "_qs;
    sql += v8 ? u"A.DATA_TYPE_OWNER, "_qs : u"' ' DATA_TYPE_OWNER, "_qs;
    sql += u"A.DATA_LENGTH, A.DATA_PRECISION, A.DATA_SCALE, "
           "DECODE(A.NULLABLE, 'Y', ' ', '1'), A.DATA_DEFAULT, B.COMMENTS, "_qs;
    sql += v9 ? u"A.CHAR_LENGTH, "_qs : u"A.DATA_LENGTH, "_qs;
    sql += v9 ? u"A.CHAR_USED, "_qs : u"'B' CHAR_USED, "_qs;
    sql += v11 ? u"A.VIRTUAL_COLUMN "_qs : u"'NO' VIRTUAL_COLUMN "_qs;
    sql += u"FROM "_qs;
    sql += v11 ? u"ALL_TAB_COLS A, "_qs : u"ALL_TAB_COLUMNS A, "_qs;
    sql += u"ALL_COL_COMMENTS B WHERE A.OWNER = :OWNER AND A.TABLE_NAME = :TABLENAME AND A.OWNER = B.OWNER "
           "AND A.TABLE_NAME = B.TABLE_NAME AND A.COLUMN_NAME = B.COLUMN_NAME "_qs;
    if (v11)
        sql += u"AND A.HIDDEN_COLUMN = 'NO' "_qs;
    return sql + u"ORDER BY A.COLUMN_ID"_qs;
}

namespace
{

void CommentLines(QStringList &lines, const QString &name, const TViewColumn &c)
{
    lines << u"COMMENT ON COLUMN "_qs + name + u'.' + QuoteIdentifier(c.Name) + u" IS "_qs +
                 QuoteSQLString(c.Comment)
          << u"/"_qs;
}

} // namespace

QStringList ViewSourceLines(const QString &name, const std::vector<TViewColumn> &columns,
                            bool columnList, bool force, const QString &viewText,
                            const QString &comment)
{
    QStringList lines;
    const QString head = u"CREATE OR REPLACE "_qs + (force ? u"FORCE "_qs : QString()) + u"VIEW "_qs + name;
    std::vector<const TViewColumn *> named;
    for (const TViewColumn &c : columns)
        if (!c.Name.isEmpty())
            named.push_back(&c);
    if (columnList && !named.empty()) {
        lines << head;
        QString line = u"    ("_qs;
        for (size_t i = 0; i < named.size(); ++i) {
            line += QuoteIdentifier(named[i]->Name) + u',';
            if (line.size() > 70 && i + 1 < named.size()) {
                lines << line;
                line = u"    "_qs;
            }
        }
        line.chop(1);
        lines << line + u')' << u"AS"_qs;
    } else {
        lines << head + u" AS"_qs;
    }
    QString text = viewText;
    text.replace(u"\r\n"_qs, u"\n"_qs);
    while (text.endsWith(u'\n'))
        text.chop(1);
    lines << text.split(u'\n') << u"/"_qs;
    if (!comment.isEmpty())
        lines << u"COMMENT ON TABLE "_qs + name + u" IS "_qs + QuoteSQLString(comment) << u"/"_qs;
    for (const TViewColumn *c : named)
        if (!c->Comment.trimmed().isEmpty())
            CommentLines(lines, name, *c);
    return lines;
}

QStringList ViewChangeLines(const QString &name, const std::vector<TViewColumn> &columns,
                            bool commentChanged, const QString &comment)
{
    QStringList lines;
    if (commentChanged)
        lines << u"COMMENT ON TABLE "_qs + name + u" IS "_qs + QuoteSQLString(comment) << u"/"_qs;
    for (const TViewColumn &c : columns)
        if (!c.Name.isEmpty() && c.CommentChanged)
            CommentLines(lines, name, c);
    return lines;
}

} // namespace vn
