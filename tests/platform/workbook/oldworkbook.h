#pragma once

// A workbook of one cell, "old", as the user had it: the bytes that an
// output which fails must leave.

#include "platform/workbook.h"

#include "../filebytes.h"

#include <QDir>
#include <QString>

namespace vn::test
{

inline QByteArray oldWorkbookBytes(const QString &folder)
{
    const QString file = QDir(folder).filePath(QStringLiteral("old-workbook.xlsx"));
    auto book = vn::platform::Workbook::New();
    book->ActiveSheet()->SetValue(1, 1, QStringLiteral("old"));
    book->SaveAs(file);
    return readAll(file);
}

} // namespace vn::test
