#include "editors/objects/vnobjedit.h"

#include "access/odoraQuery.h"
#include "common/vnmsg.h"
#include "common/vnsettings.h"
#include "common/vnsub.h"
#include "common/vnsubui.h"
#include "common/vntextfile.h"
#include "controls/fprint.h"
#include "controls/vnstdctl.h"
#include "editors/tables/rgrant.h"
#include "controls/vncomctrls.h"
#include "main/fmain.h"
#include "main/fobject.h"
#include "main/vnusercmd.h"
#include "main/rcross.h"
#include "main/vnfiledlg.h"
#include "main/vnicons.h"
#include "main/vnlogonrecovery.h"
#include "main/vnscript.h"
#include "sqltext/vnmemo.h"
#include "sqltext/vnsqlsplit.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QGuiApplication>
#include <QDir>
#include <QDomElement>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIODevice>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QKeyEvent>
#include <QShowEvent>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>

namespace vn
{

namespace
{

// A load that ends early (no row, an error) still leaves the form unchanged
// and the cursor as it was.
struct LoadEnd
{
    TvnObjectEditor *form;
    ~LoadEnd()
    {
        form->SetChanged(false);
        form->UpdateActions();
    }
};

// While it lives, DDL built here carries every physical attribute: what
// makes an existing object again, or puts it back, must not lose where it
// lies for the sake of a shorter script on screen or in a file.
class WholePhysicalOutput
{
public:
    WholePhysicalOutput()
        : m_option(Settings().Option.ShowStorageSource), m_script(Settings().ScriptOption)
    {
        TScriptOption &so = Settings().ScriptOption;
        Settings().Option.ShowStorageSource = true;
        so.Pct = so.Trn = so.Tablespace = so.Storage = so.CacheLog = true;
    }
    ~WholePhysicalOutput()
    {
        Settings().Option.ShowStorageSource = m_option;
        Settings().ScriptOption = m_script;
    }
    WholePhysicalOutput(const WholePhysicalOutput &) = delete;
    WholePhysicalOutput &operator=(const WholePhysicalOutput &) = delete;

private:
    const bool m_option;
    const TScriptOption m_script;
};

// The text of a field as the user typed it.
QString fieldText(QWidget *field)
{
    if (auto *memo = qobject_cast<QsciScintilla *>(field))
        return memo->text();
    if (auto *box = qobject_cast<QComboBox *>(field))
        return box->currentText();
    if (auto *edit = qobject_cast<QLineEdit *>(field))
        return edit->text();
    if (auto *plain = qobject_cast<QPlainTextEdit *>(field))
        return plain->toPlainText();
    return {};
}

// A field as the window names it: its own name where it has one, else its
// label's words, else its group's title, else its page's caption.
QString fieldName(QWidget *field, QTabWidget *pages)
{
    if (!field->accessibleName().isEmpty())
        return field->accessibleName();
    auto words = [](QString text) {
        text.remove(u'&');
        static const QRegularExpression key(u"\\(.\\)$"_qs);
        return TrimBlanks(text.remove(key).replace(u'\u3000', u' '));
    };
    for (QWidget *w = field; w && w != pages; w = w->parentWidget()) {
        if (w->parentWidget())
            for (QLabel *label : w->parentWidget()->findChildren<QLabel *>())
                if (label->buddy() == w && !words(label->text()).isEmpty())
                    return words(label->text());
        if (auto *group = qobject_cast<QGroupBox *>(w); group && w != field)
            return words(group->title());
        if (const int page = pages->indexOf(w); page >= 0)
            return words(pages->tabText(page));
    }
    return field->objectName();
}

} // namespace

TvnObjectEditor::TvnObjectEditor(TfrmObject *objectWindow, const TvnEditorKind &kind,
                                 const QString &owner, const QString &name, bool scriptMode)
    : TvnForm(objectWindow), m_kind(kind)
{
    ScriptMode = scriptMode ? 1 : 0;
    if (!scriptMode && !name.isEmpty())
        if (TfrmMain *main = TfrmMain::Instance())
            if (QWidget *open = main->FindChildForm(kind.ClassName, CaptionFor(kind, objectWindow, owner, name), true,
                                                    objectWindow)) {
                // The window shows the object as it was read then: without
                // edits of its own it reads the object as it is now.
                if (auto *editor = qobject_cast<TvnObjectEditor *>(open); editor && !editor->Changed())
                    Guarded([editor] { editor->LoadDefinition(); });
                throw db::EAbort();
            }
    createControls();
    qrySQL = CreateQuery(u"qrySQL"_qs);
    cmbSchema->setEditText(owner);
    txtName->setText(name);
}

QString TvnObjectEditor::CaptionFor(const TvnEditorKind &kind, TfrmObject *objectWindow,
                                    const QString &owner, const QString &name)
{
    return kind.Word + u" - "_qs + (kind.HasOwner ? owner + u'.' : QString()) + name + u" @ "_qs +
           (objectWindow ? objectWindow->ServerName() : QString());
}

QString TvnObjectEditor::OwnerName() const
{
    return cmbSchema->currentText().trimmed();
}

QString TvnObjectEditor::ObjectName() const
{
    return txtName->text().trimmed();
}

void TvnObjectEditor::createControls()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    mnuTool = new QMenuBar(this);
    mnuTool->setObjectName(u"mnuTool"_qs);
    mnuObject = mnuTool->addMenu(m_kind.Word + u"(&O)"_qs);
    mnuObject->setObjectName(u"mnuObject"_qs);
    layout->setMenuBar(mnuTool);

