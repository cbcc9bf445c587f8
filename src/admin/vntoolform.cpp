#include "admin/vntoolform.h"

#include "admin/vnadminui.h"

#include "access/dberrors.h"
#include "access/odoraQuery.h"
#include "common/vnmsg.h"
#include "common/vnsubtext.h"
#include "common/vnsubui.h"
#include "controls/vncomctrls.h"
#include "controls/vntoolrows.h"

#include "main/fmain.h"
#include "main/fobject.h"
#include "main/vnfactory.h"

#include "main/vnicons.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QToolBar>
#include <QToolButton>

namespace vn
{

QString TvnToolForm::CaptionFor(const QString &title, TfrmObject *connection)
{
    return title + (connection ? connection->ConnectionKey() : QString());
}

TvnToolForm::TvnToolForm(TfrmObject *connection, const char *className, const QString &title,
                         bool several)
    : TvnForm(TfrmMain::Instance() ? static_cast<QObject *>(TfrmMain::Instance())
                                   : static_cast<QObject *>(connection)),
      m_title(title)
{
    if (!several)
        BringForwardIfOpen(className, CaptionFor(title, connection), connection);
    setWindowTitle(CaptionFor(title, connection));

    pnlName = new QWidget(this);
    pnlName->setObjectName(u"pnlName"_qs);
    auto *layout = new QHBoxLayout(pnlName);
    layout->setContentsMargins(6, 0, 6, 0);
    auto *label = new QLabel(u"　データベース"_qs, pnlName);
    cmbDBName = new QComboBox(pnlName);
    cmbDBName->setObjectName(u"cmbDBName"_qs);
    cmbDBName->setEditable(false);
    cmbDBName->setMinimumWidth(160);
    cmbDBName->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    label->setBuddy(cmbDBName);
    layout->addWidget(label);
    layout->addWidget(cmbDBName);
    connect(cmbDBName, &QComboBox::activated, this,
            [this] { Guarded([this] { cmbDBNameChange(); }); });
}

QVBoxLayout *TvnToolForm::CreateFrame(const char *menuName, const QString &menuTitle, QMenu *&menu,
                                      QToolBar *&tolCmd)
{
    QVBoxLayout *layout = CreateFormFrame(this, tolCmd);
    // A window without a menu of its own gets no menu bar at all.
    menu = menuName ? AddFormMenu(this, layout, menuName, menuTitle) : nullptr;
    return layout;
}

QToolBar *TvnToolForm::AddConnectionBar(QVBoxLayout *layout, QToolBar *commands)
{
    auto *rows = new TvnToolBarRows(this);
    delete layout->replaceWidget(commands, rows);
    rows->AddBar(commands);
    auto *bar = new QToolBar(rows);
    bar->setObjectName(u"tolName"_qs);
    bar->addWidget(ConnectionPanel());
    rows->AddBar(bar);
    return bar;
}

QVBoxLayout *TvnToolForm::CreateFrame(QToolBar *&tolCmd)
{
    return CreateFormFrame(this, tolCmd);
}

QAction *TvnToolForm::CreateAction(const char *name, const QString &text, int image)
{
    return AddFormAction(this, name, text, image);
}

QToolButton *TvnToolForm::AddCheckButton(QToolBar *bar, const char *name, const QString &hint, int image)
{
    auto *button = new QToolButton(bar);
    button->setObjectName(QString::fromLatin1(name));
    button->setCheckable(true);
    button->setToolTip(hint);
    button->setIcon(MainImage(image));
    bar->addWidget(button);
    return button;
}

void TvnToolForm::Bind(TfrmObject *connection)
{
    CreateTaskButton();
    AfterConstruction();
    fillConnections();
    if (SelectConnection(cmbDBName, connection)) {
        cmbDBNameChange();
        return;
    }
    // A connection window outside the main window's list (no main window):
    // the window still shows it.
    SetObjectWindow(connection);
    setCaptions();
    Reload(nullptr);
}

void TvnToolForm::fillConnections()
{
    CopyConnectionList(cmbDBName);
}

void TvnToolForm::setCaptions()
{
    TfrmObject *window = ObjectWindow();
    setWindowTitle(CaptionFor(m_title, window));
    SetTaskCaption(window ? window->ConnectionKey() : QString());
}

void TvnToolForm::cmbDBNameChange()
{
    TfrmObject *window = SelectedConnection(cmbDBName);
    if (!window)
        return;
    SetObjectWindow(window);
    setCaptions();
    Reload(nullptr);
}

void TvnToolForm::DBChange()
{
    FollowConnectionList(cmbDBName);
}

QString TvnFillRow::operator()(int i) const
{
    return m_query->Fields()[i]->AsString();
}

int TvnFillRow::Count() const
{
    return m_query->Fields().Count();
}

QString ListErrorText(const QString &error)
{
    const QString said = TrimBlanks(error);
    // A killed or cut-off session is no matter of rights: another logon
    // reads the list.
    if (IsSessionGone(said))
        return u"データベースとの接続が切れている為、情報を表示する事が出来ません。接続し直して下さい。\n\n"_qs + said;
    static const QRegularExpression privilege(u"ORA-(00942|01031|01039)(?!\\d)"_qs);
    if (privilege.match(said).hasMatch())
        return u"権限が不足している為、情報を表示する事が出来ません。"_qs;
    return u"情報を表示する事が出来ません。\n\n"_qs + said;
}

bool ShowListError(const std::exception &error)
{
    const QString said = QString::fromUtf8(error.what());
    ShowMessageBox(ListErrorText(said), MB_OK | MB_ICONWARNING);
    return IsSessionGone(said);
}

bool TvnToolForm::FillList(TvnListView *list, access::TvnOraQuery *query, const QString &sql,
                           const std::function<void(const TvnFillRow &field)> &row,
                           TvnFillOptions options)
{
    QString error;
    if (!FillRows(list, query, sql, row, options, &error))
        ShowMessageBox(ListErrorText(error), MB_OK | MB_ICONWARNING);
    list->Sort();
    return !IsSessionGone(error);
}

bool TvnToolForm::FillRows(TvnListView *list, access::TvnOraQuery *query, const QString &sql,
                           const std::function<void(const TvnFillRow &field)> &row,
                           TvnFillOptions options, QString *error)
{
    if (!options.ShowEachRow)
        list->setUpdatesEnabled(false);
    struct End
    {
        TvnListView *list;
        access::TvnOraQuery *query;
        ~End()
        {
            query->Close();
            list->setUpdatesEnabled(true);
        }
    } end{list, query};
    list->clear();
    try {
        query->Close();
        query->ParamCheck = false;
        query->SetSQLText(sql);
        query->Open();
        const TvnFillRow field(query);
        for (; !query->Eof(); query->Next()) {
            if (options.StopAtEscape && EscapePressed())
                break;
            row(field);
            if (options.ShowEachRow)
                list->repaint();
        }
    } catch (const access::EOCINativeError &e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return false;
    }
    return true;
}

void RegisterToolWindow(const QString &className, const QString &title,
                        std::function<QWidget *(TfrmObject *, const TvnWindowArgs &)> create)
{
    TvnWindowClass cls;
    cls.ClassName = className;
    cls.Title = title;
    cls.Rule = TvnWindowRule::OnePerConnection;
    cls.Create = std::move(create);
    TvnWindowFactories::Register(cls);
}

} // namespace vn
