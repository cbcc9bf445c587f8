#include "main/fcomment.h"
#include "main/vnmainutil_p.h"

#include "access/odoraQuery.h"
#include "common/vnmsg.h"
#include "common/vnreg.h"
#include "common/vnsettings.h"
#include "common/vnsub.h"
#include "common/vnsubui.h"
#include "controls/vncomctrls.h"
#include "main/fmain.h"
#include "main/fobject.h"
#include "main/vncopyout.h"
#include "main/vnfactory.h"
#include "main/vnfiledlg.h"
#include "main/vnicons.h"
#include "platform/workbook.h"
#include "sqltext/vnmemo.h"
#include "sqlscan/vnsqlscan.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace vn
{

namespace
{

constexpr int NameRole = Qt::UserRole;
constexpr int OwnerRole = Qt::UserRole + 1;
constexpr int KindRole = Qt::UserRole + 2;
constexpr int StateRole = Qt::UserRole + 3;

// Columns a character takes in the editor: the characters code page 932
// keeps in one byte take one.
int charColumns(QChar c)
{
    const char16_t u = c.unicode();
    return u < 0x80 || (u >= 0xFF61 && u <= 0xFF9F) ? 1 : 2;
}

// Comment text: red when the object has none, green inside comments.
class CommentDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *p, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        QStyleOptionViewItem o = option;
        initStyleOption(&o, index);
        const QString text = o.text;
        o.text.clear();
        // The cell's background and selection only: the text is drawn here.
        QStyle *style = o.widget ? o.widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &o, p, o.widget);
        p->save();
        p->setFont(o.font);
        const QFontMetrics fm(o.font);
        const int y = o.rect.top() + 2 + fm.ascent();
        int x = o.rect.left() + 2;
        p->setClipRect(o.rect);
        const bool selected = o.state & QStyle::State_Selected;
        const QColor plain = selected ? o.palette.highlightedText().color() : QColor(Qt::black);
        if (text == NoCommentText()) {
            p->setPen(Qt::red);
            p->drawText(x, y, text);
        } else {
            const int tab = std::max(1, Settings().MemoProp.TabSize);
            for (const TvnCommentRun &run :
                 CommentRuns(ExpandCommentTabs(text, tab), index.data(StateRole).toInt())) {
                p->setPen(run.Comment ? QColor(0, 128, 0) : plain);
                p->drawText(x, y, run.Text);
                x += fm.horizontalAdvance(run.Text);
            }
        }
        p->restore();
    }
};

struct ObjectCountAtEnd
{
    ~ObjectCountAtEnd()
    {
        if (TfrmMain *m = TfrmMain::Instance())
            m->ShowObjectCount();
    }
};

QString cellText(const QString &text)
{
    QString t = text;
    return t.replace(u"\r\n"_qs, u" "_qs);
}

} // namespace

QString NoCommentText()
{
    return u"（コメントはありません）"_qs;
}

namespace
{
// What reopens the state a line starts in, so that the one SQL scanner reads
// the line as it stands in the whole source.
QString reopener(int state)
{
    switch (state & 0xFF) {
    case csBlock: return u"/*"_qs;
    case csQuote: return u"'"_qs;
    case csDouble: return u"\""_qs;
    case csQQuote: {
        // The state carries the closing delimiter; any opener that closes
        // with it will do.
        const QChar closer(char16_t(state >> 8));
        const QChar opener = closer == u']' ? u'[' : closer == u'}' ? u'{'
                             : closer == u')' ? u'(' : closer == u'>' ? u'<' : closer;
        return u"q'"_qs + opener;
    }
    default: return {};
    }
}

bool isComment(const sqlscan::TPiece &p)
{
    return p.kind == sqlscan::TPieceKind::LineComment || p.kind == sqlscan::TPieceKind::BlockComment;
}
} // namespace