    // The names stand in a row under the tool bar, so that a narrow window
    // hides neither behind the tool bar's overflow.
    auto *bar = new QVBoxLayout;
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(0);
    tolCmd = new QToolBar(this);
    tolCmd->setObjectName(u"tolCmd"_qs);
    tolCmd->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tolCmd->setIconSize(QSize(16, 16));
    bar->addWidget(tolCmd);
    layout->addLayout(bar);

    auto action = [this](const char *objectName, const QString &text, const QString &hint,
                         int image) {
        auto *a = new QAction(MainImage(image), text, this);
        a->setObjectName(QString::fromLatin1(objectName));
        a->setToolTip(hint);
        a->setStatusTip(hint);
        addAction(a);
        tolCmd->addAction(a);
        return a;
    };
    actCompile = action("actCompile", u"作成(&C)"_qs,
                        u"現在の設定値を元にオブジェクトを作成・修正します。"_qs, 15);
    actDelete = action("actDelete", u"削除(&D)"_qs, u"オブジェクトを削除します。"_qs, 41);
    actRefresh =
        action("actRefresh", u"戻す(&R)"_qs, u"表示中の情報を変更前の状態に戻します。"_qs, 16);
    actExit = action("actExit", u"終了(&X)"_qs, u"画面を閉じます。"_qs, 42);
    connect(actCompile, &QAction::triggered, this, [this] { Guarded([this] { RunCompile(actCompile); }); });
    connect(actDelete, &QAction::triggered, this, [this] { Guarded([this] { actDeleteExecute(); }); });
    connect(actRefresh, &QAction::triggered, this, [this] { Guarded([this] { Reload(actRefresh); }); });
    connect(actExit, &QAction::triggered, this, [this] { actExitExecute(); });
    mnuObject->addAction(actCompile);
    mnuObject->addAction(actDelete);
    mnuObject->addSeparator();

    pnlName = new QWidget(this);
    pnlName->setObjectName(u"pnlName"_qs);
    auto *names = new QHBoxLayout(pnlName);
    names->setContentsMargins(6, 2, 6, 4);
    cmbSchema = new TvnComboBox(pnlName);
    cmbSchema->setObjectName(u"cmbSchema"_qs);
    cmbSchema->setEditable(true);
    cmbSchema->setCharCase(TvnComboBox::ecUpperCase);
    cmbSchema->setMaxVisibleItems(20);
    cmbSchema->setMinimumWidth(100);
    txtName = new TvnStrEdit(pnlName);
    txtName->setObjectName(u"txtName"_qs);
    txtName->setMinimumWidth(120);
    auto *lblSchema = new QLabel(u"スキーマ"_qs, pnlName);
    lblSchema->setBuddy(cmbSchema);
    auto *lblName = new QLabel(u"名前"_qs, pnlName);
    lblName->setBuddy(txtName);
    if (m_kind.HasOwner) {
        names->addWidget(lblSchema);
        names->addWidget(cmbSchema);
        names->addSpacing(8);
    } else {
        lblSchema->hide();
        cmbSchema->hide();
        lblName->setText(u"　名前"_qs);
    }
    names->addWidget(lblName);
    names->addWidget(txtName, 1);
    names->addStretch();
    bar->addWidget(pnlName);
    // Names are typed in upper case unless the setting keeps them as typed.
    connect(txtName, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (UserLowerName || text == text.toUpper())
            return;
        const int pos = txtName->cursorPosition();
        txtName->setText(text.toUpper());
        txtName->setCursorPosition(pos);
    });
    connect(txtName, &TvnStrEdit::changed, this, &TvnObjectEditor::OnChange);
    connect(cmbSchema, &TvnComboBox::changed, this, &TvnObjectEditor::OnChange);
    if (auto *line = cmbSchema->lineEdit())
        line->installEventFilter(this);
    cmbSchema->installEventFilter(this);

    pagObject = new QTabWidget(this);
    pagObject->setObjectName(u"pagObject"_qs);
    layout->addWidget(pagObject, 1);
    // A page filled by one widget.
    auto page = [this](const char *name, const QString &caption, QWidget *content) {
        auto *tab = new QWidget;
        tab->setObjectName(QString::fromLatin1(name));
        if (content) {
            auto *l = new QVBoxLayout(tab);
            l->setContentsMargins(0, 0, 0, 0);
            l->addWidget(content);
        }
        pagObject->addTab(tab, caption);
        return tab;
    };
    // The kind lays its definition controls out itself.
    tabDefine = page("tabDefine", u"定義情報"_qs, nullptr);
    if (m_kind.HasSource) {
        txtSource = new TvnMemo;
        txtSource->setObjectName(u"txtSource"_qs);
        tabSource = page("tabSource", u"ソース"_qs, txtSource);
        connect(txtSource, &QsciScintilla::textChanged, this, [this] {
            if (!m_quietReload)
                OnChange();
        });
        InstallFormCodeAssist(qrySQL);
    }
    if (m_kind.HasGrant) {
        fraGrant = new TfraGrant;
        tabGrant = page("tabGrant", u"権限"_qs, fraGrant);
        connect(fraGrant, &TfraGrant::marksChanged, this, &TvnObjectEditor::OnChange);
    }
    if (m_kind.HasCross) {
        fraCross = new TfraCross;
        tabCross = page("tabCross", u"相関"_qs, fraCross);
    }
    PageControl = pagObject;
    connect(pagObject, &QTabWidget::currentChanged, this, [this](int index) {
        if (m_pageGuard)
            return;
        const int from = m_page;
        if (index == from)
            return;
        bool change = false;
        Guarded([&] { change = pagObjectChanging(from); });
        if (!change) {
            const QSignalBlocker block(pagObject);
            pagObject->setCurrentIndex(from);
            return;
        }
        m_page = pagObject->currentIndex();
        Guarded([this] { pagObjectChange(); });
    });
}

