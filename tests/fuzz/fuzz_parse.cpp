// libFuzzer entry: every input goes through the statement parser (strict and
// lenient), the script splitter with the clean-up of each statement, and the
// comment stripper. Only the parser's own error may leave them; a statement
// that is not an in-order piece of the script stops the run.

#include "sqltext/vnsqlparse.h"
#include "sqltext/vnsqlsplit.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));

    for (const bool strict : {true, false}) {
        vn::TvnParseList select, tables, orderBy;
        QStringList where, groupBy, having;
        QString view;
        try {
            const int kind = vn::ParseSQL(text, select, tables, orderBy, where, groupBy, having,
                                          strict ? QStringLiteral("m") : QString(), view);
            if (kind < 0 || kind > 5)
                std::abort();
        } catch (const vn::ESQLParseError &) {
        }
    }

    qsizetype from = 0;
    for (const vn::TvnScriptStatement &st : vn::SplitSQLScript(text)) {
        const qsizetype at = text.indexOf(st.text, from);
        if (st.text.isEmpty() || at < 0 || st.firstLine > st.lastLine)
            std::abort();
        from = at + st.text.size();
        vn::CleanStatementText(st.text);
    }

    for (const bool cut : {true, false}) {
        QStringList lines = text.split(u'\n');
        vn::StripSQLComments(lines, cut);
    }
    return 0;
}
