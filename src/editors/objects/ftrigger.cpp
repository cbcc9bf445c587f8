#include "editors/objects/ftrigger.h"

#include "access/dberrors.h"
#include "access/odoraQuery.h"
#include "common/vnmsg.h"
#include "common/vnsub.h"
#include "common/vnsubui.h"
#include "controls/vnstdctl.h"
#include "editors/tables/ffldlist.h"
#include "main/fddlpreview.h"
#include "main/fobject.h"
#include "main/rcross.h"
#include "main/vnicons.h"
#include "sqltext/vnmemo.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace vn
{

namespace
{

const QString kStatusDisabled = u"DISABLED"_qs;

} // namespace

const TvnEditorKind &TfrmTrigger::TriggerKind()
{
    static const TvnEditorKind kind{
        "vn::TfrmTrigger", u"TRIGGER"_qs, 57, u"TRIGGER"_qs, true, false, true};
    return kind;
}

TfrmTrigger::TfrmTrigger(TfrmObject *objectWindow, const QString &owner, const QString &name)
    : TvnObjectEditor(objectWindow, TriggerKind(), owner, name, true)
{
    createDefinition();
}

TfrmTrigger::TfrmTrigger(TfrmObject *objectWindow, const QString &owner, const QString &name,
                         int startPage, const QString &table)
    : TvnObjectEditor(objectWindow, TriggerKind(), owner, name, false)
{
    createDefinition();
    Open(startPage == pageSource || startPage == pageCross ? startPage : pageDefine);
    // After the construction's control settings, which decide the letter
    // case the boxes keep.
    if (name.isEmpty()) {
        cmbTableOwner->setEditText(owner);
        cmbTableName->setEditText(table);
        txtBody->setText(u"BEGIN\n  NULL;\nEND;"_qs);
        SetChanged(false);
        UpdateActions();
    }
}

void TfrmTrigger::CreateScript(TfrmObject *objectWindow, const TvnWindowArgs &args, QIODevice &out)
{
    TfrmTrigger editor(objectWindow, args.Owner, args.Name);
    if (!args.TargetOwner.isEmpty() && !args.TargetName.isEmpty())
        editor.m_copyOwner = args.TargetOwner;
    try {
        editor.WriteCreateScript(out, args.TargetOwner, args.TargetName);
    } catch (const db::EAbort &) {
        // The end of every script-mode construction.
    }
}

void TfrmTrigger::createDefinition()
{
    qryTrigger = CreateQuery(u"qryTrigger"_qs);
    qryTriggerColumns = CreateQuery(u"qryTriggerColumns"_qs);
    qryError = CreateQuery(u"qryError"_qs);

    m_defineContent = new QWidget;
    m_defineContent->setObjectName(u"pnlDefine"_qs);
    auto *content = new QVBoxLayout(m_defineContent);
    content->setContentsMargins(4, 4, 4, 0);
    grpHead = new QGroupBox(u"起動条件"_qs, m_defineContent);
    grpHead->setObjectName(u"grpHead"_qs);
    content->addWidget(grpHead);
    txtBody = new TvnMemo(m_defineContent);
    txtBody->setObjectName(u"txtBody"_qs);
    txtBody->setAccessibleName(u"本文"_qs);
    content->addWidget(txtBody, 1);

    auto *grid = new QGridLayout(grpHead);
    grid->setHorizontalSpacing(8);
    auto label = [this](const QString &text, QWidget *buddy, const char *name = nullptr) {
        auto *l = new QLabel(text, grpHead);
        if (name)
            l->setObjectName(QString::fromLatin1(name));
        l->setBuddy(buddy);
        return l;
    };
    auto edit = [this](const char *name) {
        auto *e = new TvnStrEdit(grpHead);
        e->setObjectName(QString::fromLatin1(name));
        connect(e, &TvnStrEdit::changed, this, &TvnObjectEditor::OnChange);
        // Typed in upper case unless the setting keeps names as typed.
        connect(e, &QLineEdit::textEdited, this, [this, e](const QString &text) {
            if (UserLowerName || text == text.toUpper())
                return;
            const int pos = e->cursorPosition();
            e->setText(text.toUpper());
            e->setCursorPosition(pos);
        });
        return e;
    };
    auto combo = [this](const char *name) {
        auto *c = new TvnComboBox(grpHead);
        c->setObjectName(QString::fromLatin1(name));
        c->setEditable(true);
        c->setCharCase(TvnComboBox::ecUpperCase);
        c->setMinimumWidth(160);
        connect(c, &TvnComboBox::changed, this, &TvnObjectEditor::OnChange);
        c->installEventFilter(this);
        if (c->lineEdit())
            c->lineEdit()->installEventFilter(this);
        return c;
    };

    // Row 0: timing and events.
    auto *timing = new QWidget(grpHead);
    auto *timingRow = new QHBoxLayout(timing);
    timingRow->setContentsMargins(0, 0, 0, 0);
    rdoBefore = new TvnRadioButton(u"前"_qs, timing);
    rdoBefore->setObjectName(u"rdoBefore"_qs);
    rdoAfter = new TvnRadioButton(u"後"_qs, timing);
    rdoAfter->setObjectName(u"rdoAfter"_qs);
    rdoInstead = new TvnRadioButton(u"代替"_qs, timing);
    rdoInstead->setObjectName(u"rdoInstead"_qs);
    rdoBefore->setChecked(true);
    auto *events = new QWidget(grpHead);
    auto *eventRow = new QHBoxLayout(events);
    eventRow->setContentsMargins(0, 0, 0, 0);
    chkInsert = new TvnCheckBox(u"INSERT"_qs, events);
    chkInsert->setObjectName(u"chkInsert"_qs);
    chkUpdate = new TvnCheckBox(u"UPDATE"_qs, events);
    chkUpdate->setObjectName(u"chkUpdate"_qs);
    chkDelete = new TvnCheckBox(u"DELETE"_qs, events);
    chkDelete->setObjectName(u"chkDelete"_qs);
    for (QWidget *w : {static_cast<QWidget *>(rdoBefore), static_cast<QWidget *>(rdoAfter),
                       static_cast<QWidget *>(rdoInstead)})
        timingRow->addWidget(w);
    for (TvnCheckBox *b : {chkInsert, chkUpdate, chkDelete})
        eventRow->addWidget(b);
    eventRow->addStretch();
    grid->addWidget(label(u"タイミング"_qs, rdoBefore), 0, 0);
    grid->addWidget(timing, 0, 1);
    grid->addWidget(events, 0, 2, 1, 3);

    // Row 1: table and the updated columns.
    cmbTableOwner = combo("cmbTableOwner");
    cmbTableName = combo("cmbTableName");
    grid->addWidget(label(u"スキーマ"_qs, cmbTableOwner, "lblTableOwner"), 1, 0);
    grid->addWidget(cmbTableOwner, 1, 1);
    grid->addWidget(label(u"テーブル"_qs, cmbTableName, "lblTableName"), 1, 2);
    grid->addWidget(cmbTableName, 1, 3, 1, 2);
    txtUpdCol = edit("txtUpdCol");
    lblUpdCol = label(u"変更列"_qs, txtUpdCol, "lblUpdCol");
    btnField = new QToolButton(grpHead);
    btnField->setObjectName(u"btnField"_qs);
    btnField->setIcon(MainImage(12));
    btnField->setToolTip(u"項目一覧"_qs);
    grid->addWidget(lblUpdCol, 2, 0);
    grid->addWidget(txtUpdCol, 2, 1, 1, 3);
    grid->addWidget(btnField, 2, 4);

    // Row 3: correlation names, row level and its condition.
    txtOld = edit("txtOld");
    txtNew = edit("txtNew");
    auto *names = new QWidget(grpHead);
    auto *nameRow = new QHBoxLayout(names);
    nameRow->setContentsMargins(0, 0, 0, 0);
    nameRow->addWidget(label(u"旧"_qs, txtOld));
    nameRow->addWidget(txtOld);
    nameRow->addWidget(label(u"新"_qs, txtNew));
    nameRow->addWidget(txtNew);
    grid->addWidget(label(u"　相関名"_qs, txtOld), 3, 0);
    grid->addWidget(names, 3, 1);
    chkRow = new TvnCheckBox(u"行トリガー"_qs, grpHead);
    chkRow->setObjectName(u"chkRow"_qs);
    grid->addWidget(chkRow, 3, 2);
    txtWhen = edit("txtWhen");
    lblWhen = label(u"　制限"_qs, txtWhen, "lblWhen");
    grid->addWidget(lblWhen, 4, 0);
    grid->addWidget(txtWhen, 4, 1, 1, 4);
    lblStatus = new QLabel(grpHead);
    lblStatus->setObjectName(u"lblStatus"_qs);
    grid->addWidget(lblStatus, 0, 5);
    grid->setColumnStretch(3, 1);

    connect(chkRow, &QCheckBox::toggled, this, [this] { chkRowClick(); });
    connect(chkUpdate, &QCheckBox::toggled, this, [this] { chkUpdateClick(); });
    for (QAbstractButton *b : std::initializer_list<QAbstractButton *>{
             rdoBefore, rdoAfter, rdoInstead, chkInsert, chkDelete})
        connect(b, &QAbstractButton::toggled, this, &TvnObjectEditor::OnChange);
    connect(txtBody, &QsciScintilla::textChanged, this, &TvnObjectEditor::OnChange);
    connect(btnField, &QToolButton::clicked, this,
            [this] { Guarded([this] { btnFieldClick(); }); });
    chkRowClick();
    chkUpdateClick();

    // The error list follows the active page, under its content.
    spl1 = new QSplitter(Qt::Vertical);
    spl1->setObjectName(u"spl1"_qs);
    spl1->setChildrenCollapsible(true);
    lstError = new QListWidget;
    lstError->setObjectName(u"lstError"_qs);
    spl1->addWidget(lstError);
    connect(lstError, &QListWidget::itemDoubleClicked, this,
            [this] { Guarded([this] { lstErrorDblClick(); }); });
    auto *define = new QVBoxLayout(tabDefine);
    define->setContentsMargins(0, 0, 0, 0);
    define->addWidget(m_defineContent);
    placeErrorList();
    setErrorListHeight(0);
}

void TfrmTrigger::placeErrorList()
{
    QWidget *page = pagObject->currentWidget();
    QWidget *content = page == tabSource  ? static_cast<QWidget *>(txtSource)
                       : page == tabCross ? static_cast<QWidget *>(fraCross)
                                          : m_defineContent;
    if (!page || !page->layout() || content == m_placed)
        return;
    const QList<int> sizes = spl1->sizes();
    if (m_placed) {
        QWidget *home = m_placed == txtSource  ? tabSource
                        : m_placed == fraCross ? tabCross
                                               : tabDefine;
        home->layout()->addWidget(m_placed);
    }
    spl1->insertWidget(0, content);
    page->layout()->addWidget(spl1);
    spl1->setStretchFactor(0, 1);
    m_placed = content;
    if (sizes.size() == 2)
        setErrorListHeight(sizes[1]);
}

void TfrmTrigger::setErrorListHeight(int height)
{
    lstError->setVisible(height > 0);
    const int total = qMax(spl1->height(), height + 1);
    spl1->setSizes({total - height, height});
}

void TfrmTrigger::InitQueries()
{
    for (access::TvnOraQuery *q : {qryTrigger, qryTriggerColumns, qryError})
        q->ParamCheck = true;
    qryTrigger->SetSQLText(TrigRowQuery(ObjectWindow() ? ObjectWindow()->ServerVersion : 100000));
    qryTriggerColumns->SetSQLText(TrigColumnsQuery());
    // Only the trigger's own errors: a procedure or package may share its name.
    qryError->SetSQLText(
        u"SELECT SEQUENCE, LINE, POSITION, TEXT FROM ALL_ERRORS WHERE OWNER = :OWNER AND "
        "NAME = :NAME AND TYPE = 'TRIGGER' ORDER BY SEQUENCE"_qs);
}

void TfrmTrigger::ReadDefinition()
{
    HeaderLineCount = 0;
    if (!IsNew()) {
        access::TvnOraQuery &q = OpenDefinition(*qryTrigger);
        auto text = [&q](int i) { return q.Fields()[i]->AsString(); };
        const QString type = text(2), events = text(3);
        const QString when = text(7), body = text(10), action = text(11);
        const QString tableOwner = text(4), tableName = text(5), referencing = text(6);
        m_status = text(8);
        q.Close();
        rdoBefore->setChecked(type.contains(u"BEFORE"_qs));
        rdoAfter->setChecked(type.contains(u"AFTER"_qs));
        rdoInstead->setChecked(type.contains(u"INSTEAD"_qs));
        chkInsert->setChecked(events.contains(u"INSERT"_qs));
        chkDelete->setChecked(events.contains(u"DELETE"_qs));
        chkUpdate->setChecked(events.contains(u"UPDATE"_qs));
        QStringList cols;
        if (chkUpdate->isChecked()) {
            qryTriggerColumns->Close();
            qryTriggerColumns->Params().Items(0)->SetAsString(OwnerName());
            qryTriggerColumns->Params().Items(1)->SetAsString(ObjectName());
            qryTriggerColumns->Open();
            for (; !qryTriggerColumns->Eof(); qryTriggerColumns->Next())
                cols << QuoteIdentifier(qryTriggerColumns->Fields()[4]->AsString());
            qryTriggerColumns->Close();
        }
        txtUpdCol->setText(cols.join(u','));
        cmbTableOwner->setEditText(tableOwner);
        cmbTableName->setEditText(tableName);
        QString oldName, newName;
        TrigCorrelationNames(referencing, oldName, newName);
        txtOld->setText(oldName);
        txtNew->setText(newName);
        chkRow->setChecked(type.contains(u"EACH ROW"_qs));
        if (chkRow->isChecked())
            txtWhen->setText(when);
        txtBody->setText(TrigBodyText(action, body, txtBody->text()));
        txtBody->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
        txtBody->SetCaretPos(0, 0);
    } else {
        m_status.clear();
    }
    lblStatus->setText(m_status == kStatusDisabled ? u"DISABLED"_qs : QString());
    chkRowClick();
    chkUpdateClick();
    if (ScriptMode == 0) {
        placeErrorList();
        ShowCompileErrors();
    }
}

TTrigValues TfrmTrigger::Values() const
{
    TTrigValues v;
    v.TimingOf = rdoBefore->isChecked()    ? TTrigValues::Before
                 : rdoAfter->isChecked()   ? TTrigValues::After
                 : rdoInstead->isChecked() ? TTrigValues::Instead
                                           : TTrigValues::None;
    v.Insert = chkInsert->isChecked();
    v.Update = chkUpdate->isChecked();
    v.Delete = chkDelete->isChecked();
    v.UpdCol = txtUpdCol->text();
    v.Old = txtOld->text();
    v.New = txtNew->text();
    v.Row = chkRow->isChecked();
    v.When = txtWhen->text();
    v.Body = txtBody->text();
    return v;
}

void TfrmTrigger::GetCreateDDL(QStringList &lines)
{
    SQLWaitCursor wait;
    QString tableOwner = cmbTableOwner->currentText().trimmed();
    QString owner = OwnerName();
    if (ScriptMode == 1 && !m_copyOwner.isEmpty()) {
        if (tableOwner == owner)
            tableOwner = m_copyOwner;
        owner = m_copyOwner;
    }
    const QString table = QualifiedOwnerIf(tableOwner, owner) +
                          QuoteIdentifier(cmbTableName->currentText().trimmed());
    // A CREATE OR REPLACE enables the trigger: a disabled one is disabled
    // again, so that a re-run keeps its state.
    const bool disabled = !IsNew() && m_status == kStatusDisabled;
    lines << TrigCreateLines(CreateName(), table, Values(), !IsNew() || ScriptMode == 1,
                             &HeaderLineCount, disabled ? CreateName() : QString());
}

void TfrmTrigger::Compile(QObject *sender)
{
    Q_UNUSED(sender);
    CheckNameAndOwner();
    CheckLoadedState();
    const bool define = IsPageActive(tabDefine);
    const bool source = IsPageActive(tabSource);
    if (define) {
        if (cmbTableName->IsEmpty())
            Refuse(u"テーブル名を入力して下さい。"_qs, cmbTableName);
        if (!chkInsert->isChecked() && !chkUpdate->isChecked() && !chkDelete->isChecked())
            Refuse(u"トリガーの起動タイミングを指定して下さい。"_qs, chkInsert);
    }
    QStringList lines;
    if (define) {
        GetCreateDDL(lines);
    } else if (source) {
        lines = SourceLines();
    }
    if (TrimBlanks(lines.join(u"\r\n"_qs)).isEmpty()) {
        ShowMessageBox(u"変更箇所が見つかりませんでした。"_qs, MB_OK | MB_ICONWARNING);
        SetIsNew(false);
        LoadDefinition();
        return;
    }
    if (!source && !TfrmDDLPreview::Execute(lines, OwnerName(), ObjectName()))
        return;
    TfrmObject *w = ObjectWindow();
    if (!IsNew())
        w->SaveSourceBefore(OwnerName(), ObjectName(), TriggerKind().Kind);
    // A disabled trigger is replaced enabled and disabled after: cut short
    // between the two, it would fire. The journal lets the next open finish
    // the change or put back the old text and state.
    TvnRecoveryPlan plan;
    if (!IsNew())
        plan.Repair = WholeScriptToRun(TriggerKind().Kind, OwnerName(), ObjectName());
    ExecScriptKeepingState(lines, plan);
    if (ShowCompileErrors()) {
        // The text stands on the server, with its errors.
        if (!IsNew())
            KeepStateAsLoaded();
        ShowMessageBox(u"コンパイルエラーが発生しました。"_qs, MB_OK | MB_ICONWARNING);
        return;
    }
    ShowMessageBox(u"コンパイルは正常に終了しました。"_qs, MB_OK | MB_ICONINFORMATION);
    w->SaveSourceAfter(OwnerName(), ObjectName(), TriggerKind().Kind);
    SetIsNew(false);
    LoadDefinition();
}

QList<TvnObjectEditor::TvnStatePart> TfrmTrigger::StateParts() const
{
    const QString where = u" FROM ALL_TRIGGERS WHERE OWNER = :1 AND TRIGGER_NAME = :2"_qs;
    const QString firing = u"起動条件"_qs;
    const bool callable = !ObjectWindow() || ObjectWindow()->ServerVersion >= 80100;
    return {{u"本文"_qs, u"SELECT TRIGGER_BODY"_qs + (callable ? u", ACTION_TYPE"_qs : QString()) + where},
            {u"状態"_qs, u"SELECT STATUS"_qs + where},
            {firing, u"SELECT TRIGGER_TYPE, TRIGGERING_EVENT, TABLE_OWNER, TABLE_NAME, REFERENCING_NAMES, "
                     "WHEN_CLAUSE"_qs + where},
            {firing, u"SELECT COLUMN_NAME FROM ALL_TRIGGER_COLS WHERE TRIGGER_OWNER = :1 AND TRIGGER_NAME = :2 "
                     "AND COLUMN_LIST = 'YES' ORDER BY COLUMN_NAME"_qs}};
}

bool TfrmTrigger::ShowCompileErrors()
{
    lstError->clear();
    qryError->Close();
    qryError->Params().Items(0)->SetAsString(OwnerName());
    qryError->Params().Items(1)->SetAsString(ObjectName());
    qryError->Open();
    for (; !qryError->Eof(); qryError->Next()) {
        const QString item =
            TrigErrorItem(qryError->Fields()[1]->AsString(), qryError->Fields()[2]->AsString(),
                          qryError->Fields()[3]->AsString());
        if (!item.isEmpty())
            lstError->addItem(item);
    }
    qryError->Close();
    const bool any = lstError->count() > 0;
    setErrorListHeight(any ? qMax(60, (height() - tolCmd->height() - spl1->handleWidth()) / 2) : 0);
    return any;
}

void TfrmTrigger::lstErrorDblClick()
{
    QListWidgetItem *item = lstError->currentItem();
    if (!item)
        return;
    const bool define = IsPageActive(tabDefine);
    // The server counts a trigger's lines from its body's first line: in the
    // body editor that is the first line, in the source text the line after
    // the header as the text now stands.
    int header = 0;
    if (!define) {
        header = TrigHeaderLineCount(txtSource->text());
        if (header < 0)
            header = HeaderLineCount;
    }
    TTrigCaret caret = TrigErrorCaret(item->text(), header);
    TvnMemo *target = define ? txtBody : txtSource;
    const int last = qMax(0, target->lines() - 1);
    if (caret.Row > last) {
        caret.Row = last;
        caret.Column = 0;
    }
    QString line = target->text(caret.Row);
    while (line.endsWith(u'\n') || line.endsWith(u'\r'))
        line.chop(1);
    caret.Column = qMin(caret.Column, int(line.size()));
    target->setFocus();
    target->SetCaretPos(caret.Row, caret.Column);
}

void TfrmTrigger::chkRowClick()
{
    txtWhen->setEnabled(chkRow->isChecked());
    lblWhen->setEnabled(chkRow->isChecked());
    OnChange();
}

void TfrmTrigger::chkUpdateClick()
{
    const bool on = chkUpdate->isChecked();
    txtUpdCol->setEnabled(on);
    lblUpdCol->setEnabled(on);
    btnField->setEnabled(on);
    OnChange();
}

void TfrmTrigger::btnFieldClick()
{
    QStringList list;
    for (const QString &n : txtUpdCol->text().split(u','))
        if (!n.trimmed().isEmpty())
            list << n.trimmed();
    // The box shows names quoted where they need it; the chooser knows them
    // as the dictionary does.
    for (QString &n : list)
        if (n.size() > 1 && n.startsWith(u'"') && n.endsWith(u'"'))
            n = n.mid(1, n.size() - 2);
    const QStringList before = list;
    TfrmFieldList::Execute(ObjectWindow(), cmbTableOwner->currentText().trimmed(), list,
                           cmbTableName->currentText().trimmed());
    if (list == before)
        return;
    QStringList quoted;
    for (const QString &n : list)
        quoted << QuoteIdentifier(n);
    const QString text = quoted.join(u", "_qs);
    if (!text.isEmpty() && text != txtUpdCol->text()) {
        txtUpdCol->setText(text);
        OnChange();
    }
}

void TfrmTrigger::cmbTableOwnerDropDown()
{
    QStringList users;
    ObjectWindow()->GetUserList(users, false);
    const QString text = cmbTableOwner->currentText();
    const QSignalBlocker block(cmbTableOwner);
    cmbTableOwner->clear();
    cmbTableOwner->addItems(users);
    cmbTableOwner->setEditText(text);
}

void TfrmTrigger::cmbTableNameDropDown()
{
    QStringList names;
    ObjectWindow()->GetObjectNameList(names, cmbTableOwner->currentText().trimmed(),
                                      rdoInstead->isChecked() ? u"VIEW"_qs : u"TABLE"_qs);
    const QString text = cmbTableName->currentText();
    const QSignalBlocker block(cmbTableName);
    cmbTableName->clear();
    cmbTableName->addItems(names);
    cmbTableName->setEditText(text);
}

bool TfrmTrigger::eventFilter(QObject *watched, QEvent *event)
{
    // The lists are read each time they are about to drop down.
    const bool opens = event->type() == QEvent::MouseButtonPress ||
                       (event->type() == QEvent::KeyPress &&
                        (static_cast<QKeyEvent *>(event)->key() == Qt::Key_F4 ||
                         (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Down &&
                          static_cast<QKeyEvent *>(event)->modifiers() & Qt::AltModifier)));
    if (opens && ObjectWindow()) {
        if (watched == cmbTableOwner || (cmbTableOwner && watched == cmbTableOwner->lineEdit()))
            Guarded([this] { cmbTableOwnerDropDown(); });
        else if (watched == cmbTableName || (cmbTableName && watched == cmbTableName->lineEdit()))
            Guarded([this] { cmbTableNameDropDown(); });
    }
    return TvnObjectEditor::eventFilter(watched, event);
}

} // namespace vn