QAction *TvnObjectEditor::AddKindAction(const char *name, const QString &text,
                                        const QString &hint, int image)
{
    auto *a = new QAction(MainImage(image), text, this);
    a->setObjectName(QString::fromLatin1(name));
    SetHint(a, hint);
    addAction(a);
    tolCmd->addAction(a);
    mnuObject->addAction(a);
    return a;
}

void TvnObjectEditor::Open(int startPage)
{
    CreateTaskButton();
    SetImageIndex(m_kind.Kind);
    InitQueries();
    QWidget *start = tabDefine;
    if (startPage == pageSource && tabSource)
        start = tabSource;
    else if (startPage == pageCross && tabCross)
        start = tabCross;
    else if (startPage == pageGrant && tabGrant)
        start = tabGrant;
    {
        const QSignalBlocker block(pagObject);
        pagObject->setCurrentWidget(start);
        m_page = pagObject->currentIndex();
    }
    SetIsNew(ObjectName().isEmpty());
    AfterConstruction();
    if (!IsNew()) {
        RecoverInterrupted(OwnerName(), ObjectName(), m_kind.Word);
        for (const int kind : JournalledWith())
            RecoverInterrupted(OwnerName(), ObjectName(), KindToObjectType(kind), kind);
    }
    LoadDefinition();
    auto *timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &TvnObjectEditor::UpdateActions);
    timer->start(250);
}

void TvnObjectEditor::UpdateActions()
{
    actCompile->setEnabled(actCompileUpdate());
    actDelete->setEnabled(actDeleteUpdate());
}

void TvnObjectEditor::WriteCreateScript(QIODevice &out, const QString &targetOwner,
                                        const QString &targetName)
{
    if (!targetOwner.isEmpty() && !targetName.isEmpty()) {
        m_scriptOwner = targetOwner;
        m_scriptName = targetName;
    }
    SetImageIndex(m_kind.Kind);
    InitQueries();
    pagObject->setCurrentWidget(tabDefine);
    m_page = pagObject->currentIndex();
    AfterConstruction();
    LoadDefinition();
    QStringList lines;
    if (txtSource)
        lines = txtSource->text().split(u'\n');
    else
        GetCreateDDL(lines);
    for (QString &l : lines)
        if (l.endsWith(u'\r'))
            l.chop(1);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    WriteScript(out, lines);
    throw db::EAbort();
}

QString TvnObjectEditor::CreateName() const
{
    const bool target = ScriptMode == 1 && !m_scriptName.isEmpty();
    return QualifiedOwner(target ? m_scriptOwner : OwnerName()) +
           QuoteIdentifier(target ? m_scriptName : ObjectName());
}

QString TvnObjectEditor::CreateBareName() const
{
    return ScriptMode == 1 && !m_scriptName.isEmpty() ? m_scriptName : ObjectName();
}

bool TvnObjectEditor::IsPageActive(QWidget *page) const
{
    return page && pagObject->currentWidget() == page;
}

access::TvnOraQuery &TvnObjectEditor::OpenDefinition(access::TvnOraQuery &query)
{
    query.Close();
    query.Params().Items(0)->SetAsString(OwnerName());
    query.Params().Items(1)->SetAsString(ObjectName());
    query.Open();
    if (query.Eof()) {
        query.Close();
        if (ScriptMode == 0)
            ShowMessageBox(u"定義情報を読み込めませんでした。"_qs, MB_OK | MB_ICONERROR);
        throw db::EAbort();
    }
    return query;
}

