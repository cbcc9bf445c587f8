#pragma once

// What the export and import window tests share: a database with the shared
// schema, the two windows and the administration windows registered, a
// temp folder and option records of their own per case, and the stand-in
// tool installed as exp and imp.

#include "../../admin/gui/adminfixture.h"

#include "common/vnreg.h"
#include "common/vnsettings.h"
#include "datautil/fexp.h"
#include "datautil/fimp.h"
#include "sqltext/vnmemo.h"
#include "standin/faketool.h"

#include <QCheckBox>
#include <QListWidget>
#include <QTabWidget>

namespace expimptest
{

using namespace vn;
using namespace maintest;

// Closes the export and import windows and leaves the connections open.
inline void closeTools(TfrmMain *main)
{
    for (QWidget *form : main->ChildForms())
        if (qobject_cast<TfrmToolFront *>(form))
            delete form->parentWidget();
}

// A case's own folders and options: the dump and the log in `temp`, the
// stand-in as the program with a script that ends well with `done`, and
// its earlier calls forgotten.
inline void prepareCase(const QTemporaryDir &temp, const testing::FakeToolHome &home, const QString &tool,
                        const QString &done, TExpImpCommon &o, QString &program)
{
    Settings().Option.TempDir = temp.filePath(u"work/"_qs);
    o.FileName = temp.filePath(u"EXPDAT.DMP"_qs);
    o.LogFile = temp.filePath(tool.toUpper() + u".LOG"_qs);
    program = home.program(tool);
    home.setScript(tool, u"out "_qs + done + u"\n"_qs);
    QFile::remove(QDir(home.home()).filePath(tool + u".record"_qs));
}

// Whether the form's focus is on the named control or one of its items (the
// buttons of a radio group).
inline bool focusedOn(const QWidget *form, const char *name)
{
    const QWidget *focus = form->focusWidget();
    return focus && (focus->objectName() == QLatin1String(name) ||
                     (focus->parentWidget() && focus->parentWidget()->objectName() == QLatin1String(name)));
}

// The memo's lines.
inline QStringList memoLines(const TvnMemo *memo)
{
    return memo->text().split(u'\n');
}

inline QStringList listTexts(const QListWidget *list)
{
    return ListTexts(list);
}

inline void selectTexts(QListWidget *list, const QStringList &texts)
{
    list->clearSelection();
    for (int i = 0; i < list->count(); ++i)
        if (texts.contains(list->item(i)->text()))
            list->item(i)->setSelected(true);
}

// The text of the parameter file the stand-in saw in its last call, and its
// command line.
struct ToolCall
{
    QStringList argv;
    QString parameters;
    int permissions = -1;
};

inline ToolCall lastCall(const testing::FakeToolHome &home, const QString &name)
{
    ToolCall out;
    const QList<QJsonObject> calls = home.calls(name);
    if (calls.isEmpty())
        return out;
    out.argv = testing::FakeToolHome::argv(calls.last());
    const QJsonObject files = calls.last().value(u"files"_qs).toObject();
    if (!files.isEmpty()) {
        const QJsonObject file = files.begin().value().toObject();
        out.parameters = file.value(u"text"_qs).toString();
        out.permissions = file.value(u"permissions"_qs).toInt();
    }
    return out;
}

} // namespace expimptest
