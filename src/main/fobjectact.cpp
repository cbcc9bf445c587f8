// The connection window's object actions beyond opening: execute,
// recompile, script output, print, synonyms, dependency pages, the tool
// launchers, the workspace, the DDL search and the hand-over to the export
// and loader front ends; and the tree pop-up's launchers.

#include "main/fobject.h"
#include "main/vnmainutil_p.h"

#include "common/vnmsg.h"
#include "common/vnreg.h"
#include "common/vnsettings.h"
#include "common/vnsub.h"
#include "common/vnsubui.h"
#include "controls/fprint.h"
#include "controls/vncomctrls.h"
#include "controls/vnstdctl.h"
#include "main/fanalyze.h"
#include "main/fgrep.h"
#include "main/flogon.h"
#include "main/fmain.h"
#include "main/vnfactory.h"
#include "main/vnforms.h"
#include "main/vnicons.h"
#include "main/vnobjact.h"
#include "main/vnscript.h"
#include "platform/filewriter.h"

#include <QAction>
#include <QBuffer>
#include <algorithm>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QTreeWidget>

namespace vn
{

void TfrmObject::createObjectActions()
{
    struct Def
    {
        const char *name;
        const char *caption;
        int image;
        void (TfrmObject::*handler)();
    };
    // The list's menu, in the order it shows them; 0 stands for a separator.
    static const Def listActions[] = {
        {"actExec", "実行(&E)", 28, &TfrmObject::actExecExecute},
        {"actCompile", "再コンパイル(&C)", 15, &TfrmObject::actCompileExecute},
        {nullptr, nullptr, 0, nullptr},
        {"actCopy", "コピー(&C)", 21, &TfrmObject::actCopyExecute},
        {"actPaste", "貼り付け(&V)", 22, &TfrmObject::actPasteExecute},
        {"actDelete", "削除(&D)", 41, &TfrmObject::actDeleteExecute},
        {"actConstEnable", "制約を有効にする", -1, &TfrmObject::actConstEnableExecute},
        {"actConstDisable", "制約を無効にする", -1, &TfrmObject::actConstDisableExecute},
        {nullptr, nullptr, 0, nullptr},
        {"actScript", "スクリプト出力(&S)", 18, &TfrmObject::actScriptExecute},
        {"actPrint", "印刷(&P)", 98, &TfrmObject::actPrintExecute},
        {"actSynonym", "シノニム作成(&Y)", 60, &TfrmObject::actSynonymExecute},
        {"actCross", "相関 - クロスリファレンス(&F)", 92, &TfrmObject::actCrossExecute},
        {"actMatrix", "マトリックス表(&M)", -1, &TfrmObject::actMatrixExecute},
        {"actGrant", "権限(&G)", 91, &TfrmObject::actGrantExecute},
        {"actAnalyze", "統計情報(&A)", -1, &TfrmObject::actAnalyzeExecute},
        {"actComment", "コメントチェック(&O)", -1, &TfrmObject::actCommentExecute},
        {"actGrep", "全文検索", 24, &TfrmObject::actGrepExecute},
        {nullptr, nullptr, 0, nullptr},
        {"actAddWorkSpace", "ワークスペースに追加(&W)", -1, &TfrmObject::actAddWorkSpaceExecute},
        {"actExport", "エクスポート(&R)", 7, &TfrmObject::actExportExecute},
        {"actLoad", "ロード(&L)", 9, &TfrmObject::actLoadExecute},
    };
    static const Def treeActions[] = {
        {"actLogon", "接続(&C)", 13, &TfrmObject::actLogonExecute},
        {nullptr, nullptr, 0, nullptr},
        {"actUser", "ユーザー情報(&U)", 2, &TfrmObject::actUserExecute},
        {"actStorage", "表領域情報(&T)", 69, &TfrmObject::actStorageExecute},
        {"actSession", "セッション情報(&S)", 5, &TfrmObject::actSessionExecute},
        {"actLock", "ロック情報(&L)", 6, &TfrmObject::actLockExecute},
        {"actJob", "ジョブ情報(&J)", 97, &TfrmObject::actJobExecute},
        {"actDatabase", "データベース情報(&D)", 1, &TfrmObject::actDatabaseExecute},
        {"actDBExport", "エクスポート(&P)", 7, &TfrmObject::actDBExportExecute},
    };
    auto make = [this](const Def &d) {
        auto *a = new QAction(QString::fromUtf8(d.caption), this);
        a->setObjectName(QString::fromLatin1(d.name));
        if (d.image >= 0)
            a->setIcon(MainImage(d.image));
        connect(a, &QAction::triggered, this,
                [this, handler = d.handler] { Guarded([&] { (this->*handler)(); }); });
        return a;
    };
    mnuObject->addSeparator();
    for (const Def &d : listActions) {
        if (!d.name) {
            mnuObject->addSeparator();
            continue;
        }
        mnuObject->addAction(make(d));
    }
    popTree->addSeparator();
    for (const Def &d : treeActions) {
        if (!d.name) {
            QAction *sep = popTree->addSeparator();
            sep->setObjectName(u"sepLogon"_qs);
            continue;
        }
        popTree->addAction(make(d));
    }
}

QWidget *TfrmObject::openTool(const QString &className, const TvnWindowArgs &args)
{
    if (!m_main || !TvnWindowFactories::Has(className))
        return nullptr;
    return m_main->OpenWindow(className, this, args);
}

bool TfrmObject::isConstraintIndex(const QString &owner, const QString &name)
{
    access::TvnOraQuery *q = OpenQueryParams(
        u"SELECT CONSTRAINT_NAME FROM ALL_CONSTRAINTS WHERE OWNER = :OWNER AND CONSTRAINT_NAME = "
        ":NAME AND CONSTRAINT_TYPE in ('P', 'U')"_qs,
        {owner, name});
    const bool found = !q->Eof();
    q->Close();
    return found;
}

// --- Execute and recompile ----------------------------------------------------------

void TfrmObject::actExecExecute()
{
    ForSelectedItems([&](QTreeWidgetItem *item) {
        const int kind = ItemKind(item);
        if (kind < 51 || kind > 54)
            return;
        TvnWindowArgs args;
        args.Owner = ItemOwner(item);
        args.Name = item->text(0);
        args.Kind = kind;
        // A program whose window is open already comes forward and ends the
        // action there, as the other per-item launchers do.
        if (TvnWindowFactories::Has(u"TfrmExecProc"_qs) && !openTool(u"TfrmExecProc"_qs, args))
            throw db::EAbort();
    });
}

void TfrmObject::actCompileExecute()
{
    if (ShowMessageBox(u"オブジェクトを再コンパイルしますか？"_qs, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    const bool statusColumn =
        lstObject->columnCount() > 3 && lstObject->headerItem()->text(3) == u"状態"_qs;
    auto status = [this](const QTreeWidgetItem *item) -> std::optional<QString> {
        access::TvnOraQuery *q = OpenQueryParams(
            u"SELECT STATUS FROM ALL_OBJECTS WHERE OWNER = :OWNER AND OBJECT_NAME = :NAME AND "
            "OBJECT_TYPE = :TYPE"_qs,
            {ItemOwner(item), item->text(0), ItemType(item)});
        std::optional<QString> s;
        if (!q->Eof())
            s = q->Fields()[0]->AsString();
        q->Close();
        return s;
    };
    ForSelectedItems([&](QTreeWidgetItem *item) {
        bool valid = StatusIsValid(status(item));
        if (!valid) {
            const std::optional<QString> sql =
                RecompileStatement(ItemKind(item), ItemOwner(item), item->text(0), ServerVersion);
            if (!sql)
                return;
            ExecSQL(*sql);
            // The status read again: a unit that still does not compile
            // stays marked.
            valid = status(item).value_or(u"INVALID"_qs) != u"INVALID"_qs;
        }
        if (valid && statusColumn)
            item->setText(3, QString());
    });
    ShowMessageBox(u"オブジェクトが再コンパイルされました。"_qs, MB_OK | MB_ICONINFORMATION);
}

// --- Script output and print ----------------------------------------------------------

void TfrmObject::actScriptExecute()
{
    const auto &dialog = TvnWindowFactories::ScriptOptions();
    if (!dialog)
        return;
    const std::optional<TvnWindowFactories::ScriptTarget> target = dialog(this);
    if (!target)
        return;
    const TScriptOption &so = Settings().ScriptOption;
    std::optional<QString> nameTable;
    if (!target->NameTable.trimmed().isEmpty()) {
        nameTable = QuotedScriptNameTable(target->NameTable.trimmed());
        if (!nameTable)
            throw std::runtime_error(("名前TBL名が無効です。\n" + target->NameTable).toStdString());
    }
    using platform::FileWriter;
    const FileWriter::Mode sameName = so.SameName ? FileWriter::Replace : FileWriter::Append;
    // Each file of the run goes in place when it is whole: one that fails,
    // or a run that fails, leaves the old file as it was.
    platform::FileWriterSet files;
    struct RunFiles
    {
        platform::FileWriterSet *saved;
        explicit RunFiles(platform::FileWriterSet *set) : saved(ScriptOutputFiles()) { ScriptOutputFiles() = set; }
        ~RunFiles() { ScriptOutputFiles() = saved; }
    } runFiles(&files);
    // The single script starts anew unless the run adds to it.
    if (so.OneScript)
        files.Open(target->Path, sameName);
    bool firstGrantFile = true;
    // No file of this run is written over by a later object of it (two
    // names that clean to one file name, a table and its trigger of one
    // name): the later one gets a name of its own, and the user is told.
    QSet<QString> usedFiles, usedGrantFiles;
    QStringList renamed;
    // The foreign keys come after every table: into the one script, or into
    // a file of their own beside the objects' files.
    QStringList deferred;
    struct Deferral
    {
        QStringList *saved;
        explicit Deferral(QStringList *list) : saved(ScriptDeferredStatements()) { ScriptDeferredStatements() = list; }
        ~Deferral() { ScriptDeferredStatements() = saved; }
    } deferral(&deferred);
    ForSelectedItems([&](QTreeWidgetItem *item) {
        const int kind = ItemKind(item);
        const QString owner = ItemOwner(item);
        const QString name = item->text(0);
        if (kind == 73 || kind == 74)
            return;
        if (kind == 46 && isConstraintIndex(owner, name))
            return;
        TvnScriptPathInput in;
        in.Path = target->Path;
        in.OneScript = so.OneScript;
        in.SubDir = so.SubDir;
        in.TreeSort = Settings().Option.TreeSort;
        in.Owner = owner;
        in.TypeText = ItemType(item);
        in.Kind = kind;
        in.Name = name;
        if (nameTable && !so.OneScript) {
            access::TvnOraQuery *q =
                OpenQueryParams(ScriptNameQuery(*nameTable), {owner, name, KindToObjectType(kind)});
            if (!q->Eof())
                in.ScriptName = q->Fields()[0]->AsString();
            q->Close();
        }
        // The single file was emptied once above; every object adds to it.
        QString path = ScriptFilePath(in);
        if (!so.OneScript) {
            const QString wanted = path;
            path = DistinctScriptPath(wanted, usedFiles);
            if (path != wanted)
                renamed << owner + u'.' + name + u" ("_qs + in.TypeText + u"): "_qs + QFileInfo(path).fileName();
        }
        QIODevice &out = files.Open(path, sameName);
        WriteObjectScript(ObjectTypeToKind(in.TypeText), owner, name, out);
        if (so.Grant && (so.GrantMode == 0 || so.OneScript || (so.GrantMode != 1 && so.GrantMode != 2))) {
            WriteGrantScript(owner, name, out);
        } else if (so.Grant) {
            const bool replace = so.SameName && (so.GrantMode == 1 || firstGrantFile);
            firstGrantFile = false;
            QString grantPath = GrantFilePath(in, so.GrantMode);
            if (so.GrantMode == 1)
                grantPath = DistinctScriptPath(grantPath, usedGrantFiles);
            WriteGrantScript(owner, name, files.Open(grantPath, replace ? FileWriter::Replace : FileWriter::Append));
            if (so.GrantMode == 1)
                files.Commit(grantPath);
        }
        // An object's own file is whole once the object is written.
        if (!so.OneScript)
            files.Commit(path);
    });
    if (!deferred.isEmpty()) {
        const QString path = so.OneScript ? target->Path : target->Path + u"_FOREIGN_KEY.SQL"_qs;
        WriteScriptLines(files.Open(path, sameName), deferred);
    }
    files.CommitAll();
    if (renamed.isEmpty())
        ShowMessageBox(u"スクリプトが出力されました。"_qs, MB_OK | MB_ICONINFORMATION);
    else
        ShowMessageBox(u"スクリプトが出力されました。\n\n次のオブジェクトはファイル名が他と重なるため、別の名前で出力しました。\n"_qs +
                           renamed.join(u'\n'),
                       MB_OK | MB_ICONINFORMATION);
}

void TfrmObject::actPrintExecute()
{
    TfrmPrint::Execute(u"選択したオブジェクト"_qs, [this](QWidget *) { PrintSelected(); }, this);
}

void TfrmObject::PrintSelected()
{
    TfrmPrint::BeginPages();
    struct End
    {
        ~End() { TfrmPrint::EndPages(); }
    } end;
    bool first = true;
    for (QTreeWidgetItem *item : SelectedInOrder(lstObject)) {
        const int kind = ItemKind(item);
        const QString owner = ItemOwner(item);
        const QString name = item->text(0);
        if (kind == 73 || kind == 74 || (kind == 46 && isConstraintIndex(owner, name)))
            continue;
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        WriteObjectScript(kind, owner, name, buffer);
        QStringList lines = QString::fromUtf8(buffer.data()).split(u"\r\n"_qs);
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        TfrmPrint::PrintLines(owner + u'.' + name, lines, first);
        first = false;
    }
}

// --- Synonyms, dependency pages, tools ------------------------------------------------

void TfrmObject::actSynonymExecute()
{
    static const QList<int> kinds{45, 47, 51, 52, 53, 55, 58, 60, 61};
    ForSelectedItems([&](QTreeWidgetItem *item) {
        if (!kinds.contains(ItemKind(item)))
            return;
        TvnWindowArgs args = EditorArgs(60, UserName(), QString(), 0, 0);
        args.TargetOwner = ItemOwner(item);
        args.TargetName = item->text(0);
        args.TargetType = ItemType(item);
        openTool(u"TfrmSynonym"_qs, args);
    });
}

void TfrmObject::actCrossExecute()
{
    static const QList<int> kinds{45, 47, 48, 51, 52, 53, 54, 55, 56, 57, 58, 73};
    ForSelectedItems([&](QTreeWidgetItem *item) {
        const int kind = ItemKind(item);
        if (!kinds.contains(kind))
            return;
        const QString cls = EditorClassForKind(kind);
        if (!TvnWindowFactories::Has(cls))
            return;
        // The dependency page; an editor that is open already comes forward
        // and ends the action.
        if (!openTool(cls, EditorArgs(kind, ItemOwner(item), ItemName(item), 3, 0)))
            throw db::EAbort();
    });
}

void TfrmObject::actMatrixExecute()
{
    if (!lstObject->selectedItems().isEmpty())
        openTool(u"TfrmMatrix"_qs);
}

void TfrmObject::actGrantExecute()
{
    if (!lstObject->selectedItems().isEmpty())
        openTool(u"TfrmGrant"_qs);
}

void TfrmObject::actCommentExecute()
{
    if (!lstObject->selectedItems().isEmpty())
        openTool(u"TfrmComment"_qs);
}

void TfrmObject::actAnalyzeExecute()
{
    TfrmAnalyze::Execute(this);
}

void TfrmObject::actAddWorkSpaceExecute()
{
    QList<TvnWorkSpace> chosen;
    const QString key = ConnectionKey();
    for (QTreeWidgetItem *item : SelectedInOrder(lstObject)) {
        TvnWorkSpace w;
        w.ObjectType = ItemKind(item);
        w.Schema = ItemOwner(item);
        // A partition's entry opens its table or index, which it names.
        w.ObjectName = ItemName(item);
        w.Title = item->text(0) + u" ("_qs + w.Schema + u')';
        w.Connect = key;
        chosen << w;
    }
    if (!AddWorkSpaceEntries(chosen))
        return;
    if (m_main)
        m_main->RefreshWorkSpace();
}

// --- The DDL search ---------------------------------------------------------------------

void TfrmObject::actGrepExecute()
{
    if (m_main && m_main->GetCurrentDB() != this)
        return;
    QString word = cmbFind->currentText();
    int scope = lstObject->selectedItems().isEmpty() ? 1 : 0;
    bool caseSensitive = false;
    if (!TfrmGrep::Execute(word, scope, caseSensitive) || word.isEmpty())
        return;

    TScriptOption &so = Settings().ScriptOption;
    const bool insert = so.Insert;
    struct Restore
    {
        TfrmObject *w;
        bool insert;
        ~Restore()
        {
            Settings().ScriptOption.Insert = insert;
            w->m_treeChangeOn = true;
            w->m_listChangeOn = true;
            w->lstObjectChange();
        }
    } restore{this, insert};
    so.Insert = false;

    if (scope == 3) {
        m_treeChangeOn = false;
        m_treeTimer->stop();
        lstTree->setCurrentItem(lstTree->topLevelItem(0));
        m_treeChangeOn = true;
    }
    if (scope >= 2)
        RefreshList(true);
    QList<QTreeWidgetItem *> candidates;
    for (int i = 0; i < lstObject->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = lstObject->topLevelItem(i);
        if (scope != 0 || item->isSelected())
            candidates << item->clone();
    }
    if (candidates.isEmpty())
        return;

    m_treeChangeOn = false;
    m_listChangeOn = false;
    SQLWaitCursor wait;
    lstObject->clear();
    const int total = int(candidates.size());
    bool stopped = false;
    for (int i = 0; i < total; ++i) {
        QTreeWidgetItem *item = candidates[i];
        if (m_main)
            m_main->ShowProgress(i + 1, total);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        WriteObjectScript(ItemKind(item), ItemOwner(item), item->text(0), buffer);
        if (DdlContains(QString::fromUtf8(buffer.data()), word, caseSensitive)) {
            lstObject->addTopLevelItem(item);
            candidates[i] = nullptr;
        }
        if (EscapePressed()) {
            stopped = true;
            break;
        }
    }
    qDeleteAll(candidates);
    if (!stopped)
        ShowMessageBox(u"検索を完了しました。"_qs, MB_OK | MB_ICONINFORMATION);
}

// --- Hand-over to the export and loader front ends -------------------------------------

// The selected tables as the front ends take them; nothing opens for an
// empty selection.
void TfrmObject::actExportExecute()
{
    handOverSelection(u"TfrmExp"_qs, 2);
}

void TfrmObject::actLoadExecute()
{
    handOverSelection(u"TfrmLoader"_qs, 0);
}

void TfrmObject::handOverSelection(const QString &className, int mode)
{
    QList<QPair<QString, QString>> objects;
    for (QTreeWidgetItem *item : SelectedInOrder(lstObject))
        objects.push_back({ItemOwner(item), item->text(0)});
    TvnWindowArgs args;
    args.Kind = mode;
    args.Text = ObjectListPreset(objects);
    if (!args.Text.isEmpty())
        openTool(className, args);
}

// --- The tree pop-up ---------------------------------------------------------------------

void TfrmObject::actLogonExecute()
{
    const QTreeWidgetItem *node = lstTree->currentItem();
    if (!node || !m_main)
        return;
    TfrmLogon::Execute(m_main, ServerName(), node->text(0), {}, 0, false, false);
}

void TfrmObject::actUserExecute()
{
    openTool(u"TfrmUserList"_qs);
}

void TfrmObject::actStorageExecute()
{
    openTool(u"TfrmStorage"_qs);
}

void TfrmObject::actSessionExecute()
{
    openTool(u"TfrmSession"_qs);
}

void TfrmObject::actLockExecute()
{
    openTool(u"TfrmLock"_qs);
}

void TfrmObject::actJobExecute()
{
    openTool(u"TfrmJobList"_qs);
}

void TfrmObject::actDatabaseExecute()
{
    openTool(u"TfrmDB"_qs);
}

void TfrmObject::actDBExportExecute()
{
    const QTreeWidgetItem *node = lstTree->currentItem();
    if (!node)
        return;
    TvnWindowArgs args;
    if (NodeLevel(node) == 0) {
        args.Kind = 0;
    } else {
        const int image = node->data(0, Qt::UserRole).toInt();
        if (image != 2 && image != 3)
            return;
        args.Kind = 1;
        args.Text = node->text(0) + u"\r\n"_qs;
    }
    openTool(u"TfrmExp"_qs, args);
}

} // namespace vn
