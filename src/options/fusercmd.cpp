#include "options/fusercmd.h"

#include "access/dberrors.h"
#include "common/vnmsg.h"
#include "common/vnreg.h"
#include "common/vnsub.h"
#include "controls/vnedset.h"
#include "controls/vnmnemonic.h"
#include "main/fmain.h"
#include "main/vnfactory.h"
#include "main/vnicons.h"
#include "main/vnusercmd.h"
#include "options/optionwidgets_p.h"
#include "platform/filewriter.h"
#include "sqltext/vnmemo.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QIntValidator>
#include <QKeySequenceEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QXmlStreamWriter>

#include <cmath>

namespace vn
{

using namespace optionwidgets;

QByteArray UserCommandDocument(const TvnUserCommandDoc &d)
{
    QString text = d.SQL;
    text.replace(u"\r\n"_qs, u"\n"_qs);
    QString sql;
    for (const QString &line : text.split(u'\n'))
        sql += line + u"\r\n"_qs;
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(u"VNDOC"_qs);
    xml.writeAttribute(u"VNDOC-VERSION"_qs, u"2"_qs);
    xml.writeStartElement(u"USERCMD"_qs);
    xml.writeAttribute(u"SEQ"_qs, QString::number(d.Seq));
    xml.writeAttribute(u"NAME"_qs, d.Name);
    xml.writeAttribute(u"SHORTCUT"_qs, QString::number(d.ShortCut));
    xml.writeAttribute(u"DIALOG"_qs, d.Dialog ? u"1"_qs : u"0"_qs);
    xml.writeAttribute(u"SQLWINDOW"_qs, d.SQLWindow ? u"1"_qs : u"0"_qs);
    xml.writeAttribute(u"ERROR"_qs, d.Error ? u"1"_qs : u"0"_qs);
    xml.writeAttribute(u"SQL"_qs, sql);
    xml.writeEndDocument();
    return out;
}

void WriteUserCommandFile(const QString &file, const TvnUserCommandDoc &doc)
{
    // Its SQL may set a password: the user's own, not even for a moment
    // another's.
    platform::FileWriter out(file);
    out.SetPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    out.Device().write(UserCommandDocument(doc));
    out.Commit();
}

TvnUserCommandDoc ReadUserCommandFile(const QString &file)
{
    const TvnDocElement c = ReadVnDocument(file, u"USERCMD"_qs, 99.9);
    TvnUserCommandDoc d;
    if (c.isNull())
        return d;
    d.Seq = DocInt(c, u"SEQ"_qs);
    d.Name = DocText(c, u"NAME"_qs);
    d.ShortCut = DocInt(c, u"SHORTCUT"_qs);
    d.Dialog = DocInt(c, u"DIALOG"_qs) != 0;
    d.SQLWindow = DocInt(c, u"SQLWINDOW"_qs) != 0;
    d.Error = DocInt(c, u"ERROR"_qs) != 0;
    d.SQL = DocText(c, u"SQL"_qs);
    return d;
}

bool IsValidCommandName(const QString &name)
{
    const QString t = name.trimmed();
    return !t.isEmpty() && t != u"."_qs && t != u".."_qs && !name.contains(u'/') &&
           !name.contains(u'\\') && RemoveInvalidFileNameChars(name) == name;
}

QString TfrmUserCommand::Folder()
{
    return DataDir() + u"USERCMD/"_qs;
}

TfrmUserCommand::TfrmUserCommand(QWidget *parent) : QDialog(parent)
{
    setObjectName(u"frmUserCommand"_qs);
    setWindowTitle(u"ユーザー定義コマンド"_qs);
    InstallButtonMnemonics(this);
    setSizeGripEnabled(true);
    auto *outer = new QVBoxLayout(this);
    tlbCommand = new QToolBar(this);
    tlbCommand->setObjectName(u"tlbCommand"_qs);
    tlbCommand->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto add = [&](const char *name, const char *caption, int image) {
        QAction *a = tlbCommand->addAction(MainImage(image), QString::fromUtf8(caption));
        a->setObjectName(QString::fromLatin1(name));
        if (auto *b = qobject_cast<QToolButton *>(tlbCommand->widgetForAction(a)))
            b->setMinimumWidth(78);
        return a;
    };
    actSave = add("actSave", "保存(&S)", 15);
    actAdd = add("actAdd", "追加(&A)", 39);
    actDelete = add("actDelete", "削除(&D)", 41);
    actRefresh = add("actRefresh", "戻す(&R)", 16);
    actExit = add("actExit", "終了(&X)", 42);
    outer->addWidget(tlbCommand);

    auto *splitter = new QSplitter(Qt::Vertical, this);
    outer->addWidget(splitter);
    auto *upper = new QWidget(splitter);
    auto *uh = new QHBoxLayout(upper);
    lstCommand = new QListWidget(upper);
    lstCommand->setObjectName(u"lstCommand"_qs);
    uh->addWidget(lstCommand, 1);
    auto *fields = new QWidget(upper);
    auto *form = new QFormLayout(fields);
    txtName = lineEdit(fields, "txtName");
    hotCommand = new QKeySequenceEdit(fields);
    hotCommand->setObjectName(u"hotCommand"_qs);
    // Qt sizes the field for a key sequence; its translated placeholder,
    // which says what to do, is longer.
    if (auto *edit = hotCommand->findChild<QLineEdit *>()) {
        const int frame = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit);
        const QMargins margins = edit->textMargins();
        // Each side: the frame, the field's own two pixels and one for the cursor.
        edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(edit->placeholderText()) +
                              margins.left() + margins.right() + 2 * (frame + 3));
    }
    txtSeq = lineEdit(fields, "txtSeq");
    txtSeq->setValidator(new QIntValidator(0, 999999, txtSeq));
    form->addRow(u"名　前"_qs, txtName);
    form->addRow(u"ショートカット"_qs, hotCommand);
    form->addRow(u"コマンド番号"_qs, txtSeq);
    chkDialog = checkBox(fields, "chkDialog", "実行時に確認画面を表示する");
    chkSQLWindow = checkBox(fields, "chkSQLWindow", "SQL実行画面を使用する");
    chkError = checkBox(fields, "chkError", "エラーを無視する");
    for (QWidget *w : {chkDialog, chkSQLWindow, chkError})
        form->addRow(QString(), w);
    uh->addWidget(fields, 1);
    auto *help = new QLabel(
        u"【 利用可能な置換変数 】\n&0 または &NAME  →オブジェクト名\n&1 または &OWNER →スキーマ名\n"
        "&2 または &TYPE  →オブジェクトタイプ\n&3～ 　　        →その他の情報\n"
        "※数値はオブジェクトリスト中の詳細情報の連番です。"_qs,
        upper);
    help->setObjectName(u"lblHelp"_qs);
    help->setTextFormat(Qt::PlainText);
    uh->addWidget(help);
    txtSQL = new TvnMemo(splitter);
    txtSQL->setObjectName(u"txtSQL"_qs);
    ApplyEditorSettings(txtSQL);
    splitter->setStretchFactor(1, 1);

    connect(actSave, &QAction::triggered, this, [this] { SaveCommand(); });
    connect(actAdd, &QAction::triggered, this, &TfrmUserCommand::actAddExecute);
    connect(actDelete, &QAction::triggered, this, &TfrmUserCommand::actDeleteExecute);
    connect(actRefresh, &QAction::triggered, this, &TfrmUserCommand::actRefreshExecute);
    connect(actExit, &QAction::triggered, this, &QDialog::close);
    connect(lstCommand, &QListWidget::itemClicked, this, &TfrmUserCommand::lstCommandClick);
    connect(txtName, &QLineEdit::textChanged, this, &TfrmUserCommand::setModified);
    connect(txtSeq, &QLineEdit::textChanged, this, &TfrmUserCommand::setModified);
    connect(hotCommand, &QKeySequenceEdit::keySequenceChanged, this, &TfrmUserCommand::setModified);
    connect(txtSQL, &QsciScintilla::textChanged, this, &TfrmUserCommand::setModified);
    for (QCheckBox *c : {chkDialog, chkSQLWindow, chkError})
        connect(c, &QCheckBox::clicked, this, &TfrmUserCommand::setModified);
    resize(720, 520);
}