bool ScanCommentLine(const QString &line, int &state)
{
    const QString head = reopener(state);
    // A line break after the line: whatever is still open at the end runs
    // over it.
    const QString text = head + line + u'\n';
    const QList<sqlscan::TPiece> pieces = sqlscan::Pieces(text);
    bool counted = false;
    for (const sqlscan::TPiece &p : pieces)
        counted = counted || (isComment(p) && p.end > head.size());
    state = csPlain;
    const sqlscan::TPiece &last = pieces.last();
    if (last.end == text.size() && last.start < text.size() - 1) {
        if (last.kind == sqlscan::TPieceKind::BlockComment) {
            state = csBlock;
        } else if (last.kind == sqlscan::TPieceKind::QuotedName) {
            state = csDouble;
        } else if (last.kind == sqlscan::TPieceKind::Literal) {
            const qsizetype d = sqlscan::qQuoteDelimiterAt(text, last);
            state = d < 0 ? int(csQuote)
                          : int(csQQuote) | int(sqlscan::qQuoteCloser(text[d]).unicode()) << 8;
        }
    }
    return counted;
}

QList<TvnCommentRun> CommentRuns(const QString &text, int startState)
{
    qsizetype stop = 0;
    while (stop < text.size() && text[stop] != u'\r' && text[stop] != u'\n')
        ++stop;
    const QString head = startState == csBlock ? reopener(csBlock) : QString();
    const QString line = head + text.left(stop);
    QList<TvnCommentRun> runs;
    for (const sqlscan::TPiece &p : sqlscan::Pieces(line)) {
        const qsizetype from = std::max(p.start, head.size());
        if (p.end <= from)
            continue;
        const bool comment = isComment(p);
        if (runs.isEmpty() || runs.last().Comment != comment)
            runs.push_back({QString(), comment});
        runs.last().Text += line.mid(from, p.end - from);
    }
    return runs;
}

QString ExpandCommentTabs(const QString &text, int tabSize)
{
    tabSize = std::max(1, tabSize);
    QString out;
    int column = 0;
    for (const QChar c : text) {
        if (c == u'\t') {
            const int blanks = tabSize - column % tabSize;
            out += QString(blanks, u' ');
            column += blanks;
        } else {
            out += c;
            if (!c.isLowSurrogate())
                column += charColumns(c);
        }
    }
    return out;
}

QList<TvnCommentRow> CommentRows(const QString &owner, const QString &name, int kind,
                                 const QString &type, const QList<QPair<QString, QString>> &lines)
{
    QList<TvnCommentRow> rows;
    int state = csPlain;
    for (const auto &[lineNo, text] : lines) {
        const int start = state == csBlock ? csBlock : csPlain;
        if (state == csLine)
            state = csPlain;
        if (!ScanCommentLine(text, state))
            continue;
        TvnCommentRow r;
        if (rows.isEmpty()) {
            r.Program = name;
            r.Type = type;
        }
        r.Line = lineNo;
        r.Comment = text.endsWith(u'\n') ? text.chopped(1) : text;
        r.Owner = owner;
        r.Name = name;
        r.Kind = kind;
        r.StartState = start;
        rows << r;
    }
    if (rows.isEmpty()) {
        TvnCommentRow r;
        r.Program = name;
        r.Type = type;
        r.Line = u"-"_qs;
        r.Comment = NoCommentText();
        r.Owner = owner;
        r.Name = name;
        r.Kind = kind;
        rows << r;
    }
    return rows;
}

