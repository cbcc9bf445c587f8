/*
 * Builds the Java class and Java resource editors on one base, TvnJavaFileEditor. The base lays
 * out the file-name and directory rows on the definition page, reads existence from ALL_OBJECTS,
 * checks both values and fills the directory list on drop-down. Each derived editor adds its kind,
 * its start page and its own CREATE lines. An existing object is altered by regenerating those
 * same lines, and registration gives each editor a window factory only.
 */
#include "editors/objects/fjavac.h"
#include "editors/objects/fjavar.h"

#include "access/odoraQuery.h"
#include "common/vnsub.h"
#include "controls/vnstdctl.h"
#include "editors/objects/vnsmallddl.h"
#include "main/fobject.h"

#include <QCheckBox>
#include <QTabWidget>

namespace vn
{

// m_grid lays its rows on the definition tab and must exist before the body adds them; every edit
// of either field marks the editor changed.
TvnJavaFileEditor::TvnJavaFileEditor(TfrmObject *objectWindow, const TvnEditorKind &kind,
                                     const QString &owner, const QString &name)
    : TvnObjectEditor(objectWindow, kind, owner, name, false), m_grid(tabDefine)
{
    qryJava = CreateQuery(u"qryJava"_qs);
    txtFileName = internal::NewEdit(m_grid.Panel, "txtFileName");
    m_grid.AddRow(u"ファイル名"_qs, txtFileName, true);
    cmbDirectory = internal::NewCombo(m_grid.Panel, "cmbDirectory", true);
    m_grid.AddRow(u"ディレクトリ"_qs, cmbDirectory);
    connect(txtFileName, &TvnStrEdit::changed, this, &TvnObjectEditor::OnChange);
    connect(cmbDirectory, &TvnComboBox::changed, this, &TvnObjectEditor::OnChange);
    // The directory list is fetched when the box drops down, not at construction.
    internal::FillOnDropDown(cmbDirectory, [this] { cmbDirectoryDropDown(); });
}

void TvnJavaFileEditor::OpenAt(int startPage, QWidget *designed)
{
    // Example: start page 7 on a class (designed tabDefine) opens the definition; on a resource
    // (designed tabSource) it opens the source, unless the name is empty.
    int page = startPage;
    if (startPage == pageData)
        page = pageDefine;
    else if (startPage != pageDefine && startPage != pageSource)
        page = designed == tabSource ? pageSource : pageDefine;
    if (ObjectName().isEmpty())
        page = pageDefine; // nothing to show elsewhere yet
    Open(page);
}

void TvnJavaFileEditor::InitQueries()
{
    // The server keeps no file name of a loaded class or resource: the row
    // says the object exists and leaves the name to be typed.
    qryJava->ParamCheck = true;
    qryJava->SetSQLText(u"SELECT '' FILE_NAME FROM ALL_OBJECTS WHERE OWNER = :OWNER AND "
                        "OBJECT_NAME = :NAME AND OBJECT_TYPE = '"_qs +
                        KindToObjectType(Kind().Kind) + u"'"_qs);
}

void TvnJavaFileEditor::ReadDefinition()
{
    // A new object has no dictionary row to read, so the file name stays as typed.
    if (IsNew())
        return;
    access::TvnOraQuery &q = OpenDefinition(*qryJava);
    txtFileName->setText(q.Fields()[0]->AsString());
    q.Close();
}

void TvnJavaFileEditor::CheckValues()
{
    // The checks run only when saving from the definition page; from any other page neither field
    // is required.
    if (!IsPageActive(tabDefine))
        return;
    if (cmbDirectory->IsEmpty())
        Refuse(u"ディレクトリ名を入力して下さい。"_qs, cmbDirectory);
    if (txtFileName->IsEmpty())
        Refuse(u"外部ファイル名を入力して下さい。"_qs, txtFileName);
}

void TvnJavaFileEditor::cmbDirectoryDropDown()
{
    // The list is rebuilt from the connection window on each drop-down, so directories created in
    // the meantime appear.
    QStringList dirs;
    ObjectWindow()->GetDirectoryList(dirs);
    internal::ReplaceItems(cmbDirectory, dirs);
}

const TvnEditorKind &TfrmJavaC::JavaClassKind()
{
    static const TvnEditorKind kind{"vn::TfrmJavaC", u"JAVA CLASS"_qs, 49, u"JAVAC"_qs,
                                    true, true, false};
    return kind;
}

TfrmJavaC::TfrmJavaC(TfrmObject *objectWindow, const QString &owner, const QString &name,
                     int startPage)
    : TvnJavaFileEditor(objectWindow, JavaClassKind(), owner, name)
{
    setProperty("HelpContext", 10600);
    chkCompile = new QCheckBox(u"ロードと同時にコンパイルする"_qs, m_grid.Panel);
    chkCompile->setObjectName(u"chkCompile"_qs);
    // The compile check box sits below the two rows and exists only on the class editor.
    m_grid.AddPlain(chkCompile);
    connect(chkCompile, &QCheckBox::clicked, this, &TvnObjectEditor::OnChange);
    OpenAt(startPage, tabDefine);
}

void TfrmJavaC::GetCreateDDL(QStringList &lines)
{
    // The class goes under its owner, along with whether it exists already, the compile choice,
    // the directory trimmed and the file name as typed.
    lines << JavaClassCreateLines(!IsNew(), chkCompile->isChecked(), OwnerName(),
                                  cmbDirectory->currentText().trimmed(), txtFileName->text());
}

const TvnEditorKind &TfrmJavaR::JavaResourceKind()
{
    static const TvnEditorKind kind{"vn::TfrmJavaR", u"JAVA RESOURCE"_qs, 50, u"JAVAR"_qs,
                                    true, true, false};
    return kind;
}

TfrmJavaR::TfrmJavaR(TfrmObject *objectWindow, const QString &owner, const QString &name,
                     int startPage)
    : TvnJavaFileEditor(objectWindow, JavaResourceKind(), owner, name)
{
    setProperty("HelpContext", 10700);
    OpenAt(startPage, tabSource);
}

void TfrmJavaR::GetCreateDDL(QStringList &lines)
{
    // Unlike the class, the resource passes its create name rather than the owner, and it has no
    // compile choice.
    lines << JavaResourceCreateLines(!IsNew(), CreateName(), cmbDirectory->currentText().trimmed(),
                                     txtFileName->text());
}

void TfrmJavaR::KindChangedIsNew()
{
    // Its privileges may be set before the resource exists.
    pagObject->setTabVisible(pagObject->indexOf(tabGrant), true);
}

void RegisterJavaEditors()
{
    TvnWindowClass c;
    c.ClassName = u"TfrmJavaC"_qs;
    c.OwnedByConnection = true;
    c.Create = [](TfrmObject *connection, const TvnWindowArgs &args) -> QWidget * {
        return new TfrmJavaC(connection, args.Owner, args.Name, args.Page);
    };
    TvnWindowFactories::Register(c);
    TvnWindowClass r;
    r.ClassName = u"TfrmJavaR"_qs;
    r.OwnedByConnection = true;
    r.Create = [](TfrmObject *connection, const TvnWindowArgs &args) -> QWidget * {
        return new TfrmJavaR(connection, args.Owner, args.Name, args.Page);
    };
    TvnWindowFactories::Register(r);
}

} // namespace vn
