#include "sqltools/rscriptfile.h"

namespace vn::sqlwindow
{

QString ReadScriptFiles(const QStringList &files, TScriptFormat &format)
{
    QString text;
    qint64 total = 0;
    TScriptFormat first;
    for (qsizetype i = 0; i < files.size(); ++i) {
        TScriptFormat own;
        qint64 size = 0;
        const QString content = ReadTextFile(files[i], own, MaxScriptFileSize - total, &size);
        total += size;
        if (i == 0)
            first = own;
        if (!text.isEmpty() && !text.endsWith(u'\n'))
            text += u'\n';
        text += content;
    }
    format = first;
    return text;
}

} // namespace vn::sqlwindow
