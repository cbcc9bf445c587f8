#pragma once

// The sequence editor: a sequence's current value, last number, range,
// increment, cycle, order and cache; creates sequences, alters them where
// the server allows it, re-creates them where it does not, and draws the
// next value.

#include "editors/objects/vnobjedit.h"
#include "editors/objects/vnseqddl.h"
#include "main/vnfactory.h"

class QLabel;

namespace vn
{

class TvnCheckBox;
class TvnNumEdit;

class TfrmSeq : public TvnObjectEditor
{
    Q_OBJECT
public:
    static const TvnEditorKind &SeqKind();

    // An interactive editor; an empty name makes a new sequence. Ends with
    // the silent abort when the window is already open or the sequence
    // cannot be read.
    TfrmSeq(TfrmObject *objectWindow, const QString &owner, const QString &name, int startPage);
    // Writes the sequence's CREATE text; nothing when it cannot be read.
    static void CreateScript(TfrmObject *objectWindow, const TvnWindowArgs &args, QIODevice &out);

    // The controls' values now and as loaded.
    TSeqValues Values() const;
    TSeqValues LoadedValues() const;

    void actIncExecute();
    bool actIncUpdate() const;
    void UpdateActions() override;
    void chkNoMinClick();
    void chkNomaxClick();

    QWidget *pnlDefine = nullptr;
    QLabel *lblCurrent = nullptr;
    QLabel *pnlCurrent = nullptr;
    QAction *actInc = nullptr;
    QWidget *btnInc = nullptr;
    QLabel *lblLastNo = nullptr;
    TvnNumEdit *txtLastNo = nullptr;
    TvnNumEdit *txtMin = nullptr;
    TvnCheckBox *chkNoMin = nullptr;
    TvnNumEdit *txtMax = nullptr;
    TvnCheckBox *chkNomax = nullptr;
    TvnNumEdit *txtInc = nullptr;
    TvnCheckBox *chkCycle = nullptr;
    TvnCheckBox *chkOrder = nullptr;
    TvnNumEdit *txtCache = nullptr;
    access::TvnOraQuery *qrySeq = nullptr;

protected:
    void InitQueries() override;
    void ReadDefinition() override;
    void SaveValues() override;
    bool NeedsRecreate() const override;
    void GetCreateDDL(QStringList &lines) override;
    void GetAlterDDL(QStringList &lines) override;
    void KindChangedIsNew() override;
    QStringList SourceStatements() const override;
    QStringList RestoreLines() override;
    QStringList RepairLines() override;
    // The settings, which a move and a re-creation write whole from the
    // values loaded.
    QList<TvnStatePart> StateParts() const override;
    bool StatePartCompared(int part) const override;

private:
    std::optional<TSeqValues> sourceAsAlter() const;
    // The values the change moves the sequence to by ALTER; none when it
    // does not move it, or only a drop and CREATE can.
    std::optional<TSeqValues> wantedMove() const;
    // The sequence as the dictionary holds it now (LastNo its LAST_NUMBER).
    std::optional<TSeqValues> dictionaryValues();
    int serverVersion() const;
    TfrmSeq(TfrmObject *objectWindow, const QString &owner, const QString &name);
    void createDefinition();
    QString quotedName() const;
};

// Registers the object editors with the window factories.
void RegisterObjectEditors();

} // namespace vn