TfrmComment::TfrmComment(TfrmObject *connection) : TvnForm(connection)
{
    setObjectName(u"frmComment"_qs);
    resize(760, 460);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const TvnOutputActions outputActions = MakeOutputActions(this, u"出力(&P)"_qs);
    actRefresh = outputActions.Refresh;
    actOutput = outputActions.Output;
    actExcel = outputActions.Excel;
    actCopy = outputActions.Copy;
    actExit = outputActions.Exit;

    tolComment = MakeOutputToolBar(this, u"tolComment"_qs, actRefresh, actOutput, actExcel, actCopy,
                              actExit, &btnOutput);
    layout->addWidget(tolComment);

    grdComment = new QTableWidget(this);
    grdComment->setObjectName(u"grdComment"_qs);
    grdComment->setColumnCount(4);
    grdComment->setHorizontalHeaderLabels(
        {u"プログラム名"_qs, u"タイプ"_qs, u"行番号"_qs, u"コメント"_qs});
    grdComment->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdComment->setSelectionMode(QAbstractItemView::SingleSelection);
    grdComment->setWordWrap(false);
    grdComment->verticalHeader()->setVisible(false);
    grdComment->verticalHeader()->setDefaultSectionSize(20);
    grdComment->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    grdComment->setItemDelegateForColumn(3, new CommentDelegate(grdComment));
    grdComment->setContextMenuPolicy(Qt::CustomContextMenu);
    popComment = new QMenu(this);
    popComment->setObjectName(u"popComment"_qs);
    mnuSource = popComment->addAction(u"ソースを表示(&V)"_qs);
    mnuSource->setObjectName(u"mnuSource"_qs);
    layout->addWidget(grdComment, 1);

    connect(actRefresh, &QAction::triggered, this, [this] { Guarded([this] { Reload(actRefresh); }); });
    connect(actExcel, &QAction::triggered, this, [this] { Guarded([this] { actExcelExecute(); }); });
    connect(actCopy, &QAction::triggered, this, [this] { Guarded([this] { actCopyExecute(); }); });
    connect(actExit, &QAction::triggered, this, &QWidget::close);
    connect(mnuSource, &QAction::triggered, this, [this] { mnuSourceClick(); });
    connect(grdComment, &QTableWidget::cellDoubleClicked, this, [this] { mnuSourceClick(); });
    connect(grdComment, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // The cell under the mouse is the one the command acts on.
        const QModelIndex index = grdComment->indexAt(pos);
        if (index.isValid())
            grdComment->setCurrentCell(index.row(), index.column());
        popComment->popup(grdComment->viewport()->mapToGlobal(pos));
    });

    CreateTaskButton();
    SetImageIndex(88);
    // The list is of the selection at this moment, not of later ones.
    for (int i = 0; i < connection->lstObject->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = connection->lstObject->topLevelItem(i);
        if (item->isSelected())
            Objects.push_back({TfrmObject::ItemOwner(item), item->text(0),
                               TfrmObject::ItemType(item), TfrmObject::ItemKind(item)});
    }
    AfterConstruction();
    Reload(nullptr);
}

void TfrmComment::showEvent(QShowEvent *event)
{
    TvnForm::showEvent(event);
    fitCommentColumn();
    if (m_shown)
        return;
    m_shown = true;
    for (QAction *a : tolComment->actions())
        if (QWidget *button = tolComment->widgetForAction(a))
            button->setMinimumWidth(78);
}

void TfrmComment::resizeEvent(QResizeEvent *event)
{
    TvnForm::resizeEvent(event);
    fitCommentColumn();
}

void TfrmComment::fitCommentColumn()
{
    const int rest = grdComment->viewport()->width() - 150 - 100 - 50 - 3;
    grdComment->setColumnWidth(0, 150);
    grdComment->setColumnWidth(1, 100);
    grdComment->setColumnWidth(2, 50);
    grdComment->setColumnWidth(3, std::max(100, rest));
}

void TfrmComment::showRows()
{
    grdComment->setRowCount(std::max<qsizetype>(1, Rows.size()));
    grdComment->clearContents();
    for (int r = 0; r < Rows.size(); ++r) {
        const TvnCommentRow &row = Rows[r];
        const QStringList texts{row.Program, row.Type, row.Line, row.Comment};
        for (int c = 0; c < 4; ++c) {
            auto *item = new QTableWidgetItem(texts[c]);
            item->setData(NameRole, row.Name);
            item->setData(OwnerRole, row.Owner);
            item->setData(KindRole, row.Kind);
            item->setData(StateRole, row.StartState);
            grdComment->setItem(r, c, item);
        }
    }
}

void TfrmComment::Reload(QObject *)
{
    TfrmObject *w = ObjectWindow();
    if (!w)
        return;
    const QString key = w->UserName() + u" @ "_qs + w->ServerName();
    setWindowTitle(u"コメントチェック - "_qs + key);
    SetTaskCaption(key);
    SQLWaitCursor wait;
    Rows.clear();
    // What was read stays listed when an error ends the load.
    struct ShowAtEnd
    {
        TfrmComment *form;
        ~ShowAtEnd() { form->showRows(); }
    } show{this};
    for (const Object &o : Objects) {
        if (EscapePressed())
            break;
        access::TvnOraQuery *q = w->OpenQueryParams(
            u"SELECT LINE, TEXT FROM ALL_SOURCE WHERE OWNER = :OWNER AND NAME = :NAME AND TYPE = "
            ":TYPE ORDER BY LINE"_qs,
            {o.Owner, o.Name, o.Type});
        QList<QPair<QString, QString>> lines;
        for (; !q->Eof(); q->Next())
            lines.push_back({q->Fields()[0]->AsString(), q->Fields()[1]->AsString()});
        q->Close();
        Rows += CommentRows(o.Owner, o.Name, o.Kind, o.Type, lines);
    }
}