void TvnObjectEditor::LoadDefinition()
{
    LoadEnd end{this};
    SQLWaitCursor wait;
    m_quietReload = true;
    struct Quiet
    {
        bool &flag;
        ~Quiet() { flag = false; }
    } quiet{m_quietReload};
    // Read before the definition: a change between the two reads stops the
    // next compile rather than slipping past it.
    const QStringList state = ScriptMode == 0 && !IsNew() ? stateNow() : QStringList();
    ReadDefinition();
    SaveValues();
    if (txtSource && (IsPageActive(tabSource) || ScriptMode == 1)) {
        QStringList lines;
        GetCreateDDL(lines);
        txtSource->setText(lines.join(u'\n'));
        txtSource->setModified(false);
        txtSource->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
        txtSource->SetCaretPos(0, 0);
    }
    if (fraGrant && IsPageActive(tabGrant))
        fraGrant->LoadGrants(OwnerName(), ObjectName());
    if (fraCross && IsPageActive(tabCross))
        fraCross->LoadDependencies(OwnerName(), ObjectName());
    m_loadedState = state;
    LoadKindPage();
    m_loadedTexts.clear();
    for (QWidget *field : textFields())
        m_loadedTexts.append({field, fieldText(field)});
}

namespace
{

// A state query's rows as one text: every column of every row.
QString objectStateText(access::TvnOraQuery &q)
{
    QStringList rows;
    for (; !q.Eof(); q.Next()) {
        QStringList row;
        for (int i = 0; i < q.Fields().Count(); ++i)
            row << q.Fields()[i]->AsString();
        rows << row.join(u'\x1f');
    }
    q.Close();
    return rows.join(u'\x1e');
}

} // namespace

QStringList TvnObjectEditor::stateNow()
{
    TfrmObject *w = ObjectWindow();
    if (!w)
        return {};
    QStringList out;
    const QString identity = StateQuery();
    QStringList queries{identity};
    for (const TvnStatePart &part : StateParts())
        queries << part.Query;
    for (const QString &query : queries) {
        if (query.isEmpty()) {
            out << QString();
            continue;
        }
        // Kinds without an owner bind the name alone.
        const QStringList binds =
            query.contains(u":1"_qs) ? QStringList{OwnerName(), ObjectName()} : QStringList{ObjectName()};
        out << objectStateText(*w->OpenQueryParams(query, binds));
    }
    return out;
}

void TvnObjectEditor::KeepStateAsLoaded()
{
    m_loadedState = ScriptMode == 0 && !IsNew() ? stateNow() : QStringList();
}

void TvnObjectEditor::ExecScriptKeepingState(const QStringList &lines, const TvnRecoveryPlan &plan)
{
    try {
        ExecScriptJournalled(lines, OwnerName(), ObjectName(), plan);
    } catch (...) {
        if (!IsNew())
            KeepStateAsLoaded();
        throw;
    }
}

void TvnObjectEditor::RunCompile(QObject *sender)
{
    struct Checked
    {
        bool &flag;
        ~Checked() { flag = false; }
    } checked{m_stateChecked};
    CheckLoadedState();
    m_stateChecked = true;
    Compile(sender);
}

void TvnObjectEditor::CheckLoadedState()
{
    // Without a name the kind's own checks refuse the compile first.
    if (m_stateChecked || IsNew() || m_loadedState.isEmpty() || ObjectName().isEmpty() ||
        (m_kind.HasOwner && OwnerName().isEmpty()))
        return;
    const QStringList now = stateNow();
    const QList<TvnStatePart> parts = StateParts();
    // The identity first: an object gone or made again is said as such.
    const bool identityChanged = !StateQuery().isEmpty() && now.value(0) != m_loadedState.value(0);
    QStringList changed;
    for (int i = 0; i < parts.size(); ++i)
        if (StatePartCompared(i) && now.value(i + 1) != m_loadedState.value(i + 1))
            changed << parts[i].Label;
    changed.removeDuplicates();
    if (!identityChanged && changed.isEmpty())
        return;
    // What the window would compile was worked out from a state the server
    // no longer holds (the object gone, made again, or changed elsewhere).
    const QString object =
        m_kind.HasOwner ? QuoteQualified(OwnerName(), ObjectName()) : QuoteIdentifier(ObjectName());
    if (identityChanged && now.value(0).isEmpty()) {
        ShowMessageBox(u"%1 は、この画面に読み込んだ後でサーバーから削除されました。変更は実行していません。"_qs.arg(object),
                       MB_OK | MB_ICONWARNING);
        throw db::EAbort();
    }
    const QString kept = CopyTypedSource();
    const QString what = identityChanged ? u"作り直されたか、他のセッションで変更されました"_qs
                                         : u"変わったもの: "_qs + changed.join(u"、"_qs);
    ShowMessageBox(u"%1 は、この画面に読み込んだ後でサーバー上で変更されました（%2）。変更は実行せず、サーバーの今の定義を"
                   "読み込み直しました。変更をやり直して下さい。"_qs.arg(object, what) + kept,
                   MB_OK | MB_ICONWARNING);
    LoadDefinition();
    throw db::EAbort();
}

