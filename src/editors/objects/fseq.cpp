#include "editors/objects/fseq.h"
#include "editors/objects/frefresh.h"
#include "editors/objects/fsource.h"
#include "editors/objects/fview.h"
#include "editors/objects/fdblink.h"
#include "editors/objects/fdir.h"
#include "editors/objects/fjavac.h"
#include "editors/objects/flibrary.h"
#include "editors/objects/fsynonym.h"
#include "editors/objects/ftrigger.h"

#include "access/dberrors.h"
#include "access/odoraQuery.h"
#include "common/vnsub.h"
#include "controls/vnstdctl.h"
#include "editors/tables/fcluster.h"
#include "editors/tables/findex.h"
#include "editors/tables/fmview.h"
#include "editors/tables/ftable.h"
#include "main/fobject.h"
#include "main/vnfactory.h"

#include <QAction>
#include <QGridLayout>
#include <QLabel>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace vn
{

const TvnEditorKind &TfrmSeq::SeqKind()
{
    static const TvnEditorKind kind{"vn::TfrmSeq", u"SEQUENCE"_qs, 58, u"SEQ"_qs, true, true, true};
    return kind;
}

TfrmSeq::TfrmSeq(TfrmObject *objectWindow, const QString &owner, const QString &name)
    : TvnObjectEditor(objectWindow, SeqKind(), owner, name, true)
{
    createDefinition();
}

TfrmSeq::TfrmSeq(TfrmObject *objectWindow, const QString &owner, const QString &name,
                 int startPage)
    : TvnObjectEditor(objectWindow, SeqKind(), owner, name, false)
{
    setProperty("HelpContext", 11300);
    createDefinition();
    Open(startPage);
}

void TfrmSeq::CreateScript(TfrmObject *objectWindow, const TvnWindowArgs &args, QIODevice &out)
{
    TfrmSeq editor(objectWindow, args.Owner, args.Name);
    try {
        editor.WriteCreateScript(out, args.TargetOwner, args.TargetName);
    } catch (const db::EAbort &) {
        // The end of every script-mode construction.
    }
}

void TfrmSeq::createDefinition()
{
    qrySeq = CreateQuery(u"qrySeq"_qs);
    actInc = AddKindAction("actInc", u"加算(&I)"_qs,
                           u"加算|SEQUENCEの現在値に増分値を加算します。"_qs, 58);
    connect(actInc, &QAction::triggered, this, [this] { Guarded([this] { actIncExecute(); }); });

    auto *page = new QVBoxLayout(tabDefine);
    pnlDefine = new QWidget(tabDefine);
    pnlDefine->setObjectName(u"pnlDefine"_qs);
    page->addWidget(pnlDefine);
    page->addStretch();
    auto *grid = new QGridLayout(pnlDefine);
    grid->setContentsMargins(12, 12, 12, 12);
    grid->setHorizontalSpacing(10);
    int row = 0;
    auto number = [&](const char *name, const QString &label, bool minus,
                      const QString &value) {
        auto *edit = new TvnNumEdit(pnlDefine);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setAllowMinus(minus);
        edit->setText(value);
        edit->setMinimumWidth(260);
        auto *l = new QLabel(label, pnlDefine);
        l->setBuddy(edit);
        grid->addWidget(l, row, 0);
        grid->addWidget(edit, row, 1);
        connect(edit, &TvnStrEdit::changed, this, &TvnObjectEditor::OnChange);
        ++row;
        return std::make_pair(edit, l);
    };
    auto check = [&](const char *name, const QString &text, bool on) {
        auto *box = new TvnCheckBox(text, pnlDefine);
        box->setObjectName(QString::fromLatin1(name));
        box->setChecked(on);
        return box;
    };

    lblCurrent = new QLabel(u"現 在 値"_qs, pnlDefine);
    lblCurrent->setObjectName(u"lblCurrent"_qs);
    pnlCurrent = new QLabel(pnlDefine);
    pnlCurrent->setObjectName(u"pnlCurrent"_qs);
    pnlCurrent->setFrameShape(QFrame::Panel);
    pnlCurrent->setFrameShadow(QFrame::Sunken);
    pnlCurrent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    pnlCurrent->setMinimumWidth(260);
    grid->addWidget(lblCurrent, row, 0);
    grid->addWidget(pnlCurrent, row, 1);
    auto *inc = new QToolButton(pnlDefine);
    inc->setObjectName(u"btnInc"_qs);
    inc->setDefaultAction(actInc);
    inc->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    btnInc = inc;
    grid->addWidget(btnInc, row, 2);
    ++row;

    auto last = number("txtLastNo", u"最終番号"_qs, true, u"1"_qs);
    txtLastNo = last.first;
    lblLastNo = last.second;
    lblLastNo->setObjectName(u"lblLastNo"_qs);
    txtMin = number("txtMin", u"範囲(最小)"_qs, true, u"1"_qs).first;
    chkNoMin = check("chkNoMin", u"NoMinValue"_qs, true);
    grid->addWidget(chkNoMin, row - 1, 2);
    txtMax = number("txtMax", u"　　(最大)"_qs, true, u"999999999999999999999999999"_qs).first;
    chkNomax = check("chkNomax", u"NoMaxValue"_qs, true);
    grid->addWidget(chkNomax, row - 1, 2);
    txtInc = number("txtInc", u"増　　分"_qs, true, u"1"_qs).first;
    chkCycle = check("chkCycle", u"繰り返し"_qs, false);
    grid->addWidget(chkCycle, row++, 1);
    chkOrder = check("chkOrder", u"順序保証"_qs, false);
    grid->addWidget(chkOrder, row++, 1);
    txtCache = number("txtCache", u"キャッシュサイズ"_qs, false, u"20"_qs).first;
    grid->setColumnStretch(3, 1);

    connect(chkNoMin, &QCheckBox::clicked, this, [this] { chkNoMinClick(); });
    connect(chkNomax, &QCheckBox::clicked, this, [this] { chkNomaxClick(); });
    for (TvnCheckBox *box : {chkCycle, chkOrder})
        connect(box, &QCheckBox::clicked, this, &TvnObjectEditor::OnChange);
    txtMin->setEnabled(!chkNoMin->isChecked());
    txtMax->setEnabled(!chkNomax->isChecked());
}

void TfrmSeq::UpdateActions()
{
    TvnObjectEditor::UpdateActions();
    if (actInc)
        actInc->setEnabled(actIncUpdate());
}

QString TfrmSeq::quotedName() const
{
    return QuoteIdentifier(OwnerName()) + u'.' + QuoteIdentifier(ObjectName());
}

void TfrmSeq::InitQueries()
{
    qrySeq->ParamCheck = true;
    qrySeq->SetSQLText(
        u"SELECT TO_CHAR(LAST_NUMBER), TO_CHAR(MIN_VALUE), TO_CHAR(MAX_VALUE), "
        "TO_CHAR(INCREMENT_BY), CYCLE_FLAG, ORDER_FLAG, TO_CHAR(CACHE_SIZE) FROM ALL_SEQUENCES "
        "WHERE SEQUENCE_OWNER = :OWNER AND SEQUENCE_NAME = :NAME"_qs);
}

void TfrmSeq::ReadDefinition()
{
    if (!IsNew()) {
        // LAST_NUMBER moves with every NEXTVAL: the row is read afresh, not
        // from a statement prepared before the numbers were drawn.
        qrySeq->Close();
        qrySeq->UnPrepare();
        access::TvnOraQuery &q = OpenDefinition(*qrySeq);
        auto text = [&q](int i) { return q.Fields()[i]->AsString().trimmed(); };
        txtLastNo->setText(text(0));
        txtMin->setText(text(1));
        txtMax->setText(text(2));
        txtInc->setText(text(3));
        chkCycle->setChecked(text(4) == u"Y"_qs);
        chkOrder->setChecked(text(5) == u"Y"_qs);
        const QString cache = text(6);
        txtCache->setText(cache == u"0"_qs ? QString() : cache);
        q.Close();
        chkNomax->setChecked(SeqNoMaxValue(txtInc->text(), txtMax->text()));
        chkNoMin->setChecked(SeqNoMinValue(txtInc->text(), txtMin->text()));
    }
    pnlCurrent->setText(u"(不明)"_qs);
    if (!IsNew() && ScriptMode == 0) {
        try {
            access::TvnOraQuery *q =
                ObjectWindow()->OpenQuery(u"SELECT "_qs + quotedName() + u".CURRVAL FROM DUAL"_qs);
            if (!q->Eof())
                pnlCurrent->setText(q->Fields()[0]->AsString());
            q->Close();
        } catch (const std::exception &) {
            // Not drawn in this session yet, or not ours to read.
        }
    }
    txtMin->setEnabled(!chkNoMin->isChecked());
    txtMax->setEnabled(!chkNomax->isChecked());
}

void TfrmSeq::SaveValues()
{
    for (TvnStrEdit *e : {static_cast<TvnStrEdit *>(txtLastNo), static_cast<TvnStrEdit *>(txtMin),
                          static_cast<TvnStrEdit *>(txtMax), static_cast<TvnStrEdit *>(txtInc),
                          static_cast<TvnStrEdit *>(txtCache)})
        e->SaveValue();
    for (TvnCheckBox *b : {chkCycle, chkOrder, chkNomax, chkNoMin})
        b->SaveValue();
}

TSeqValues TfrmSeq::Values() const
{
    return {txtLastNo->text(), txtMin->text(), txtMax->text(), txtInc->text(), txtCache->text(),
            chkNoMin->isChecked(), chkNomax->isChecked(), chkCycle->isChecked(),
            chkOrder->isChecked()};
}

TSeqValues TfrmSeq::LoadedValues() const
{
    return {txtLastNo->savedValue(), txtMin->savedValue(), txtMax->savedValue(),
            txtInc->savedValue(), txtCache->savedValue(),
            chkNoMin->savedValue() == Qt::Checked, chkNomax->savedValue() == Qt::Checked,
            chkCycle->savedValue() == Qt::Checked, chkOrder->savedValue() == Qt::Checked};
}

int TfrmSeq::serverVersion() const
{
    return ObjectWindow() ? ObjectWindow()->ServerVersion : 0;
}

std::optional<TSeqValues> TfrmSeq::wantedMove() const
{
    // A new last number moves the sequence where it stands, with what
    // hangs on it, wherever the server lets it be moved.
    std::optional<TSeqValues> now;
    if (IsPageActive(tabDefine) && txtLastNo->IsChanged())
        now = Values();
    else if (IsPageActive(tabSource))
        now = sourceAsAlter();
    if (!now || now->LastNo.isEmpty() || SeqCompareNumbers(now->LastNo, txtLastNo->savedValue()) == 0)
        return std::nullopt;
    if (SeqMoveLines(OwnerName(), ObjectName(), *now, LoadedValues(), serverVersion()).Lines.isEmpty())
        return std::nullopt;
    return now;
}

bool TfrmSeq::NeedsRecreate() const
{
    if (IsNew() || ScriptMode == 1)
        return true;
    if (IsPageActive(tabSource))
        return !sourceAsAlter();
    return txtLastNo->IsChanged() && !wantedMove();
}

std::optional<TSeqValues> TfrmSeq::sourceAsAlter() const
{
    // The source page's CREATE of this sequence changes it by ALTER: a new
    // start only where the sequence can be moved.
    if (IsNew() || !txtSource)
        return std::nullopt;
    const QString qualified = QuoteIdentifier(OwnerName()) + u'.' + QuoteIdentifier(ObjectName());
    std::optional<TSeqValues> v =
        SeqParseCreate(SourceLines(), {CreateName(), qualified, QuoteIdentifier(ObjectName())});
    if (!v || v->LastNo.isEmpty() || SeqCompareNumbers(v->LastNo, txtLastNo->savedValue()) == 0)
        return v;
    if (SeqMoveLines(OwnerName(), ObjectName(), *v, LoadedValues(), serverVersion()).Lines.isEmpty())
        return std::nullopt;
    return v;
}

QStringList TfrmSeq::SourceStatements() const
{
    if (const std::optional<TSeqValues> v = sourceAsAlter()) {
        if (wantedMove())
            return SeqMoveLines(OwnerName(), ObjectName(), *v, LoadedValues(), serverVersion()).Lines;
        TSeqValues now = *v;
        now.LastNo = txtLastNo->savedValue();
        return SeqAlterLines(quotedName(), now, LoadedValues());
    }
    return TvnObjectEditor::SourceStatements();
}

std::optional<TSeqValues> TfrmSeq::dictionaryValues()
{
    access::TvnOraQuery *q = ObjectWindow()->OpenQueryParams(qrySeq->SQL().join(u'\n'), {OwnerName(), ObjectName()});
    if (q->Eof()) {
        q->Close();
        return std::nullopt;
    }
    auto text = [q](int i) { return q->Fields()[i]->AsString().trimmed(); };
    TSeqValues v;
    v.LastNo = text(0);
    v.Min = text(1);
    v.Max = text(2);
    v.Inc = text(3);
    v.Cycle = text(4) == u"Y"_qs;
    v.Order = text(5) == u"Y"_qs;
    v.Cache = text(6) == u"0"_qs ? QString() : text(6);
    q->Close();
    v.NoMax = false;
    v.NoMin = false;
    return v;
}

QStringList TfrmSeq::RestoreLines()
{
    // Made again as the dictionary shows it right before the drop, from a
    // start the server accepts: never from the text being compiled.
    const std::optional<TSeqValues> v = dictionaryValues();
    return v ? SeqRestoreLines(quotedName(), *v) : QStringList();
}

QStringList TfrmSeq::RepairLines()
{
    // A move cut short goes back where and as the sequence stood right
    // before the run.
    const std::optional<TSeqValues> now = wantedMove();
    const std::optional<TSeqValues> was = now ? dictionaryValues() : std::nullopt;
    if (!was)
        return {};
    return SeqMoveLines(OwnerName(), ObjectName(), *now, *was, serverVersion()).Repair;
}

QList<TvnObjectEditor::TvnStatePart> TfrmSeq::StateParts() const
{
    return {{u"設定"_qs, u"SELECT TO_CHAR(INCREMENT_BY), TO_CHAR(MIN_VALUE), TO_CHAR(MAX_VALUE), CYCLE_FLAG, "
                       "ORDER_FLAG, TO_CHAR(CACHE_SIZE) FROM ALL_SEQUENCES WHERE SEQUENCE_OWNER = :1 AND "
                       "SEQUENCE_NAME = :2"_qs}};
}

bool TfrmSeq::StatePartCompared(int part) const
{
    Q_UNUSED(part);
    // An ALTER of the settings changed writes those alone; LAST_NUMBER moves
    // with every NEXTVAL and is no part of the state.
    return NeedsRecreate() || wantedMove();
}

void TfrmSeq::GetCreateDDL(QStringList &lines)
{
    SQLWaitCursor wait;
    lines << SeqCreateLines(CreateName(), Values());
}

void TfrmSeq::GetAlterDDL(QStringList &lines)
{
    if (wantedMove())
        lines << SeqMoveLines(OwnerName(), ObjectName(), Values(), LoadedValues(), serverVersion()).Lines;
    else
        lines << SeqAlterLines(quotedName(), Values(), LoadedValues());
}

void TfrmSeq::KindChangedIsNew()
{
    lblLastNo->setText(IsNew() ? u"初 期 値"_qs : u"最終番号"_qs);
    lblCurrent->setVisible(!IsNew());
    pnlCurrent->setVisible(!IsNew());
    btnInc->setVisible(!IsNew());
}

bool TfrmSeq::actIncUpdate() const
{
    return !IsNew() && !Changed();
}

void TfrmSeq::actIncExecute()
{
    access::TvnOraQuery *q =
        ObjectWindow()->OpenQuery(u"SELECT "_qs + quotedName() + u".NEXTVAL FROM DUAL"_qs);
    q->Close();
    LoadDefinition();
}

void TfrmSeq::chkNoMinClick()
{
    txtMin->setEnabled(!chkNoMin->isChecked());
    OnChange();
}

void TfrmSeq::chkNomaxClick()
{
    txtMax->setEnabled(!chkNomax->isChecked());
    OnChange();
}

void RegisterObjectEditors()
{
    TvnWindowClass seq;
    seq.ClassName = u"TfrmSeq"_qs;
    seq.OwnedByConnection = true;
    seq.Create = [](TfrmObject *connection, const TvnWindowArgs &args) -> QWidget * {
        return new TfrmSeq(connection, args.Owner, args.Name, args.Page);
    };
    seq.WriteScript = [](TfrmObject *connection, const TvnWindowArgs &args, QIODevice &out) {
        TfrmSeq::CreateScript(connection, args, out);
    };
    TvnWindowFactories::Register(seq);

    TvnWindowClass trigger;
    trigger.ClassName = u"TfrmTrigger"_qs;
    trigger.OwnedByConnection = true;
    trigger.Create = [](TfrmObject *connection, const TvnWindowArgs &args) -> QWidget * {
        return new TfrmTrigger(connection, args.Owner, args.Name, args.Page, args.TableName);
    };
    trigger.WriteScript = [](TfrmObject *connection, const TvnWindowArgs &args, QIODevice &out) {
        TfrmTrigger::CreateScript(connection, args, out);
    };
    TvnWindowFactories::Register(trigger);
    RegisterSourceEditor();
    RegisterViewEditor();
    RegisterSynonymEditor();
    RegisterDBLinkEditor();
    RegisterLibraryEditor();
    RegisterDirEditor();
    RegisterJavaEditors();
    RegisterTableEditor();
    RegisterIndexEditors();
    RegisterMViewEditors();
    RegisterClusterEditor();
    RegisterRefreshEditor();
}

} // namespace vn
