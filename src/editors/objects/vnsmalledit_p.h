#pragma once

// What the small object editors share (private to this folder): the grid of
// the definition page, boxes made the same way, lists read each time they
// are about to drop down, and the editor of one file text with a
// privilege page (libraries and directories).

#include "editors/objects/vnobjedit.h"

#include <functional>

class QGridLayout;

namespace vn
{

class TvnCheckBox;

namespace internal
{

// pnlDefine on the definition page: labelled rows from the top.
class TvnDefineGrid
{
public:
    explicit TvnDefineGrid(QWidget *tabDefine);
    // A row of a label and a control; `wide` lets the control take the
    // window's width.
    void AddRow(const QString &label, QWidget *control, bool wide = false);
    // A control without a label under the labelled ones.
    void AddPlain(QWidget *control);

    QWidget *Panel = nullptr;

private:
    QGridLayout *m_grid = nullptr;
    int m_row = 0;
};

TvnComboBox *NewCombo(QWidget *parent, const char *name, bool sorted);
TvnStrEdit *NewEdit(QWidget *parent, const char *name);
// Runs `fill` each time the box is about to drop down (click, F4, Alt+Down).
void FillOnDropDown(TvnComboBox *box, std::function<void()> fill);
// New items, the typed text kept.
void ReplaceItems(TvnComboBox *box, const QStringList &items);

// A library or a directory: one text, CREATE or CREATE OR REPLACE, never a
// DROP before it.
class TvnFileTextEditor : public TvnObjectEditor
{
    Q_OBJECT
public:
    // The text box of the kind (txtFileName or txtDir).
    TvnStrEdit *txtText = nullptr;
    access::TvnOraQuery *qryDefine = nullptr;

protected:
    TvnFileTextEditor(TfrmObject *objectWindow, const TvnEditorKind &kind, const QString &owner,
                      const QString &name, bool scriptMode, const char *textName,
                      const QString &label);

    // The dictionary query of the text: one column, bound to owner and name.
    virtual QString DefinitionSQL() const = 0;
    // The message of an empty text.
    virtual QString EmptyTextMessage() const = 0;

    void InitQueries() override;
    void ReadDefinition() override;
    // An existing object is replaced where it stands, keeping its grants.
    bool NeedsRecreate() const override { return IsNew(); }
    void GetAlterDDL(QStringList &lines) override { GetCreateDDL(lines); }
    void CheckValues() override;
    // Script mode writes what replaces the object where it stands.
    bool Replaces() const { return !IsNew() || ScriptMode == 1; }
};

} // namespace internal
} // namespace vn
