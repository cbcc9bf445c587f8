#include "options/rnametable.h"

#include "common/vnsub.h"
#include "main/vnscript.h"

#include <QStringList>

namespace vn
{

TvnNameTable SplitNameTable(const QString &entry)
{
    // The entry as SQL reads it, the form the editor stores.
    if (const std::optional<QStringList> parts = ScriptNameTableParts(entry))
        return parts->size() == 2 ? TvnNameTable{parts->at(0), parts->at(1)} : TvnNameTable{QString(), parts->at(0)};
    const qsizetype dot = entry.indexOf(u'.');
    if (dot < 0)
        return {QString(), entry};
    return {entry.left(dot), entry.mid(dot + 1)};
}

namespace
{
QString qualified(const TvnNameTable &t)
{
    return QuoteIdentifier(t.Schema) + u'.' + QuoteIdentifier(t.Table);
}
} // namespace

QString NameTableSelectSQL(const TvnNameTable &t)
{
    return u"SELECT OWNER, OBJECT_NAME, OBJECT_TYPE, SCRIPT_NAME FROM "_qs +
           (t.Schema == u"PUBLIC"_qs ? QuoteIdentifier(t.Table) : qualified(t));
}

QString NameTableCreateSQL(const TvnNameTable &t)
{
    return u"CREATE TABLE "_qs + qualified(t) +
           u"(  OWNER       VARCHAR2(255),  OBJECT_NAME VARCHAR2(255),"
           "  OBJECT_TYPE VARCHAR2(255),  SCRIPT_NAME VARCHAR2(255))"_qs;
}

QString NameTableInitialDataSQL(const TvnNameTable &t, bool allObjects, const QString &user)
{
    const QStringList lines{
        u"DECLARE"_qs,
        allObjects ? u"  CURSOR CDATA IS SELECT OWNER, OBJECT_NAME, OBJECT_TYPE FROM ALL_OBJECTS;"_qs
                   : u"  CURSOR CDATA IS SELECT "_qs + QuoteSQLString(user) +
                         u" OWNER, OBJECT_NAME, OBJECT_TYPE FROM USER_OBJECTS;"_qs,
        u"BEGIN"_qs,
        u"  FOR RDATA IN CDATA LOOP"_qs,
        u"    BEGIN"_qs,
        u"      INSERT INTO "_qs + qualified(t),
        u"        VALUES(RDATA.OWNER, RDATA.OBJECT_NAME, RDATA.OBJECT_TYPE, RDATA.OBJECT_NAME || '.SQL');"_qs,
        u"    END;"_qs,
        u"  END LOOP;"_qs,
        // The rows are the table's content for every session: they are
        // committed here, or closing the connection would roll them back.
        u"  COMMIT;"_qs,
        u"END;"_qs,
    };
    return lines.join(u"\r\n"_qs);
}

} // namespace vn