void TfrmUserCommand::setModified()
{
    if (m_loading)
        return;
    m_modified = true;
    UpdateActions();
}

void TfrmUserCommand::UpdateActions()
{
    QListWidgetItem *selected = lstCommand->currentItem();
    actSave->setEnabled(selected && m_modified && txtName->text() == m_loadedName);
    actAdd->setEnabled(m_modified);
    actDelete->setEnabled(selected != nullptr);
    actRefresh->setEnabled(m_modified);
}

void TfrmUserCommand::sortList()
{
    QList<TvnCommandEntry> entries;
    for (int i = 0; i < lstCommand->count(); ++i)
        entries.append({lstCommand->item(i)->text(), lstCommand->item(i)->data(Qt::UserRole).toInt(), 0});
    std::stable_sort(entries.begin(), entries.end(),
                     [](const TvnCommandEntry &a, const TvnCommandEntry &b) {
                         return a.Name.compare(b.Name, Qt::CaseInsensitive) < 0;
                     });
    OrderBySeq(entries);
    const QString current = lstCommand->currentItem() ? lstCommand->currentItem()->text() : QString();
    lstCommand->clear();
    for (const TvnCommandEntry &e : entries) {
        auto *item = new QListWidgetItem(e.Name, lstCommand);
        item->setData(Qt::UserRole, e.Seq);
        if (e.Name == current)
            lstCommand->setCurrentItem(item);
    }
    m_loaded = lstCommand->currentRow();
}

