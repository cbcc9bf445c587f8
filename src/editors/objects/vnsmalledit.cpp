#include "editors/objects/vnsmalledit_p.h"

#include "access/odoraQuery.h"
#include "controls/vnstdctl.h"
#include "main/fobject.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace vn::internal
{

namespace
{

// Calls its function when the box it watches is about to drop down.
class DropDownWatch : public QObject
{
public:
    DropDownWatch(TvnComboBox *box, std::function<void()> fill)
        : QObject(box), m_fill(std::move(fill))
    {
        box->installEventFilter(this);
        if (box->lineEdit())
            box->lineEdit()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const auto *key = event->type() == QEvent::KeyPress ? static_cast<QKeyEvent *>(event)
                                                            : nullptr;
        const bool opens = event->type() == QEvent::MouseButtonPress ||
                           (key && (key->key() == Qt::Key_F4 ||
                                    (key->key() == Qt::Key_Down &&
                                     key->modifiers() & Qt::AltModifier)));
        if (opens)
            Guarded(m_fill);
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_fill;
};

} // namespace

TvnDefineGrid::TvnDefineGrid(QWidget *tabDefine)
{
    auto *page = new QVBoxLayout(tabDefine);
    Panel = new QWidget(tabDefine);
    Panel->setObjectName(u"pnlDefine"_qs);
    page->addWidget(Panel);
    page->addStretch();
    m_grid = new QGridLayout(Panel);
    m_grid->setContentsMargins(12, 12, 12, 12);
    m_grid->setHorizontalSpacing(10);
    m_grid->setColumnStretch(2, 1);
}

void TvnDefineGrid::AddRow(const QString &label, QWidget *control, bool wide)
{
    auto *l = new QLabel(label, Panel);
    l->setBuddy(control);
    m_grid->addWidget(l, m_row, 0);
    m_grid->addWidget(control, m_row, 1, 1, wide ? 2 : 1);
    ++m_row;
}

void TvnDefineGrid::AddPlain(QWidget *control)
{
    m_grid->addWidget(control, m_row++, 1, 1, 2);
}

TvnComboBox *NewCombo(QWidget *parent, const char *name, bool sorted)
{
    auto *box = new TvnComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setEditable(true);
    box->setCharCase(TvnComboBox::ecUpperCase);
    box->setMaxVisibleItems(20);
    box->setMinimumWidth(220);
    box->setInsertPolicy(sorted ? QComboBox::InsertAlphabetically : QComboBox::NoInsert);
    return box;
}

TvnStrEdit *NewEdit(QWidget *parent, const char *name)
{
    auto *edit = new TvnStrEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMinimumWidth(220);
    return edit;
}

void FillOnDropDown(TvnComboBox *box, std::function<void()> fill)
{
    new DropDownWatch(box, std::move(fill));
}

void ReplaceItems(TvnComboBox *box, const QStringList &items)
{
    const QString text = box->currentText();
    const QSignalBlocker block(box);
    box->clear();
    box->addItems(items);
    box->setEditText(text);
}

TvnFileTextEditor::TvnFileTextEditor(TfrmObject *objectWindow, const TvnEditorKind &kind,
                                     const QString &owner, const QString &name, bool scriptMode,
                                     const char *textName, const QString &label)
    : TvnObjectEditor(objectWindow, kind, owner, name, scriptMode)
{
    qryDefine = CreateQuery(u"qryDefine"_qs);
    TvnDefineGrid grid(tabDefine);
    // The file and the path keep their letter case.
    txtText = NewEdit(grid.Panel, textName);
    grid.AddRow(label, txtText, true);
    connect(txtText, &TvnStrEdit::changed, this, &TvnObjectEditor::OnChange);
}

void TvnFileTextEditor::InitQueries()
{
    qryDefine->ParamCheck = true;
    qryDefine->SetSQLText(DefinitionSQL());
}

void TvnFileTextEditor::ReadDefinition()
{
    if (IsNew())
        return;
    access::TvnOraQuery &q = OpenDefinition(*qryDefine);
    txtText->setText(q.Fields()[0]->AsString());
    q.Close();
    txtText->SaveValue();
}

void TvnFileTextEditor::CheckValues()
{
    if (IsPageActive(tabDefine) && txtText->IsEmpty())
        Refuse(EmptyTextMessage(), txtText);
}

} // namespace vn::internal
