// The connection window's user commands and report output: the copies of
// the main window's menus, a command run once or per selected object, and
// the selected objects written into workbooks.

#include "main/fobject.h"
#include "main/vnmainutil_p.h"

#include "access/dberrors.h"
#include "common/vnmsg.h"
#include "common/vnreg.h"
#include "common/vnsettings.h"
#include "common/vnsub.h"
#include "common/vnsubui.h"
#include "controls/vncomctrls.h"
#include "main/fmain.h"
#include "main/vnfactory.h"
#include "main/vnfiledlg.h"
#include "main/vnforms.h"
#include "main/vnusercmd.h"
#include "platform/workbook.h"
#include "sqltext/vnmemo.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QTreeWidget>

#include <algorithm>
#include <map>

namespace vn
{

namespace
{

// Whatever ends a run, the list's change handler is attached again and the
// object count shown once.
struct RunEnd
{
    // This is a reference, so the guard writes straight into the window's own flag. Callers clear
    // the flag themselves, and RunEnd only sets it back.
    bool &listChangeOn;
    // May be null. In that case only the flag is restored and no count is shown.
    TfrmMain *main;
    // Runs when the scope is left normally and also when an exception leaves it.
    ~RunEnd()
    {
        listChangeOn = true;
        if (main)
            main->ShowObjectCount();
    }
};

// Prefers the action's "vnName" property, which copyItems carries over from the main window's
// item, and falls back to the visible text. The result names the command or definition file to
// load.
QString documentName(const QAction *item)
{
    const QVariant name = item->property("vnName");
    return name.isValid() ? name.toString() : item->text();
}

// Gives the absolute folder of a path with a trailing slash. ExcelDir is kept in this form so that
// a file name can be appended to it directly, as OutputReport does with o.ExcelDir + name + ext.
QString folderOf(const QString &file)
{
    return QFileInfo(file).absolutePath() + u'/';
}

} // namespace

// Creates both submenus together, lazily, on the first call to either Build method. Each Build
// method checks only its own pointer, but the other pointer is set by the same call.
void TfrmObject::createCommandMenus()
{
    mnuObject->addSeparator();
    mnuReport = mnuObject->addMenu(u"レポート出力(&X)"_qs);
    mnuReport->setObjectName(u"mnuReport"_qs);
    mnuCommand = mnuObject->addMenu(u"ユーザー定義コマンド(&U)"_qs);
    mnuCommand->setObjectName(u"mnuCommand"_qs);
    // Enabled with the other list actions each time the menu opens.
    connect(mnuObject, &QMenu::aboutToShow, this, [this] {
        // Reports need at least one item and a selection, because OutputReport does nothing
        // without selected objects. Commands need only an item, because a command with no '&' runs
        // without using the selection.
        mnuReport->menuAction()->setEnabled(!mnuReport->isEmpty() &&
                                            !lstObject->selectedItems().isEmpty());
        mnuCommand->menuAction()->setEnabled(!mnuCommand->isEmpty());
    });
}

namespace
{
// Copies the generated items of a main-window menu (those before its
// separator) into a connection window's menu.
void copyItems(QMenu *from, const char *separator, QMenu *into, QObject *context,
               const std::function<void(QAction *)> &run)
{
    // Cleared first, so rebuilding after the main window's menu has changed leaves no earlier
    // copies behind.
    into->clear();
    // Without a main window the menu stays empty, so the aboutToShow handler keeps it disabled.
    if (!from)
        return;
    for (QAction *a : from->actions()) {
        // Copying stops at the first action with the separator's object name. If no action has
        // that name, every action is copied.
        if (a->objectName() == QLatin1String(separator))
            break;
        QAction *copy = into->addAction(a->text());
        // The copy keeps the name property and the data, which OutputReport reads as the report
        // kind. Running the copy therefore does not go back to the main window's action.
        copy->setProperty("vnName", a->property("vnName"));
        copy->setShortcut(a->shortcut());
        copy->setData(a->data());
        // The connection is tied to `context`, so it ends with this window. The copy is handed
        // back to `run`, so the handler reads the copy's own properties.
        QObject::connect(copy, &QAction::triggered, context, [copy, run] { run(copy); });
    }
}
} // namespace

void TfrmObject::BuildCommandMenu()
{
    if (!mnuCommand)
        createCommandMenus();
    // In the main window's menu, the action named "mnuTB1" marks where the generated command items
    // end.
    copyItems(m_main ? m_main->mnuCommandMenu : nullptr, "mnuTB1", mnuCommand, this,
              [this](QAction *item) { Guarded([&] { ExecUserCommand(item); }); });
}

void TfrmObject::BuildReportMenu()
{
    if (!mnuReport)
        createCommandMenus();
    // Here "mnuTB2" marks the end of the generated report items.
    copyItems(m_main ? m_main->mnuReportMenu : nullptr, "mnuTB2", mnuReport, this,
              [this](QAction *item) { Guarded([&] { OutputReport(item); }); });
}

// Copies the main window's shortcuts onto this window's actions by pairs of names. If either
// action of a pair is not found, that pair is skipped. Only the delete pair maps to a different
// name on the main side.
void TfrmObject::SyncShortCuts()
{
    if (!m_main)
        return;
    static const std::pair<const char *, const char *> pairs[] = {
        {"actNew", "actNew"},         {"actDelete", "actEditDelete"},
        {"actOpen", "actOpen"},       {"actOpenDefine", "actOpenDefine"},
        {"actOpenSource", "actOpenSource"}, {"actOpenData", "actOpenData"},
        {"actOpenDataTop", "actOpenDataTop"}, {"actExec", "actExec"},
        {"actCompile", "actCompile"}, {"actScript", "actScript"},
        {"actPrint", "actPrint"},     {"actSynonym", "actSynonym"},
        {"actCross", "actCross"},     {"actMatrix", "actMatrix"},
        {"actGrant", "actGrant"},     {"actAnalyze", "actAnalyze"},
        {"actGrep", "actGrep"},       {"actExport", "actExport"},
        {"actLoad", "actLoad"},
    };
    for (const auto &[own, main] : pairs) {
        QAction *mine = objectAction(own);
        auto *theirs = m_main->findChild<QAction *>(QString::fromLatin1(main));
        if (mine && theirs)
            mine->setShortcut(theirs->shortcut());
    }
}

// --- User commands -----------------------------------------------------------------

void TfrmObject::runCommandText(const QString &sql, bool sqlWindow)
{
    // Without sqlWindow, the text runs in this window's own session. With it, the text is handed
    // to a new SQL window, which runs it through its own exec action.
    if (!sqlWindow) {
        ExecSQL(sql);
        return;
    }
    TvnWindowArgs args;
    args.Text = sql;
    QWidget *form = m_main ? m_main->OpenWindow(u"TfrmSQL"_qs, this, args) : nullptr;
    // A window that cannot be opened, including the case with no main window, is thrown as an
    // error. ExecUserCommand then reports it like a failed statement.
    if (!form)
        throw std::runtime_error("SQL実行画面を開けません。");
    // If the editor or the exec action is not found by name, that step is skipped. Without the
    // exec action, the text is only shown, not run.
    if (auto *memo = form->findChild<TvnMemo *>(u"txtSQL"_qs))
        memo->setText(sql);
    if (auto *exec = form->findChild<QAction *>(u"actExec"_qs))
        exec->trigger();
}

// Loads USERCMD/<name>.cmd under DataDir. A command whose text has no '&' runs once. Otherwise it
// runs once per selected object in list order, with markers filled from that object's name and
// column texts. Each object that succeeds is deselected, and Escape is checked between objects.
void TfrmObject::ExecUserCommand(QAction *sender)
{
    if (!sender || !sender->isEnabled())
        return;
    const QString name = documentName(sender);
    const TvnUserCommand cmd =
        LoadUserCommandFile(DataDir() + u"USERCMD/"_qs + name + u".cmd"_qs);
    // Declining the confirmation throws db::EAbort. This happens before the wait cursor and RunEnd
    // exist, so nothing needs restoring.
    if (cmd.Dialog &&
        ShowMessageBox(name + u" を実行しますか？"_qs, MB_YESNO | MB_ICONQUESTION) != IDYES)
        throw db::EAbort();
    SQLWaitCursor wait;
    // Set up for both paths. In the single-run path the flag was never cleared, so only the object
    // count refresh has an effect there.
    RunEnd end{m_listChangeOn, m_main};
    const QString crlf2 = u"\r\n\r\n"_qs;
    // The absence of any '&' is what marks a command as having no per-object markers.
    if (!cmd.SQL.contains(u'&')) {
        try {
            runCommandText(cmd.SQL, cmd.SQLWindow);
        } catch (const db::EAbort &) {
            // A cancel passes on to the caller instead of being shown as an error box.
            throw;
        } catch (const std::exception &e) {
            // The error text, a blank line, then the command text, so the user sees which
            // statement failed.
            ShowMessageBox(QString::fromUtf8(e.what()) + crlf2 + cmd.SQL, MB_OK | MB_ICONERROR);
            return;
        }
        // The completion message appears only for direct runs; in the SQL window the outcome is
        // shown in that window.
        if (!cmd.SQLWindow)
            ShowMessageBox(u"コマンドを実行しました。"_qs, MB_OK | MB_ICONINFORMATION);
        return;
    }
    const QList<QTreeWidgetItem *> items = SelectedInOrder(lstObject);
    if (items.isEmpty())
        return;
    // Cleared so that deselecting each finished item does not run the list's change handling.
    // RunEnd restores the flag however the loop ends.
    m_listChangeOn = false;
    const int total = int(items.size());
    for (int k = 0; k < total; ++k) {
        QTreeWidgetItem *item = items[k];
        lstObject->scrollToItem(item);
        // Counts from 1; for example, the third of five objects shows 3 of 5.
        if (m_main)
            m_main->ShowProgress(k + 1, total);
        QStringList subItems;
        // Column 0, the object name, is passed separately. subItems[0] therefore holds column 1.
        for (int c = 1; c < lstObject->columnCount(); ++c)
            subItems << item->text(c);
        // Starts as the raw command, so a failure inside SubstituteMarkers still has text to show
        // in the error box.
        QString text = cmd.SQL;
        QString failure;
        bool refused = false;
        try {
            text = SubstituteMarkers(cmd.SQL, item->text(0), subItems);
            runCommandText(text, cmd.SQLWindow);
            // Reached only when the run succeeded, so failed objects stay selected.
            item->setSelected(false);
        } catch (const db::EAbort &) {
            throw;
        } catch (const EMarkerRefused &e) {
            // A refusal is remembered separately. With GoOnAfterError it gets its own warning,
            // while other errors are passed over without a message.
            failure = e.message();
            refused = true;
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
        }
        if (!failure.isEmpty()) {
            // A failed object stays selected, so the user sees what is left.
            if (!cmd.GoOnAfterError) {
                // Without GoOnAfterError, the first failure ends the run, and no completion
                // message is shown.
                ShowMessageBox(failure + crlf2 + text, MB_OK | MB_ICONERROR);
                return;
            }
            if (refused)
                ShowMessageBox(failure, MB_OK | MB_ICONWARNING);
        }
        // Checked only after an object is finished, so the current object is never cut short.
        if (EscapePressed())
            break;
    }
    // Also reached after Escape stops the loop early.
    if (!cmd.SQLWindow)
        ShowMessageBox(u"コマンドを実行しました。"_qs, MB_OK | MB_ICONINFORMATION);
}

// --- Report output ---------------------------------------------------------------------

void TfrmObject::OutputReport(QAction *sender)
{
    // The action's data picks the output. Kind 0 writes one list workbook through
    // WriteExcelDefinitionSheet. Kind 2 writes one workbook with a sheet per object. Kind 1 writes
    // a workbook per object into a chosen folder.
    if (!sender || !sender->isEnabled() || lstObject->selectedItems().isEmpty())
        return;
    const QString name = documentName(sender);
    const int kind = sender->data().toInt();
    TvnOption &o = Settings().Option;
    // Appended right after the name, and mid(1) drops its first character for DefaultExt, so it
    // includes its dot; for example, ".xlsx" gives "xlsx".
    const QString ext = platform::ExcelExt(o.ExcelExt).toLower();
    QString target;
    if (kind == 0 || kind == 2) {
        TvnSaveDialogRequest r;
        r.FileName = UniqueFileName(o.ExcelDir + name + ext);
        r.DefaultExt = ext.mid(1);
        r.Filter = TfrmMain::ExcelFileFilter() + u"|すべてのファイル(*.*)|*.*"_qs;
        const std::optional<QString> file = PromptSaveFileName(this, r);
        // A cancelled dialog returns before any state is changed.
        if (!file)
            return;
        target = *file;
    } else {
        const std::optional<QString> folder =
            PromptFolder(this, u"出力先を選択して下さい。"_qs, o.ExcelDir);
        if (!folder)
            return;
        // The trailing slash lets file names be appended directly, and matches the form folderOf
        // gives ExcelDir.
        target = folder->trimmed();
        if (!target.endsWith(u'/'))
            target += u'/';
    }
    // Cleared because both writers deselect items as they go.
    m_listChangeOn = false;
    RunEnd end{m_listChangeOn, m_main};
    SQLWaitCursor wait;
    const QString done = name + u" の出力が完了しました。"_qs;
    if (kind == 0) {
        WriteExcelDefinitionSheet(name, target);
        ShowMessageBox(done, MB_OK | MB_ICONINFORMATION);
        // WriteExcelDefinitionSheet handles its own errors, so this point is reached even when
        // writing failed.
        o.ExcelDir = folderOf(target);
    } else if (kind == 1 || kind == 2) {
        writeDocSheets(name, kind, target);
        ShowMessageBox(done, MB_OK | MB_ICONINFORMATION);
        // Reached only when writeDocSheets returns; an exception from it leaves ExcelDir
        // unchanged. For kind 1 the chosen folder itself is stored.
        o.ExcelDir = kind == 1 ? target : folderOf(target);
    }
}

// Reads the template name from the definition's XLSFILE entry. Each selected table or view then
// gets a sheet that its editor class fills through CreateDocSheet.
void TfrmObject::writeDocSheets(const QString &definition, int kind, const QString &target)
{
    const QString defFolder = DataDir() + u"xlsdef/"_qs;
    QString templateName;
    try {
        const TvnDocElement d =
            ReadVnDocument(defFolder + definition + u".def"_qs, u"XLSDEF"_qs, 99.9);
        templateName = DocText(d, u"XLSFILE"_qs);
    } catch (const EDocumentError &e) {
        // Only a malformed definition is shown here. It is then turned into db::EAbort, so callers
        // show no second error. Other document errors go up unchanged.
        if (e.kind() != EDocumentError::Malformed)
            throw;
        ShowMessageBox(e.message(), MB_OK | MB_ICONERROR);
        throw db::EAbort();
    }
    const QString ext = platform::ExcelExt(Settings().Option.ExcelExt).toLower();
    // If the template name does not resolve to an existing file, a new one-sheet workbook is used
    // instead, and output still goes ahead.
    auto openTemplate = [&](const QString &output) {
        const QString path = ResolveTemplate(templateName, defFolder, output);
        return !path.isEmpty() && QFileInfo::exists(path) ? platform::Workbook::Open(path)
                                                          : platform::Workbook::New(1);
    };
    // Only tables and views have definition sheets, written by their
    // editors' classes.
    auto writer = [](const QTreeWidgetItem *item) -> const TvnWindowClass * {
        // Any other kind gives no writer. Such items are still deselected below.
        const int k = ItemKind(item);
        if (k != 45 && k != 47)
            return nullptr;
        const TvnWindowClass *cls = TvnWindowFactories::Find(EditorClassForKind(k));
        return cls && cls->CreateDocSheet ? cls : nullptr;
    };
    const QList<QTreeWidgetItem *> items = SelectedInOrder(lstObject);
    const int total = int(items.size());
    // One workbook per object, each opened fresh from the template. For example, owner SCOTT and
    // object EMP give target + "SCOTT.EMP" + ext, after invalid file-name characters are removed.
    if (kind == 1) {
        for (int k = 0; k < total; ++k) {
            QTreeWidgetItem *item = items[k];
            lstObject->scrollToItem(item);
            if (m_main)
                m_main->ShowProgress(k + 1, total);
            const QString owner = ItemOwner(item), object = item->text(0);
            try {
                if (const TvnWindowClass *cls = writer(item)) {
                    const QString file =
                        target + RemoveInvalidFileNameChars(owner + u'.' + object) + ext;
                    std::unique_ptr<platform::Workbook> book = openTemplate(file);
                    platform::Worksheet *sheet = book->ActiveSheet();
                    // No other names are passed, since this is the only sheet the code names in
                    // this book.
                    sheet->SetName(UniqueSheetName(owner + u'.' + object, {}));
                    cls->CreateDocSheet(this, definition, owner, object, *sheet);
                    // The folder is created only when a book is about to be saved, so a run that
                    // writes nothing creates no folder.
                    QDir().mkpath(target);
                    book->SaveAs(file);
                }
            } catch (const std::exception &) {
                // One object that cannot be written does not stop the others.
            }
            // Deselected whether the object was written, skipped or failed.
            item->setSelected(false);
            if (EscapePressed())
                break;
        }
        return;
    }
    // Kind 2 uses one book. The template's active sheet is copied for each object.
    std::unique_ptr<platform::Workbook> book = openTemplate(target);
    platform::Worksheet *templateSheet = book->ActiveSheet();
    QStringList taken;
    // Holds the names already in the book, including the template sheet's, so each copy gets a
    // name apart from them.
    for (int i = 1; i <= book->Count(); ++i)
        taken << book->Sheet(i)->Name();
    for (int k = 0; k < total; ++k) {
        QTreeWidgetItem *item = items[k];
        lstObject->scrollToItem(item);
        if (m_main)
            m_main->ShowProgress(k + 1, total);
        const QString owner = ItemOwner(item), object = item->text(0);
        try {
            if (const TvnWindowClass *cls = writer(item)) {
                platform::Worksheet *sheet = templateSheet->Copy();
                const QString sheetName = UniqueSheetName(owner + u'.' + object, taken);
                sheet->SetName(sheetName);
                taken << sheetName;
                cls->CreateDocSheet(this, definition, owner, object, *sheet);
            }
        } catch (const std::exception &) {
        }
        item->setSelected(false);
        if (EscapePressed())
            break;
    }
    // The template sheet is removed only when the book holds more than it, so the saved book keeps
    // at least one sheet.
    if (book->Count() > 1)
        templateSheet->Delete();
    QDir().mkpath(folderOf(target));
    book->SaveAs(target);
}

// Lists the selected objects in the definition's template, with one sheet per type and owner and
// one body block of rows per object. Creation and change dates come from ALL_OBJECTS, and comments
// from ALL_TAB_COMMENTS.
void TfrmObject::WriteExcelDefinitionSheet(const QString &definition, const QString &outputFile)
{
    struct Key
    {
        QString Type, Owner, Name;
        QString sortKey() const { return Type + u',' + Owner + u',' + Name; }
    };
    // Any failure in here, except db::EAbort which ends without a message, goes to HandleException
    // instead of out of the method. OutputReport therefore still shows its completion message.
    try {
        QList<Key> keys;
        for (QTreeWidgetItem *item : SelectedInOrder(lstObject)) {
            const int k = ItemKind(item);
            // Items of kinds 73 and 74 are left out of the list but are still deselected.
            if (k != 73 && k != 74)
                keys << Key{ItemType(item), ItemOwner(item), item->text(0)};
            item->setSelected(false);
        }
        // Sorting puts equal type and owner next to each other, which the grouping loop needs.
        // Ties keep list order, because the sort is stable.
        std::stable_sort(keys.begin(), keys.end(), [](const Key &a, const Key &b) {
            return a.sortKey().compare(b.sortKey(), Qt::CaseInsensitive) < 0;
        });
        const QString defFolder = DataDir() + u"xlsdef/"_qs;
        TvnListDefinition d;
        try {
            d = ReadListDefinition(defFolder + definition + u".def"_qs);
        } catch (const EDocumentError &e) {
            // A malformed definition is shown and ends the method. Other errors reach the outer
            // catch.
            if (e.kind() != EDocumentError::Malformed)
                throw;
            ShowMessageBox(e.message(), MB_OK | MB_ICONERROR);
            return;
        }
        // Both start at 1, so an empty definition still gives a 1-by-1 block. For example, body
        // cells at (1,2) and (2,5) give a height of 2 and a width of 5.
        int width = 1, height = 1;
        for (const TvnDocCell &c : d.Header + d.Body)
            width = std::max(width, c.Col);
        for (const TvnDocCell &c : d.Body)
            height = std::max(height, c.Row);

        const QString path = ResolveTemplate(d.Template, defFolder, outputFile);
        // Unlike writeDocSheets, this output has no fallback: a missing template stops it.
        if (path.isEmpty() || !QFileInfo::exists(path))
            throw std::runtime_error(
                (u"テンプレートファイル "_qs + path + u" が見つかりません。"_qs).toStdString());
        std::unique_ptr<platform::Workbook> book = platform::Workbook::Open(path);
        platform::Worksheet *first = book->ActiveSheet();

        // One sheet per type and owner: the first group keeps the template
        // sheet, each later one a copy of it placed before it.
        struct Group
        {
            QString Type, Owner;
            QList<Key> Objects;
            platform::Worksheet *Sheet = nullptr;
        };
        QList<Group> groups;
        for (const Key &k : keys) {
            // For example, the sorted keys (TABLE,A,X), (TABLE,A,Y) and (VIEW,A,Z) give two
            // groups.
            if (groups.isEmpty() || groups.last().Type != k.Type || groups.last().Owner != k.Owner)
                groups << Group{k.Type, k.Owner, {}, nullptr};
            groups.last().Objects << k;
        }
        QStringList taken;
        // The template sheet is left out because it is renamed for the first group.
        for (int i = 1; i <= book->Count(); ++i)
            if (book->Sheet(i) != first)
                taken << book->Sheet(i)->Name();
        for (qsizetype g = 0; g < groups.size(); ++g) {
            platform::Worksheet *sheet = g == 0 ? first : first->Copy();
            const QString sheetName =
                UniqueSheetName(groups[g].Type + u'.' + groups[g].Owner, taken);
            sheet->SetName(sheetName);
            taken << sheetName;
            groups[g].Sheet = sheet;
        }

        // The rows of one body block: BodyCount objects of `height` rows each, with a BodyCount of
        // 0 treated as 1. For example, BodyCount 3 and height 2 give 6 rows.
        const int blockRows = std::max(1, d.BodyCount) * height;
        for (const Group &group : groups) {
            platform::Worksheet *sheet = group.Sheet;
            sheet->Activate();
            const int n = int(group.Objects.size());
            // The template's body block repeated below itself until every
            // object has its rows.
            if (d.BodyCount > 0) {
                // A rounded-up division. For example, n = 7 and BodyCount 3 give 3 blocks; blocks
                // 2 and 3 are copied below the first, covering 18 rows from BodyTop.
                const int blocks = (n + d.BodyCount - 1) / d.BodyCount;
                const platform::CellRange source =
                    sheet->Range(d.BodyTop, 1, d.BodyTop + blockRows - 1, 255);
                for (int b = 1; b < blocks; ++b)
                    source.Copy(sheet->Range(d.BodyTop + b * blockRows, 1,
                                             d.BodyTop + (b + 1) * blockRows - 1, 255));
            }
            // One row per object row and one column per definition column. Entries no cell sets
            // stay as empty QVariants.
            QList<QVariantList> block(n * height, QVariantList(width));
            for (int j = 0; j < n; ++j) {
                const Key &object = group.Objects[j];
                QString created, updated;
                access::TvnOraQuery *q = OpenQueryParams(
                    u"SELECT TO_CHAR(CREATED, 'yyyy-mm-dd'), TO_CHAR(TO_DATE(TIMESTAMP, "
                    "'yyyy-mm-dd:hh24:mi:ss'), 'yyyy-mm-dd') FROM ALL_OBJECTS WHERE OWNER = "
                    ":OWNER AND OBJECT_NAME = :NAME AND OBJECT_TYPE = :TYPE"_qs,
                    {object.Owner, object.Name, object.Type});
                if (!q->Eof()) {
                    created = q->Fields()[0]->AsString();
                    const QString second = q->Fields()[1]->AsString();
                    // Left empty when the change date equals the creation date, so an object
                    // unchanged since its creation day shows only the created date.
                    updated = second != created ? second : QString();
                }
                q->Close();
                for (const TvnDocCell &cell : d.Body) {
                    if (cell.Col < 1)
                        continue;
                    QVariant value;
                    switch (cell.Item) {
                    case 5:
                        // Objects are numbered from 1 within each sheet.
                        value = j + 1;
                        break;
                    case 6:
                        value = object.Name;
                        break;
                    case 7:
                        value = object.Owner;
                        break;
                    case 8:
                        value = created;
                        break;
                    case 9:
                        value = updated;
                        break;
                    case 10: {
                        const int k = ObjectTypeToKind(object.Type);
                        // Only kinds 45, 47 and 61 look up a comment. For any other kind the cell
                        // is skipped and left as the template has it.
                        if (k != 45 && k != 47 && k != 61)
                            continue;
                        access::TvnOraQuery *c = OpenQueryParams(
                            u"SELECT COMMENTS FROM ALL_TAB_COMMENTS WHERE OWNER = :OWNER AND "
                            "TABLE_NAME = :NAME"_qs,
                            {object.Owner, object.Name});
                        value = c->Eof() ? QString() : c->Fields()[0]->AsString();
                        c->Close();
                        break;
                    }
                    default:
                        continue;
                    }
                    // Row ROW of a body of several rows lies ROW - 1 rows below
                    // the object's first row.
                    block[j * height + std::max(0, cell.Row - 1)][cell.Col - 1] = value;
                }
            }
            // With no objects, nothing is written into the body.
            if (n > 0)
                sheet->Range(d.BodyTop, 1, d.BodyTop + n * height - 1, width).SetValues(block);
            // Header cells with a row or column below 1 are skipped. Item 4 writes the group's
            // type and item 7 its owner.
            for (const TvnDocCell &cell : d.Header) {
                if (cell.Row < 1 || cell.Col < 1)
                    continue;
                if (cell.Item == 4)
                    sheet->SetValue(cell.Row, cell.Col, group.Type);
                else if (cell.Item == 7)
                    sheet->SetValue(cell.Row, cell.Col, group.Owner);
            }
            // Leaves each sheet's cursor on A1 when the book is opened.
            sheet->Range(u"A1"_qs).Activate();
            sheet->Range(u"A1"_qs).Select();
        }
        QDir().mkpath(folderOf(outputFile));
        // Written beside the old file and put in its place only when
        // complete: a failed save leaves the old file as it was.
        book->SaveAs(outputFile);
    } catch (const db::EAbort &) {
    } catch (const std::exception &e) {
        HandleException(e);
    }
}

} // namespace vn