void TfrmComment::mnuSourceClick()
{
    const int r = grdComment->currentRow();
    if (r < 0 || r >= Rows.size())
        return;
    const TvnCommentRow &row = Rows[r];
    TfrmMain *main = TfrmMain::Instance();
    TfrmObject *w = ObjectWindow();
    if (!main || !w)
        return;
    const QString caption = KindToObjectType(row.Kind) + u" - "_qs + row.Owner + u'.' + row.Name +
                            u" @ "_qs + w->ServerName();
    QWidget *editor = nullptr;
    const QList<QWidget *> children = main->ChildForms();
    for (auto it = children.rbegin(); it != children.rend() && !editor; ++it)
        if ((*it)->windowTitle() == caption)
            editor = *it;
    if (editor) {
        main->ShowChildForm(editor);
    } else {
        try {
            const QString cls = row.Kind == ObjectKind::Trigger ? u"TfrmTrigger"_qs : u"TfrmSource"_qs;
            editor = main->OpenWindow(cls, w, EditorArgs(row.Kind, row.Owner, row.Name, 1, 0));
        } catch (...) {
            // Opening the editor is a convenience; its failure is not the list's.
            editor = nullptr;
        }
    }
    bool isLine = false;
    const int line = row.Line.toInt(&isLine);
    if (editor && isLine)
        if (auto *memo = editor->findChild<TvnMemo *>(u"txtSource"_qs))
            memo->GotoLine(line);
}

void TfrmComment::actCopyExecute()
{
    const std::optional<QChar> separator = AskCopySeparator();
    if (!separator)
        return;
    ObjectCountAtEnd restore;
    QString text;
    for (int r = 0; r < Rows.size(); ++r) {
        if (EscapePressed())
            break;
        ShowMainProgress(r + 1, int(Rows.size()));
        const TvnCommentRow &row = Rows[r];
        text += QStringList{cellText(row.Program), cellText(row.Type), cellText(row.Line),
                            cellText(row.Comment)}
                    .join(*separator) +
                u"\r\n"_qs;
    }
    PutCopyText(text);
}

void TfrmComment::actExcelExecute()
{
    TvnOption &o = Settings().Option;
    const QString ext = platform::ExcelExt(o.ExcelExt);
    TvnSaveDialogRequest request;
    request.FileName = UniqueFileName(o.ExcelDir + u"COMMENT"_qs + ext);
    request.DefaultExt = ext.mid(1);
    request.Filter = TfrmMain::ExcelFileFilter() + u"|すべてのファイル(*.*)|*.*"_qs;
    const std::optional<QString> chosen = PromptSaveFileName(this, request);
    if (!chosen)
        return;
    {
        SQLWaitCursor wait;
        ObjectCountAtEnd restore;
        std::unique_ptr<platform::Workbook> book = platform::Workbook::New(1);
        platform::Worksheet *sheet = book->ActiveSheet();
        sheet->Activate();
        sheet->SetColumnWidth(4, 100);
        const QStringList titles{u"プログラム名"_qs, u"タイプ"_qs, u"行番号"_qs, u"コメント"_qs};
        for (int c = 0; c < 4; ++c)
            sheet->SetValue(1, c + 1, titles[c]);
        for (int r = 0; r < Rows.size(); ++r) {
            const TvnCommentRow &row = Rows[r];
            const QStringList texts{row.Program, row.Type, row.Line, row.Comment};
            for (int c = 0; c < 4; ++c)
                if (!texts[c].isEmpty())
                    sheet->SetValue(r + 2, c + 1, cellText(texts[c]));
        }
        QDir().mkpath(QFileInfo(*chosen).absolutePath());
        book->SaveAs(*chosen);
    }
    ShowMessageBox(u"ファイルに出力しました。"_qs, MB_OK | MB_ICONINFORMATION);
    o.ExcelDir = QFileInfo(*chosen).absolutePath() + u'/';
}

void RegisterCommentWindow()
{
    TvnWindowClass c;
    c.ClassName = u"TfrmComment"_qs;
    c.OwnedByConnection = true;
    c.Create = [](TfrmObject *connection, const TvnWindowArgs &) -> QWidget * {
        return new TfrmComment(connection);
    };
    TvnWindowFactories::Register(c);
}

} // namespace vn