void TfrmUserCommand::ListCommands()
{
    lstCommand->setUpdatesEnabled(false);
    lstCommand->clear();
    for (const TvnCommandEntry &e : ListUserCommands(Folder(), 99.9)) {
        auto *item = new QListWidgetItem(e.Name, lstCommand);
        item->setData(Qt::UserRole, e.Seq);
    }
    lstCommand->setUpdatesEnabled(true);
    if (lstCommand->count() > 0)
        lstCommand->setCurrentRow(0);
    LoadCommand();
}

void TfrmUserCommand::LoadCommand()
{
    m_loading = true;
    m_loaded = lstCommand->currentRow();
    txtName->clear();
    txtSeq->clear();
    hotCommand->clear();
    txtSQL->setText(QString());
    for (QCheckBox *c : {chkDialog, chkSQLWindow, chkError})
        c->setChecked(false);
    m_loadedName.clear();
    m_modified = false;
    struct Done
    {
        TfrmUserCommand *w;
        ~Done()
        {
            w->m_loading = false;
            w->UpdateActions();
        }
    } done{this};
    if (QListWidgetItem *item = lstCommand->currentItem()) {
        TvnUserCommandDoc d;
        try {
            d = ReadUserCommandFile(Folder() + item->text() + u".cmd"_qs);
        } catch (const EDocumentError &e) {
            ShowMessageBox(e.message(), MB_OK | MB_ICONERROR);
            throw db::EAbort();
        }
        txtName->setText(item->text());
        if (d.Seq != 0)
            txtSeq->setText(QString::number(d.Seq));
        hotCommand->setKeySequence(ShortCutFromStored(d.ShortCut));
        chkDialog->setChecked(d.Dialog);
        chkSQLWindow->setChecked(d.SQLWindow);
        chkError->setChecked(d.Error);
        txtSQL->setText(d.SQL);
        txtSQL->setCursorPosition(0, 0);
    }
    m_loadedName = txtName->text();
}

bool TfrmUserCommand::SaveCommand()
{
    const QString name = txtName->text();
    if (name.trimmed().isEmpty()) {
        ShowMessageBox(u"名前を入力して下さい。"_qs, MB_OK | MB_ICONWARNING);
        txtName->setFocus();
        return false;
    }
    // The name becomes a file name of the folder: it may not lead out of it.
    if (!IsValidCommandName(name)) {
        ShowMessageBox(u"名前に使用できない文字が含まれています。"_qs, MB_OK | MB_ICONWARNING);
        txtName->setFocus();
        return false;
    }
    if (txtSQL->text().trimmed().isEmpty()) {
        ShowMessageBox(u"ＳＱＬ文を入力して下さい。"_qs, MB_OK | MB_ICONWARNING);
        txtSQL->setFocus();
        return false;
    }
    TvnUserCommandDoc d;
    bool ok = false;
    const double seq = txtSeq->text().trimmed().toDouble(&ok);
    d.Seq = ok ? int(std::lround(seq)) : 0;
    d.Name = name;
    d.ShortCut = StoredFromShortCut(hotCommand->keySequence());
    d.Dialog = chkDialog->isChecked();
    d.SQLWindow = chkSQLWindow->isChecked();
    d.Error = chkError->isChecked();
    d.SQL = txtSQL->text();
    if (!QDir().mkpath(Folder()))
        throw std::runtime_error((Folder() + u": cannot be created"_qs).toStdString());
    WriteUserCommandFile(Folder() + name + u".cmd"_qs, d);
    QListWidgetItem *entry = nullptr;
    for (int i = 0; i < lstCommand->count(); ++i)
        if (lstCommand->item(i)->text().compare(name, Qt::CaseInsensitive) == 0)
            entry = lstCommand->item(i);
    if (!entry)
        entry = new QListWidgetItem(name, lstCommand);
    entry->setData(Qt::UserRole, d.Seq);
    lstCommand->setCurrentItem(entry);
    sortList();
    m_loadedName = name;
    m_modified = false;
    UpdateActions();
    return true;
}