QList<QWidget *> TvnObjectEditor::textFields() const
{
    QList<QWidget *> fields;
    for (QWidget *w : pagObject->findChildren<QWidget *>()) {
        if (auto *memo = qobject_cast<QsciScintilla *>(w)) {
            if (!memo->isReadOnly())
                fields << memo;
        } else if (auto *edit = qobject_cast<QLineEdit *>(w)) {
            // A password is never put where any program can read it.
            if (edit->isReadOnly() || edit->echoMode() != QLineEdit::Normal)
                continue;
            auto *box = qobject_cast<QComboBox *>(edit->parentWidget());
            fields << (box ? static_cast<QWidget *>(box) : edit);
        } else if (auto *plain = qobject_cast<QPlainTextEdit *>(w)) {
            if (!plain->isReadOnly())
                fields << plain;
        }
    }
    return fields;
}

QList<QPair<QString, QString>> TvnObjectEditor::TypedTexts() const
{
    QList<QPair<QString, QString>> typed;
    for (const auto &[field, loaded] : m_loadedTexts) {
        if (!field)
            continue;
        const QString now = fieldText(field);
        if (now != loaded)
            typed.append({fieldName(field, pagObject), now});
    }
    return typed;
}

QString TvnObjectEditor::CopyTypedSource()
{
    const QList<QPair<QString, QString>> typed = Changed() ? TypedTexts() : QList<QPair<QString, QString>>();
    if (typed.isEmpty())
        return {};
    QStringList names;
    for (const auto &t : typed)
        names << t.first;
    if (typed.size() == 1) {
        QGuiApplication::clipboard()->setText(typed[0].second);
        return u"編集中の%1はクリップボードにコピーしてあります。"_qs.arg(names[0]);
    }
    QStringList parts;
    for (const auto &t : typed)
        parts << u"-- "_qs + t.first << t.second;
    QGuiApplication::clipboard()->setText(parts.join(u'\n'));
    return u"編集中の%1はクリップボードにコピーしてあります（それぞれ「-- 名前」の行の後）。"_qs.arg(names.join(u"、"_qs));
}

void TvnObjectEditor::PrintCreateDDL()
{
    const QString title = m_kind.HasOwner ? OwnerName() + u'.' + ObjectName() : ObjectName();
    TfrmPrint::Execute(
        title,
        [this, title](QWidget *) {
            TfrmPrint::BeginPages();
            struct End
            {
                ~End() { TfrmPrint::EndPages(); }
            } end;
            QStringList lines;
            GetCreateDDL(lines);
            TfrmPrint::PrintLines(title, lines, false);
        },
        this);
}

void TvnObjectEditor::BuildReportEntries(int type, QMenu *output,
                                         const std::function<void(const QString &)> &click)
{
    const char *const mark = "vnReport";
    for (QMenu *menu : {mnuObject, output})
        if (menu)
            for (QAction *a : menu->actions())
                if (a->property(mark).isValid()) {
                    menu->removeAction(a);
                    a->deleteLater();
                }
    QMenu *mainMenu = TfrmMain::Instance() ? TfrmMain::Instance()->mnuReportMenu : nullptr;
    const QFileInfoList files = QDir(DataDir() + u"xlsdef/"_qs)
                                    .entryInfoList({u"*.def"_qs}, QDir::Files, QDir::Unsorted);
    for (const QFileInfo &f : files) {
        const QString name = f.completeBaseName();
        try {
            const TvnDocElement d = ReadVnDocument(f.filePath(), u"XLSDEF"_qs, 99.9);
            if (d.isNull() || FindDocItem(d.attribute(u"TYPE"_qs), 1) != type)
                continue;
        } catch (const EDocumentError &) {
            continue; // unreadable or foreign documents are passed by
        }
        QKeySequence shortcut;
        if (mainMenu)
            for (QAction *m : mainMenu->actions())
                if (m->property("vnName").toString() == name)
                    shortcut = m->shortcut();
        for (QMenu *menu : {mnuObject, output}) {
            if (!menu)
                continue;
            QString caption = name;
            auto *a = new QAction(MainImage(44), caption.replace(u'&', u"&&"_qs), menu);
            a->setProperty(mark, name);
            a->setProperty("vnReportOn", bool(click));
            a->setShortcut(shortcut);
            a->setEnabled(bool(click) && (menu != mnuObject || !IsNew()));
            if (click)
                connect(a, &QAction::triggered, this, [this, click, name] { Guarded([&] { click(name); }); });
            menu->addAction(a);
        }
    }
}

TvnObjectEditor::TOutputActions TvnObjectEditor::AddOutputActions(QAction *before)
{
    TOutputActions a;
    auto action = [this](const char *name, const QString &text, int image) {
        auto *act = new QAction(MainImage(image), text, this);
        act->setObjectName(QString::fromLatin1(name));
        return act;
    };
    a.Output = action("actOutput", u"出力(&P)"_qs, 36);
    a.Print = action("actPrint", u"印刷(&P)"_qs, 98);
    a.Save = action("actSave", u"ファイル保存(&S)"_qs, 18);
    auto *popOutput = new QMenu(this);
    popOutput->setObjectName(u"popOutput"_qs);
    popOutput->addAction(a.Print);
    popOutput->addAction(a.Save);
    a.Button = new QToolButton(tolCmd);
    a.Button->setObjectName(u"btnOutput"_qs);
    a.Button->setDefaultAction(a.Output);
    a.Button->setMenu(popOutput);
    a.Button->setPopupMode(QToolButton::MenuButtonPopup);
    a.Button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tolCmd->insertWidget(before, a.Button);
    mnuObject->addSeparator();
    mnuObject->addAction(a.Print);
    mnuObject->addAction(a.Save);
    connect(a.Output, &QAction::triggered, a.Button, &QToolButton::showMenu);
    return a;
}

