#include "admin/frbs.h"

#include "access/odoraQuery.h"
#include "common/vnmsg.h"
#include "common/vnreg.h"
#include "common/vnsettings.h"
#include "common/vnsub.h"
#include "common/vnsubui.h"
#include "controls/vnstdctl.h"
#include "editors/objects/vnsmalledit_p.h"
#include "main/fobject.h"

#include <QAction>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QToolBar>
#include <QVBoxLayout>

namespace vn
{

namespace
{

const QString segmentExistsQuery =
    u"SELECT COUNT(*) FROM DBA_ROLLBACK_SEGS WHERE SEGMENT_NAME = :NAME"_qs;

} // namespace

const TvnEditorKind &TfrmRBS::EditorKind()
{
    static const TvnEditorKind kind{"vn::TfrmRBS", u"ROLLBACK SEGMENT"_qs, 70, u"RBS"_qs,
                                    true, false, false, false};
    return kind;
}

TfrmRBS::TfrmRBS(TfrmObject *objectWindow, const QString &name)
    : TvnStorageEditor(objectWindow, EditorKind(), name, true, segmentExistsQuery)
{
    createDefinition();
}

TfrmRBS::TfrmRBS(TfrmObject *objectWindow, const QString &name, int startPage)
    : TvnStorageEditor(objectWindow, EditorKind(), name, false, segmentExistsQuery)
{
    setProperty("HelpContext", 40700);
    createDefinition();
    Open(startPage == pageSource ? pageSource : pageDefine);
}

void TfrmRBS::createDefinition()
{
    qryRBS = CreateQuery(u"qryRBS"_qs);
    actShrink = AddKindAction("actShrink", u"縮小(&S)"_qs, u"最適サイズに縮小"_qs, 36);
    connect(actShrink, &QAction::triggered, this, [this] { Guarded([this] { actShrinkExecute(); }); });
    // The shrink comes before the delete on the tool bar and in the menu.
    for (QWidget *bar : {static_cast<QWidget *>(tolCmd), static_cast<QWidget *>(mnuObject)}) {
        bar->removeAction(actShrink);
        bar->insertAction(actDelete, actShrink);
    }

    auto *page = new QVBoxLayout(tabDefine);
    page->setContentsMargins(8, 8, 8, 8);
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    page->addLayout(grid);
    page->addStretch(1);
    auto label = [&](const QString &text, int row, int col) {
        grid->addWidget(new QLabel(text, tabDefine), row, col);
    };
    auto number = [this](const char *name) { return NumberBox(name, 90); };
    auto units = [this](const char *name) { return UnitBox(name); };
    auto check = [&](const QString &text, const char *name) {
        auto *c = new TvnCheckBox(text, tabDefine);
        c->setObjectName(QString::fromLatin1(name));
        connect(c, &QCheckBox::toggled, this, &TvnObjectEditor::OnChange);
        return c;
    };

    chkPublic = check(u"パブリック"_qs, "chkPublic");
    grid->addWidget(chkPublic, 0, 1, 1, 2);
    label(u"表領域"_qs, 1, 0);
    cmbTBS = internal::NewCombo(tabDefine, "cmbTBS", true);
    cmbTBS->setEditable(true);
    cmbTBS->setCharCase(TvnComboBox::ecUpperCase);
    cmbTBS->setMaxVisibleItems(20);
    cmbTBS->setMinimumWidth(160);
    connect(cmbTBS, &TvnComboBox::changed, this, &TvnObjectEditor::OnChange);
    connect(cmbTBS, &QComboBox::editTextChanged, this, &TvnObjectEditor::OnChange);
    internal::FillOnDropDown(cmbTBS, [this] { cmbTBSDropDown(); });
    grid->addWidget(cmbTBS, 1, 1, 1, 2);

    label(u"エクステントサイズ　初期"_qs, 2, 0);
    txtInit = number("txtInit");
    cmbInit = units("cmbInit");
    grid->addWidget(txtInit, 2, 1);
    grid->addWidget(cmbInit, 2, 2);
    label(u"追加"_qs, 3, 0);
    txtNext = number("txtNext");
    cmbNext = units("cmbNext");
    grid->addWidget(txtNext, 3, 1);
    grid->addWidget(cmbNext, 3, 2);
    label(u"エクステント数　初期"_qs, 4, 0);
    txtMin = number("txtMin");
    grid->addWidget(txtMin, 4, 1);
    label(u"最大"_qs, 5, 0);
    txtMax = number("txtMax");
    grid->addWidget(txtMax, 5, 1);
    label(u"最適サイズ"_qs, 6, 0);
    txtOptimal = number("txtOptimal");
    cmbOptimal = units("cmbOptimal");
    grid->addWidget(txtOptimal, 6, 1);
    grid->addWidget(cmbOptimal, 6, 2);
    chkOnline = check(u"オンライン"_qs, "chkOnline");
    grid->addWidget(chkOnline, 7, 1, 1, 2);
    grid->setColumnStretch(3, 1);
}

void TfrmRBS::InitQueries()
{
    qryRBS->SetSQLText(RbsQuery());
}

void TfrmRBS::ReadDefinition()
{
    if (IsNew())
        return;
    OpenByName(*qryRBS);
    auto text = [this](int i) { return qryRBS->Fields()[i]->AsString(); };
    chkPublic->setChecked(text(0) == u"PUBLIC"_qs);
    cmbTBS->setEditText(text(1));
    ShowSizeWithUnit(text(2), txtInit, cmbInit);
    ShowSizeWithUnit(text(3), txtNext, cmbNext);
    txtMin->setText(text(5));
    txtMax->setText(text(6));
    chkOnline->setChecked(text(7) == u"ONLINE"_qs);
    ShowSizeWithUnit(text(8), txtOptimal, cmbOptimal);
    if (txtOptimal->text() == u"0"_qs)
        txtOptimal->clear();
    qryRBS->Close();
}

TvnRbsDef TfrmRBS::Values() const
{
    TvnRbsDef d;
    d.Public = chkPublic->isChecked();
    d.Tablespace = cmbTBS->currentText();
    d.Init = SizeOf(txtInit, cmbInit);
    d.Next = SizeOf(txtNext, cmbNext);
    d.Min = txtMin->text();
    d.Max = txtMax->text();
    d.Optimal = SizeOf(txtOptimal, cmbOptimal);
    d.Online = chkOnline->isChecked();
    return d;
}

void TfrmRBS::SaveValues()
{
    m_loaded = Values();
}

bool TfrmRBS::NeedsRecreate() const
{
    return TvnAdminEditor::NeedsRecreate() || RbsNeedsRecreate(m_loaded, Values());
}

void TfrmRBS::GetCreateDDL(QStringList &lines)
{
    TvnRbsScript script;
    script.ScriptMode = ScriptMode == 1;
    script.Tablespace = Settings().ScriptOption.Tablespace;
    script.Storage = Settings().ScriptOption.Storage;
    RbsCreateDDL(Values(), CreateBareName(), script, lines);
}

void TfrmRBS::GetAlterDDL(QStringList &lines)
{
    RbsAlterDDL(m_loaded, Values(), ObjectName(), lines);
}

void TfrmRBS::GetDropDDL(QStringList &lines)
{
    RbsDropDDL(ObjectName(), lines);
}

void TfrmRBS::UpdateActions()
{
    TvnAdminEditor::UpdateActions();
    if (actShrink)
        actShrink->setEnabled(ServerVersion() >= 70200 && !Changed() && !IsNew());
}

void TfrmRBS::Compile(QObject *sender)
{
    CompileKeepingOnline(sender, m_loaded.Online,
                         u"SELECT STATUS FROM DBA_ROLLBACK_SEGS WHERE SEGMENT_NAME = :NAME"_qs,
                         u"ALTER ROLLBACK SEGMENT "_qs + QuoteIdentifier(ObjectName()) + u" ONLINE"_qs, {});
}

void TfrmRBS::actShrinkExecute()
{
    if (!actShrink->isEnabled())
        return;
    if (ShowMessageBox(u"最適サイズに縮小しますか？"_qs, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    ObjectWindow()->ExecSQL(u"ALTER ROLLBACK SEGMENT "_qs + QuoteIdentifier(ObjectName()) +
                            u" SHRINK"_qs);
}

void TfrmRBS::cmbTBSDropDown()
{
    if (!ObjectWindow())
        return;
    QStringList tablespaces;
    ObjectWindow()->GetTablespaceList(tablespaces);
    internal::ReplaceItems(cmbTBS, tablespaces);
}

} // namespace vn