void TfrmUserCommand::actAddExecute()
{
    const QString name = txtName->text();
    for (int i = 0; i < lstCommand->count(); ++i)
        if (i != lstCommand->currentRow() &&
            lstCommand->item(i)->text().compare(name, Qt::CaseInsensitive) == 0) {
            ShowMessageBox(u"同名のコマンドが既に存在しています。"_qs, MB_OK | MB_ICONWARNING);
            txtName->setFocus();
            return;
        }
    SaveCommand();
}

void TfrmUserCommand::actDeleteExecute()
{
    QListWidgetItem *item = lstCommand->currentItem();
    if (!item || ShowMessageBox(u"選択中のコマンドを削除しますか？"_qs,
                                MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    QFile file(Folder() + item->text() + u".cmd"_qs);
    if (file.exists() && !file.remove())
        throw std::runtime_error((file.fileName() + u": "_qs + file.errorString()).toStdString());
    ListCommands();
}

void TfrmUserCommand::actRefreshExecute()
{
    if (ShowMessageBox(u"全ての変更を取り消しますか？"_qs, MB_YESNO | MB_ICONQUESTION) == IDYES)
        LoadCommand();
}

bool TfrmUserCommand::askToSave()
{
    if (!m_modified)
        return true;
    switch (ShowMessageBox(u"情報が変更されています。登録しますか？"_qs,
                           MB_YESNOCANCEL | MB_ICONQUESTION)) {
    case IDYES:
        return SaveCommand();
    case IDNO:
        return true;
    default:
        return false;
    }
}

void TfrmUserCommand::lstCommandClick()
{
    const int clicked = lstCommand->currentRow();
    try {
        if (m_modified && clicked != m_loaded) {
            const QString target = lstCommand->currentItem()->text();
            lstCommand->setCurrentRow(m_loaded);
            if (!askToSave())
                return;
            // Saving may have re-sorted the list: find the clicked entry again.
            const QList<QListWidgetItem *> found = lstCommand->findItems(target, Qt::MatchExactly);
            if (!found.isEmpty())
                lstCommand->setCurrentItem(found.first());
        }
        LoadCommand();
    } catch (const db::EAbort &) {
    } catch (const std::exception &e) {
        ShowMessageBox(QString::fromUtf8(e.what()), MB_OK | MB_ICONERROR);
    }
}

void TfrmUserCommand::closeEvent(QCloseEvent *event)
{
    bool close = false;
    try {
        close = askToSave();
    } catch (const std::exception &e) {
        ShowMessageBox(QString::fromUtf8(e.what()), MB_OK | MB_ICONERROR);
    }
    if (close)
        event->accept();
    else
        event->ignore();
}

void TfrmUserCommand::reject()
{
    // Escape and the close button go through the same question.
    if (close())
        QDialog::reject();
}

void TfrmUserCommand::Execute()
{
    struct Rebuild
    {
        ~Rebuild()
        {
            if (TfrmMain *main = TfrmMain::Instance())
                main->LoadUserCommands();
        }
    } rebuild;
    TfrmUserCommand editor(TfrmMain::Instance());
    try {
        editor.ListCommands();
    } catch (const db::EAbort &) {
        return;
    }
    editor.exec();
}

void RegisterUserCommandEditor()
{
    TvnWindowClass c;
    c.ClassName = u"TfrmUserCommand"_qs;
    c.Create = [](TfrmObject *, const TvnWindowArgs &) -> QWidget * {
        TfrmUserCommand::Execute();
        return nullptr;
    };
    TvnWindowFactories::Register(c);
}

} // namespace vn