void TvnObjectEditor::SaveLinesAs(const QStringList &lines)
{
    QString &dir = Settings().Option.FileDir;
    TvnSaveDialogRequest request;
    request.FileName = dir + u'/' + OwnerName() + u'.' + ObjectName() + u".sql"_qs;
    request.Filter = u"SQLファイル(*.sql)|*.sql|すべてのファイル(*.*)|*.*"_qs;
    const std::optional<QString> file = PromptSaveFileName(this, request);
    if (!file)
        return;
    try {
        WriteLinesTo(*file, lines);
    } catch (const ETextFileError &e) {
        ShowMessageBox(QString::fromUtf8(e.what()), MB_OK | MB_ICONERROR);
        return;
    }
    ShowMessageBox(u"スクリプトが出力されました。"_qs, MB_OK | MB_ICONINFORMATION);
    dir = QFileInfo(*file).absolutePath();
}

void TvnObjectEditor::WriteLinesTo(const QString &fileName, const QStringList &lines)
{
    WriteTextFile(fileName, EncodeTextFile(lines, TvnTextFormat{}));
}

void TvnObjectEditor::OnChange()
{
    if (!m_quietReload)
        SetChanged(true);
    UpdateActions();
}

bool TvnObjectEditor::actCompileUpdate() const
{
    return Changed() || IsPageActive(tabSource);
}

bool TvnObjectEditor::actDeleteUpdate() const
{
    return !IsNew();
}

void TvnObjectEditor::Refuse(const QString &text, QWidget *focus)
{
    ShowMessageBox(text, MB_OK | MB_ICONWARNING);
    if (focus)
        focus->setFocus();
    throw db::EAbort();
}

void TvnObjectEditor::GetDropDDL(QStringList &lines)
{
    lines << DropStatement() << u"/"_qs;
}

QString TvnObjectEditor::DropStatement() const
{
    return u"DROP "_qs + KindToObjectType(m_kind.Kind) + u' ' +
           (m_kind.HasOwner ? QuoteIdentifier(OwnerName()) + u'.' : QString()) +
           QuoteIdentifier(ObjectName());
}

QList<TvnRecoveryGrant> TvnObjectEditor::KeptGrants()
{
    TfrmObject *w = ObjectWindow();
    if (!w || !m_kind.HasGrant)
        return {};
    QList<TvnRecoveryGrant> grants;
    access::TvnOraQuery *q = w->OpenQueryParams(
        w->IsDBA ? u"SELECT GRANTEE, PRIVILEGE, NULL, GRANTOR, GRANTABLE FROM DBA_TAB_PRIVS WHERE OWNER = :O AND "
                   "TABLE_NAME = :N UNION ALL SELECT GRANTEE, PRIVILEGE, COLUMN_NAME, GRANTOR, GRANTABLE FROM "
                   "DBA_COL_PRIVS WHERE OWNER = :O AND TABLE_NAME = :N ORDER BY 1, 2, 3, 4"_qs
                 : u"SELECT GRANTEE, PRIVILEGE, NULL, GRANTOR, GRANTABLE FROM ALL_TAB_PRIVS WHERE TABLE_SCHEMA = :O "
                   "AND TABLE_NAME = :N UNION ALL SELECT GRANTEE, PRIVILEGE, COLUMN_NAME, GRANTOR, GRANTABLE FROM "
                   "ALL_COL_PRIVS WHERE TABLE_SCHEMA = :O AND TABLE_NAME = :N ORDER BY 1, 2, 3, 4"_qs,
        {OwnerName(), ObjectName()});
    for (; !q->Eof(); q->Next())
        grants << TvnRecoveryGrant{q->Fields()[0]->AsString(), TrimBlanks(q->Fields()[1]->AsString()),
                                   q->Fields()[2]->AsString(), q->Fields()[3]->AsString(),
                                   q->Fields()[4]->AsString() == u"YES"_qs};
    q->Close();
    return grants;
}

QStringList TvnObjectEditor::GrantsChangingGrantor(const QList<TvnRecoveryGrant> &grants)
{
    QStringList changing;
    if (grants.isEmpty() || !ObjectWindow())
        return changing;
    TvnWindowRecoveryServer server(ObjectWindow(), m_kind.Kind);
    TvnGrantingSession session(server, OwnerName(), ObjectName());
    for (const TvnRecoveryGrant &g : grants) {
        if (session.MakesAsGrantor(g))
            continue;
        // The grantor the dictionary will show: the owner where this
        // session grants in his name (a DBA's GRANT ANY OBJECT PRIVILEGE),
        // else the session's user.
        TvnRecoveryGrant asOwner = g;
        asOwner.Grantor = OwnerName();
        changing << RecoveryGrantText(g) + u" → "_qs + (session.MakesAsGrantor(asOwner) ? OwnerName() : session.User());
    }
    return changing;
}

