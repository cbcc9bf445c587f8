// What python3-openpyxl, a reader independent of ours, sees in a workbook:
// the JSON of xlsx_check.py's "dump". For targets that call
// vn_use_xlsx_check in their CMakeLists.
#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QtGlobal>

inline QJsonObject DumpWorkbook(const QString &file)
{
    QProcess p;
    p.start(QStringLiteral(VN_PYTHON3), {QString::fromUtf8(XLSX_CHECK), QStringLiteral("dump"), file});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        qWarning("xlsx_check: %s", p.readAllStandardError().constData());
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}