void TvnObjectEditor::AskRegrant(const QStringList &changing)
{
    if (changing.isEmpty())
        return;
    if (ShowMessageBox(u"次の権限は、元の付与者として付与し直すことができません。作り直すと付与者が「→」の後のユーザーに"
                       "変わり、元の付与者が取り消しても取り消されなくなります。\r\n"_qs +
                           changing.join(u"\r\n"_qs) + u"\r\n処理を続行しますか？"_qs,
                       MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
        throw db::EAbort();
}

void TvnObjectEditor::buildStatements(QStringList &lines, TvnRecoveryPlan &plan, QStringList &regranted)
{
    const bool recreate = NeedsRecreate();
    const bool dropFirst = !IsNew() && recreate;
    // An existing object made again from the definition page comes back
    // where and as it lay, whatever the storage clauses shown leave out;
    // text typed on the source page runs as typed.
    std::optional<WholePhysicalOutput> whole;
    if (dropFirst)
        whole.emplace();
    QStringList kept;
    if (dropFirst) {
        GetDropDDL(lines);
        // Dropping the object takes its privileges along; they are granted
        // again after the new CREATE, or after the old one when the new one
        // fails, each by its grantor where this session can. The old one is
        // the kind's own script of the object as the server holds it now.
        plan.Grants = KeptGrants();
        regranted = GrantsChangingGrantor(plan.Grants);
        kept = KeptLines();
        plan.Restore = RestoreLines();
        if (!plan.Restore.isEmpty())
            plan.Restore << kept;
        plan.DropNew << DropStatement() << u"/"_qs << MovedDropLines();
        plan.RemadeNote = RemadeNote();
        TfrmObject *w = ObjectWindow();
        kept << RecoveryGrantLines(OwnerName(), ObjectName(), plan.Grants, w ? w->UserName() : QString());
    }
    if (!IsNew()) {
        plan.IdentityQuery = IdentityQuery();
        plan.Repair = RepairLines();
        if (!plan.Repair.isEmpty())
            plan.RepairNote = RepairNote();
        // A repair that has to make the object again brings its grants
        // back as their grantors made them.
        if (!dropFirst && !plan.Repair.isEmpty())
            plan.Grants = KeptGrants();
    }
    if (IsPageActive(tabDefine)) {
        if (recreate)
            GetCreateDDL(lines);
        else
            GetAlterDDL(lines);
    } else if (IsPageActive(tabGrant) && fraGrant) {
        fraGrant->GetGrantDDL(lines);
    } else if (IsPageActive(tabSource) && txtSource) {
        lines << SourceStatements();
    }
    if (dropFirst && !IsPageActive(tabCross) && !kept.isEmpty()) {
        // A typed text need not end with its "/": what follows it is a
        // statement of its own, never the tail of the last one typed.
        qsizetype last = lines.size() - 1;
        while (last >= 0 && TrimBlanks(lines[last]).isEmpty())
            --last;
        if (last >= 0 && !(lines[last] == u"/" && StatementEndLines(lines.mid(0, last + 1)).value(last)))
            lines << u"/"_qs;
        lines << kept;
    }
}

QString TvnObjectEditor::IdentityQuery() const
{
    if (!m_kind.HasOwner)
        return {};
    const QString type = KindToObjectType(m_kind.Kind);
    if (type.isEmpty())
        return {};
    return u"SELECT TO_CHAR(OBJECT_ID) FROM ALL_OBJECTS WHERE OWNER = :1 AND OBJECT_NAME = :2 AND OBJECT_TYPE = "_qs +
           QuoteSQLString(type);
}

QStringList TvnObjectEditor::RestoreLines()
{
    return WholeScriptToRun(m_kind.Kind, OwnerName(), ObjectName());
}

QStringList TvnObjectEditor::WholeScriptToRun(int kind, const QString &owner, const QString &name)
{
    TfrmObject *w = ObjectWindow();
    if (!w)
        return {};
    const WholePhysicalOutput whole;
    return w->ScriptToRun(kind, owner, name, owner, name);
}

bool TvnObjectEditor::AnyRow(const QString &countQuery, const QStringList &binds)
{
    TfrmObject *w = ObjectWindow();
    if (!w)
        return false;
    access::TvnOraQuery *q = w->OpenQueryParams(countQuery, binds);
    const bool any = !q->Eof() && q->Fields()[0]->AsString().toLongLong() > 0;
    q->Close();
    return any;
}

void TvnObjectEditor::CheckNameAndOwner()
{
    ExitActiveControl();
    if (txtName->IsEmpty())
        Refuse(u"名前を入力して下さい。"_qs, txtName);
    if (m_kind.HasOwner && cmbSchema->IsEmpty())
        Refuse(u"スキーマ名を入力して下さい。"_qs, cmbSchema);
}

QStringList TvnObjectEditor::SourceLines() const
{
    QStringList text = txtSource->text().split(u'\n');
    for (QString &l : text)
        if (l.endsWith(u'\r'))
            l.chop(1);
    return text;
}

void TvnObjectEditor::Compile(QObject *sender)
{
    Q_UNUSED(sender);
    CheckNameAndOwner();
    CheckLoadedState();
    CheckValues();

    QStringList lines;
    TvnRecoveryPlan plan;
    QStringList regranted;
    {
        SQLWaitCursor wait;
        buildStatements(lines, plan, regranted);
    }
    AskRegrant(regranted);
    if (TrimBlanks(lines.join(u"\r\n"_qs)).isEmpty()) {
        ShowMessageBox(u"変更箇所が見つかりませんでした。"_qs, MB_OK | MB_ICONWARNING);
        SetIsNew(false);
        LoadDefinition();
        return;
    }
    // The base reloads after a complete run; that load replaces the edits
    // with the server's state without the revert question.
    m_reloadAfterCompile = true;
    struct Reset
    {
        bool &flag;
        ~Reset() { flag = false; }
    } reset{m_reloadAfterCompile};
    ExecuteStatements(lines, OwnerName(), ObjectName(), plan);
}

void TvnObjectEditor::Reload(QObject *sender)
{
    Q_UNUSED(sender);
    if (Changed() && !m_reloadAfterCompile &&
        ShowMessageBox(u"全ての変更を取り消しますか？"_qs, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    LoadDefinition();
}

bool TvnObjectEditor::pagObjectChanging(int from)
{
    if (!Changed())
        return true;
    const int answer = ShowMessageBox(u"情報が変更されています。コンパイルしますか？"_qs,
                                      MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDCANCEL)
        return false;
    if (answer == IDNO) {
        SetChanged(false);
        return true;
    }
    // The compile belongs to the page being left.
    const int to = pagObject->currentIndex();
    {
        const QSignalBlocker block(pagObject);
        pagObject->setCurrentIndex(from);
    }
    Guarded([this] { RunCompile(nullptr); });
    if (Changed())
        return false;
    const QSignalBlocker block(pagObject);
    pagObject->setCurrentIndex(to);
    return true;
}

void TvnObjectEditor::pagObjectChange()
{
    LoadDefinition();
}

void TvnObjectEditor::ChangedIsNew()
{
    TfrmObject *w = ObjectWindow();
    if (IsNew()) {
        setWindowTitle(m_kind.Word + u" - 新規"_qs);
        SetTaskCaption(u"新規"_qs);
    } else {
        setWindowTitle(CaptionFor(m_kind, w, OwnerName(), ObjectName()));
        SetTaskCaption(ObjectName());
    }
    pnlName->setEnabled(IsNew());
    // A new object has no definition sheet yet.
    for (QAction *a : mnuObject->actions())
        if (a->property("vnReport").isValid())
            a->setEnabled(a->property("vnReportOn").toBool() && !IsNew());
    for (QWidget *page : {tabSource, tabGrant, tabCross})
        if (page)
            pagObject->setTabVisible(pagObject->indexOf(page), !IsNew());
    KindChangedIsNew();
    UpdateActions();
    if (IsNew())
        txtName->setFocus();
}

void TvnObjectEditor::actDeleteExecute()
{
    if (IsNew())
        return;
    if (ShowMessageBox(u"オブジェクトを削除しますか？"_qs,
                       MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    {
        SQLWaitCursor wait;
        ObjectWindow()->ExecSQL(DropStatement());
    }
    ShowMessageBox(u"オブジェクトが削除されました。"_qs, MB_OK | MB_ICONINFORMATION);
    SetChanged(false);
    actExitExecute();
}

void TvnObjectEditor::actExitExecute()
{
    CloseForm();
}

void TvnObjectEditor::cmbSchemaDropDown()
{
    if (!ObjectWindow())
        return;
    QStringList users;
    ObjectWindow()->GetUserList(users, false);
    const QString text = cmbSchema->currentText();
    const QSignalBlocker block(cmbSchema);
    cmbSchema->clear();
    cmbSchema->addItems(users);
    cmbSchema->setEditText(text);
}

bool TvnObjectEditor::eventFilter(QObject *watched, QEvent *event)
{
    // The schema list is read when it is about to drop down.
    const bool opens = (event->type() == QEvent::MouseButtonPress && watched == cmbSchema) ||
                       (event->type() == QEvent::KeyPress &&
                        (static_cast<QKeyEvent *>(event)->key() == Qt::Key_F4 ||
                         (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Down &&
                          static_cast<QKeyEvent *>(event)->modifiers() & Qt::AltModifier)));
    if (opens && cmbSchema->count() == 0)
        Guarded([this] { cmbSchemaDropDown(); });
    return TvnForm::eventFilter(watched, event);
}

void TvnObjectEditor::showEvent(QShowEvent *event)
{
    TvnForm::showEvent(event);
    FormShow();
}

void TvnObjectEditor::FormShow()
{
    if (m_shown)
        return;
    m_shown = true;
    for (QAction *a : tolCmd->actions())
        if (auto *b = qobject_cast<QToolButton *>(tolCmd->widgetForAction(a)))
            b->setMinimumWidth(78);
    // The wider buttons make a wider tool bar.
    if (tolCmd->layout())
        tolCmd->layout()->invalidate();
    tolCmd->updateGeometry();
}

} // namespace vn
